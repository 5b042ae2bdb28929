/*
 * Simulates the particles of one effect. play starts an emission cycle, and each step ages and
 * moves the live particles before spawning what the cycle owes. Bursts, streams and direct emits
 * all go through spawn, so the cap and the random draws apply to them alike. Positions and
 * velocities are in world space, so moving the emitter does not drag particles already born. The
 * same seed, settings and calls repeat the same effect.
 */
#include "platform/render/particles.h"

#include <algorithm>
#include <cmath>

namespace bs {
namespace {
constexpr float kGravity = 9.81f;

Color lerp(Color a, Color b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}
}  // namespace

// The + 1 gives seed 0 a non-zero state; xorshift can never leave zero. settings_ is declared
// before rng_, so the seed is read after the move has filled it.
ParticleEmitter::ParticleEmitter(ParticleSettings settings)
    : settings_(std::move(settings)), rng_(settings_.seed * 0x9E3779B97F4A7C15ull + 1) {}

float ParticleEmitter::random01() {
  // xorshift64*: the effect's own stream, so visuals never draw from the game's shared generator.
  rng_ ^= rng_ >> 12;
  rng_ ^= rng_ << 25;
  rng_ ^= rng_ >> 27;
  // Keeps the top 24 bits, which a float holds exactly, so the result is in [0, 1) and never
  // rounds up to 1.
  return float((rng_ * 0x2545F4914F6CDD1Dull) >> 40) / float(1 << 24);
}

// Restarts the cycle but keeps live particles, so replays overlap up to maxParticles.
void ParticleEmitter::play() {
  playing_ = true;
  emitting_ = true;
  cycleTime_ = 0;
  rateCarry_ = 0;
  nextBurst_ = 0;
  // step walks the bursts with a single index and stops at the first one not yet due, so they must
  // be in time order.
  std::sort(settings_.bursts.begin(), settings_.bursts.end(),
            [](const ParticleBurst& a, const ParticleBurst& b) { return a.time < b.time; });
}

void ParticleEmitter::stop(bool clearParticles) {
  playing_ = false;
  emitting_ = false;
  if (clearParticles) particles_.clear();
}

void ParticleEmitter::emit(int count, const Mat4& emitterWorld) {
  for (int i = 0; i < count; ++i) spawn(emitterWorld);
}

void ParticleEmitter::spawn(const Mat4& world) {
  // Particles over the cap are dropped, not queued, and use no random numbers.
  if (int(particles_.size()) >= settings_.maxParticles) return;
  const float u = random01() * 2 * 3.14159265f;
  Vec3 localPos(0), localDir(0, 0, 1);
  switch (settings_.shape) {
    case EmitShape::point:
      break;
    case EmitShape::sphere:
    case EmitShape::hemisphere: {
      // A uniform z with a uniform angle spreads directions evenly over the sphere; the hemisphere
      // keeps the half towards local +z.
      const float z = settings_.shape == EmitShape::sphere ? random01() * 2 - 1 : random01();
      const float r = std::sqrt(std::max(0.0f, 1 - z * z));
      localDir = {r * std::cos(u), r * std::sin(u), z};
      // The cube root fills the volume evenly: half the radius holds an eighth of the particles. A
      // plain random radius would crowd the centre.
      localPos = localDir * settings_.shapeRadius * std::cbrt(random01());
      break;
    }
    case EmitShape::cone: {
      const float maxCos = std::cos(settings_.coneAngle * kDegToRad);
      // Drawing the cosine evenly, not the angle, keeps the particles from bunching around the
      // axis.
      const float cosT = 1 - random01() * (1 - maxCos);
      const float sinT = std::sqrt(std::max(0.0f, 1 - cosT * cosT));
      localDir = {sinT * std::cos(u), sinT * std::sin(u), cosT};
      const float r = settings_.shapeRadius * std::sqrt(random01());
      // Uses the same angle u as the direction, so a particle starts on the side it flies towards
      // and the cone opens outward.
      localPos = {r * std::cos(u), r * std::sin(u), 0};
      break;
    }
  }
  Particle p;
  p.position = Vec3(world * Vec4(localPos, 1));
  // With w = 0 the emitter's position is left out, and normalizing removes its scale: a scaled
  // object widens the shape but does not speed up the particles. A scale of zero falls back to
  // world +z.
  const Vec3 dir = Vec3(world * Vec4(localDir, 0));
  p.velocity = (glm::length(dir) > 1e-6f ? glm::normalize(dir) : Vec3(0, 0, 1)) * range(settings_.startSpeed);
  p.lifetime = std::max(0.01f, range(settings_.startLifetime));
  p.size = p.currentSize = range(settings_.startSize);
  p.color = settings_.startColor;
  particles_.push_back(p);
}

void ParticleEmitter::step(float dt, const Mat4& world) {
  if (dt <= 0) return;
  // Age and move what is alive first, so particles born this step start where they were emitted.
  const float gravity = settings_.gravityModifier * kGravity;
  // Raising to the power dt makes drag independent of frame rate: drag 0.6 keeps 0.4 over a
  // second, or about 0.985 in each of 60 steps.
  const float keep = std::pow(std::clamp(1 - settings_.drag, 0.0f, 1.0f), dt);
  for (Particle& p : particles_) {
    p.age += dt;
    p.velocity.y -= gravity * dt;
    p.velocity *= keep;
    p.position += p.velocity * dt;
    const float t = std::clamp(p.age / p.lifetime, 0.0f, 1.0f);
    p.color = lerp(settings_.startColor, settings_.endColor, t);
    // With endSize 2.2, a particle halfway through its life is drawn at 1.6 times its starting
    // size.
    p.currentSize = p.size * (1 + (settings_.endSize - 1) * t);
  }
  std::erase_if(particles_, [](const Particle& p) { return p.age >= p.lifetime; });

  if (emitting_) {
    float remaining = dt;
    while (remaining > 0 && emitting_) {
      // Cuts a step at the end of the cycle. Looping with duration 1, cycleTime_ 0.9 and dt 0.3,
      // it emits for 0.1 s, wraps, then emits for 0.2 s of the next cycle.
      const float slice = std::min(remaining, std::max(0.0f, settings_.duration - cycleTime_));
      const float end = cycleTime_ + slice;
      while (nextBurst_ < settings_.bursts.size() && settings_.bursts[nextBurst_].time <= end) {
        emit(settings_.bursts[nextBurst_].count, world);
        ++nextBurst_;
      }
      // The fraction carries over between steps: 12 a second at 60 steps a second owes 0.2 each
      // time, so one particle appears about every fifth step.
      rateCarry_ += settings_.rateOverTime * slice;
      const int n = int(rateCarry_);
      rateCarry_ -= float(n);
      emit(n, world);
      cycleTime_ = end;
      remaining -= slice;
      if (cycleTime_ >= settings_.duration) {
        if (settings_.looping && settings_.duration > 0) {
          cycleTime_ = 0;
          nextBurst_ = 0;
        } else {
          emitting_ = false;
        }
      }
      if (slice <= 0 && !settings_.looping) emitting_ = false;
      if (slice <= 0 && settings_.looping) break;  // zero-length loop: nothing more to emit
    }
  }
  if (!emitting_ && particles_.empty()) playing_ = false;
}

}  // namespace bs

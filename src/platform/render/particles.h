#pragma once
// Particle effects (blood, dust, explosions): bursts and steady streams of billboard sprites that
// fall with gravity, slow with drag and change colour and size over their life. The simulation is
// plain CPU work, so it steps the same with or without a window; the renderer only draws it.
//
// isPlaying follows the editor's meaning: true from play() until the system has stopped emitting
// and its last particle has died; stop() ends emission at once and lets live particles finish.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/math.h"

namespace bs {

enum class EmitShape { point, sphere, hemisphere, cone };

struct ParticleBurst {
  float time = 0;  // seconds after play() (within each loop of `duration`)
  int count = 10;
};

struct ParticleSettings {
  float duration = 1;  // seconds of one emission cycle
  bool looping = false;
  Vec2 startLifetime{0.6f, 1.0f};  // seconds, uniform in [x, y]
  Vec2 startSpeed{1, 3};           // metres per second
  Vec2 startSize{0.1f, 0.2f};      // metres across
  Color startColor{1, 1, 1, 1};
  Color endColor{1, 1, 1, 0};      // colour at the end of life (lerped from startColor)
  float endSize = 1;               // size multiplier at the end of life
  float gravityModifier = 0;       // 1 = 9.81 m/s^2 down
  float drag = 0;                  // fraction of speed lost per second, [0, 1)
  float rateOverTime = 0;          // particles per second while emitting (a stream)
  std::vector<ParticleBurst> bursts;
  EmitShape shape = EmitShape::cone;
  float shapeRadius = 0.1f;        // metres
  float coneAngle = 25;            // degrees from the emitter's forward (+z)
  int maxParticles = 500;
  uint32_t seed = 1;
  bool additive = false;           // glowing sprites (fire) add light instead of covering
  std::string texture;             // sprite picture; empty = the built-in soft dot
};

struct Particle {
  Vec3 position{0};
  Vec3 velocity{0};
  float age = 0;
  float lifetime = 1;
  float size = 0.1f;
  Color color{1, 1, 1, 1};  // current colour, after colour over life
  float currentSize = 0.1f;
};

class ParticleEmitter {
 public:
  explicit ParticleEmitter(ParticleSettings settings = {});

  const ParticleSettings& settings() const { return settings_; }
  ParticleSettings& settings() { return settings_; }

  void play();
  // Ends emission; with `clear` also removes the live particles.
  void stop(bool clear = false);
  void clear() { particles_.clear(); }
  bool isPlaying() const { return playing_; }
  bool isEmitting() const { return emitting_; }
  // Whether the next step may emit and so needs where the emitter stands: a one-shot effect whose
  // bursts are all out and that streams nothing only ages what it has.
  bool mayEmit() const {
    return emitting_ && (settings_.looping || settings_.rateOverTime > 0 || nextBurst_ < settings_.bursts.size());
  }
  // Emits `count` particles at once now, playing or not.
  void emit(int count, const Mat4& emitterWorld);

  // Advances by `dt` seconds with the emitter at `emitterWorld` (position, rotation and scale).
  void step(float dt, const Mat4& emitterWorld);

  const std::vector<Particle>& particles() const { return particles_; }

 private:
  float random01();
  float range(Vec2 r) { return r.x + (r.y - r.x) * random01(); }
  void spawn(const Mat4& emitterWorld);

  ParticleSettings settings_;
  std::vector<Particle> particles_;
  bool playing_ = false;
  bool emitting_ = false;
  float cycleTime_ = 0;    // seconds into the current emission cycle
  float rateCarry_ = 0;    // fractional particles owed by the stream
  size_t nextBurst_ = 0;
  uint64_t rng_;
};

}  // namespace bs

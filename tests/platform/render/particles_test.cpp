/*
 * Advances particle emitters by hand in fixed time steps and checks their particles: counts,
 * motion, colour, direction, playback state and repeatability. A test fills a settings struct,
 * builds an emitter from it, calls play and then steps it, mostly through a helper that holds it
 * at the origin. Lifetimes are usually fixed by giving the range equal ends, so the expected
 * counts are exact.
 */
#include "platform/render/particles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <glm/gtc/matrix_transform.hpp>

namespace bs {
namespace {

const Mat4 kAtOrigin(1);

// Steps are whole, so a length that is no multiple of dt overshoots by less than one step. The
// small margin keeps rounding in the summed time from adding a step: 0.4 s at 0.02 s is meant to
// be 20.
void run(ParticleEmitter& e, float seconds, float dt = 0.02f) {
  for (float t = 0; t < seconds - 1e-6f; t += dt) e.step(dt, kAtOrigin);
}

ParticleSettings burstOf(int count, float time = 0) {
  ParticleSettings s;
  s.bursts = {{time, count}};
  s.startLifetime = {1, 1};
  return s;
}

TEST(ParticleBursts, ABurstEmitsItsCountAtItsTime) {
  ParticleEmitter e(burstOf(30, 0.5f));
  e.play();
  run(e, 0.4f);
  EXPECT_TRUE(e.particles().empty());
  // Carries on from 0.4 s to 0.6 s, past the burst at 0.5 s.
  run(e, 0.2f);
  EXPECT_EQ(e.particles().size(), 30u);
}

TEST(ParticleBursts, LoopingRepeatsTheBurstEveryCycle) {
  ParticleSettings s = burstOf(5);
  s.looping = true;
  s.duration = 0.5f;
  // Nothing dies within the run, so the live count is the total emitted: 4 bursts of 5 make 20.
  s.startLifetime = {10, 10};
  ParticleEmitter e(s);
  e.play();
  run(e, 1.9f);  // bursts at 0, 0.5, 1.0, 1.5
  EXPECT_EQ(e.particles().size(), 20u);
}

TEST(ParticleStreams, RateOverTimeEmitsThatManyPerSecond) {
  ParticleSettings s;
  s.rateOverTime = 50;
  s.duration = 2;
  s.startLifetime = {5, 5};
  ParticleEmitter e(s);
  e.play();
  // Each of the 125 steps is due 50 * 0.016 = 0.8 particles, so the fractions must carry over
  // between steps to reach 100.
  run(e, 2.0f, 0.016f);
  EXPECT_NEAR(double(e.particles().size()), 100.0, 1.0);
}

TEST(ParticleMotion, GravityPullsDownAndColourAndSizeFollowTheLife) {
  ParticleSettings s = burstOf(10);
  // No start speed and a point shape leave gravity as the sole cause of movement.
  s.startSpeed = {0, 0};
  s.gravityModifier = 1;
  s.startColor = {1, 0, 0, 1};
  s.endColor = {0, 0, 1, 0};
  s.startSize = {0.2f, 0.2f};
  s.endSize = 3;
  s.shape = EmitShape::point;
  ParticleEmitter e(s);
  e.play();
  run(e, 0.5f, 0.01f);
  ASSERT_FALSE(e.particles().empty());
  const Particle& p = e.particles().front();
  EXPECT_NEAR(p.position.y, -0.5f * 9.81f * 0.25f, 0.06f);  // half a second of free fall
  EXPECT_NEAR(p.color.r, 0.5f, 0.02f);
  EXPECT_NEAR(p.color.b, 0.5f, 0.02f);
  // endSize is a factor on the start size: halfway from 1 to 3 is 2, giving 0.4.
  EXPECT_NEAR(p.currentSize, 0.2f * 2, 0.01f);
}

TEST(ParticleShapes, AConeSendsParticlesAlongTheEmitterForward) {
  ParticleSettings s = burstOf(200);
  s.coneAngle = 20;
  s.startSpeed = {1, 1};
  ParticleEmitter e(s);
  e.play();
  // The emitter turned to face +x.
  const Mat4 facingX = glm::mat4_cast(eulerToQuat({0, 90, 0}));
  e.step(0.01f, facingX);
  ASSERT_EQ(e.particles().size(), 200u);
  for (const Particle& p : e.particles())
    EXPECT_GT(glm::dot(glm::normalize(p.velocity), Vec3(1, 0, 0)), std::cos(20.5f * kDegToRad));
}

TEST(ParticlePlayback, IsPlayingLastsUntilTheLastParticleDiesAndStopEndsItAtOnce) {
  ParticleEmitter e(burstOf(10));
  EXPECT_FALSE(e.isPlaying());
  e.play();
  EXPECT_TRUE(e.isPlaying());
  run(e, 1.2f);  // duration 1 s over, particles alive 1 s from t = 0
  EXPECT_FALSE(e.isPlaying());
  EXPECT_TRUE(e.particles().empty());

  e.play();
  run(e, 0.1f);
  e.stop();
  // After stop the emitter no longer counts as playing even though particles are still alive,
  // unlike a run that ends by itself.
  EXPECT_FALSE(e.isPlaying());
  EXPECT_FALSE(e.particles().empty());  // they finish their lives
  run(e, 0.5f);
  // 0.6 s have passed since play, less than the 1 s lifetime, so all ten remain until stop(true)
  // clears them.
  EXPECT_EQ(e.particles().size(), 10u);
  e.stop(true);
  EXPECT_TRUE(e.particles().empty());
}

TEST(ParticlePlayback, TheSameSeedGivesTheSameEffectAndTheCapHolds) {
  ParticleSettings s = burstOf(300);
  s.maxParticles = 120;
  s.shape = EmitShape::sphere;
  ParticleEmitter a(s), b(s);
  a.play();
  b.play();
  run(a, 0.3f);
  run(b, 0.3f);
  ASSERT_EQ(a.particles().size(), 120u);
  ASSERT_EQ(b.particles().size(), 120u);
  // Compared exactly, not within a tolerance: equal settings and equal steps must give identical
  // positions.
  for (size_t i = 0; i < a.particles().size(); ++i) EXPECT_EQ(a.particles()[i].position, b.particles()[i].position);
}

// A step that mayEmit calls placeless must not emit: given a wrong place there, the effect stays
// the one stepped with the right place all along. Each case also has steps on both sides.
TEST(ParticlePlace, AStepThatMayNotEmitDoesNotNeedThePlace) {
  ParticleSettings delayed = burstOf(6, 0.3f);
  ParticleSettings stream;
  stream.rateOverTime = 40;
  stream.duration = 0.5f;
  ParticleSettings looping = burstOf(4);
  looping.looping = true;
  looping.duration = 0.25f;
  const struct {
    const char* name;
    ParticleSettings settings;
  } cases[] = {{"burst at once", burstOf(8)}, {"delayed burst", delayed}, {"stream", stream}, {"looping", looping}};
  const Mat4 wrong = glm::translate(Mat4(1), Vec3(100, 0, 0));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ParticleSettings s = c.settings;
    // The run lasts 50 * 0.02 = 1 s, so with 5 s lives every emitted particle is still there to
    // compare.
    s.startLifetime = {5, 5};
    s.duration = std::max(s.duration, 0.5f);
    ParticleEmitter placed(s), placeless(s);
    placed.play();
    placeless.play();
    int emitting = 0, placelessSteps = 0;
    for (int i = 0; i < 50; i++) {
      // Asked before the step, because the answer concerns the step about to be taken.
      const bool may = placeless.mayEmit();
      emitting += may;
      placelessSteps += !may;
      placed.step(0.02f, kAtOrigin);
      placeless.step(0.02f, may ? kAtOrigin : wrong);
    }
    EXPECT_GT(emitting, 0);
    ASSERT_EQ(placed.particles().size(), placeless.particles().size());
    EXPECT_FALSE(placed.particles().empty());
    for (size_t i = 0; i < placed.particles().size(); ++i)
      EXPECT_EQ(placed.particles()[i].position, placeless.particles()[i].position);
    if (!s.looping) {
      EXPECT_GT(placelessSteps, 0);  // a one-shot is done emitting before its end
    }
  }
}

}  // namespace
}  // namespace bs

// Particle systems step in the World's posing pass, side by side on the worker pool: every frame's
// particles must be those of stepping each system in its own update, whatever the updates after
// it do to the system or its object in the same frame.
#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/worker_pool.h"
#include "platform/render/particle_system.h"
#include "support/engine_fixture.h"

namespace bs {
namespace {

constexpr float kFrame = 1.0f / 60.0f;

// Made after the effects, so its update runs after theirs in every frame.
struct LaterUpdate : Component {
  std::function<void()> run;
  void update() override { run(); }
};

std::vector<uint32_t> bitsOf(const std::vector<Particle>& particles) {
  std::vector<uint32_t> bits;
  for (const Particle& p : particles) {
    for (float v : {p.position.x, p.position.y, p.position.z, p.velocity.x, p.velocity.y, p.velocity.z, p.age,
                    p.color.r, p.color.a, p.currentSize})
      bits.push_back(std::bit_cast<uint32_t>(v));
  }
  return bits;
}

class ParticlePass : public testing::EngineTest {
 protected:
  void TearDown() override {
    engine().setting<WorkerPool>().setThreads(1);
    EngineTest::TearDown();
  }

  struct Effect {
    ParticleSystem* system;
    ParticleEmitter reference;  // stepped and used by hand as the update pass would have done
  };

  // Effects of every preset, half of them under a carrier that a later update moves and turns;
  // that update also stops, plays, bursts, asks and switches off effects in a rolling pattern.
  // Each frame the effects' particles are compared with the references' to the bit.
  void play(int threads) {
    constexpr int kEffects = 40, kFrames = 240;
    engine().setting<WorkerPool>().setThreads(threads);
    engine().reset();
    const char* presets[] = {"Blood", "Dust", "Smoke", "Explosion"};
    Object* carrier = createObject("Carrier");
    std::vector<Effect> effects;
    for (int i = 0; i < kEffects; i++) {
      Object* o = createObject("Effect " + std::to_string(i), i % 2 ? &carrier->transform() : nullptr);
      o->transform().setLocalPosition({float(i % 7), 0.5f * float(i % 3), float(i / 7)});
      auto& ps = o->addComponent<ParticleSystem>();
      ASSERT_TRUE(ps.setPreset(presets[i % 4]));
      effects.push_back({&ps, ParticleEmitter(ps.emitter().settings())});
    }
    int frame = 0;
    auto& later = createObject("Later")->addComponent<LaterUpdate>();
    later.run = [&] {
      for (size_t i = 0; i < effects.size(); i++) {
        ParticleSystem& ps = *effects[i].system;
        ParticleEmitter& ref = effects[i].reference;
        // The reference steps where the effect's update did: nothing moved since.
        if (ref.isPlaying() || !ref.particles().empty()) ref.step(Time::deltaTime(), ps.transform().localToWorldMatrix());
        switch ((frame / 5 + static_cast<int>(i)) % 9) {
          case 0:
            ps.play();
            ref.play();
            break;
          case 3:
            ps.stop();
            ref.stop(false);
            break;
          case 5:
            ps.emit(2);
            ref.emit(2, ps.transform().localToWorldMatrix());
            break;
          case 6:
            ASSERT_EQ(ps.isPlaying(), ref.isPlaying()) << "effect " << i << ", frame " << frame;
            break;
          case 7:
            if (frame % 5 == 0) {
              ps.object().setActive(false);
              ref.stop(true);
              ps.object().setActive(true);
              ref.play();  // it plays on waking
            }
            break;
          default:
            break;
        }
      }
      carrier->transform().setPosition({0.05f * float(frame), 0, 0});
      carrier->transform().setRotation(eulerToQuat(Vec3(0, 3.0f * float(frame), 0)));
    };
    size_t most = 0;
    for (; frame < kFrames; frame++) {
      engine().frame(kFrame);
      for (size_t i = 0; i < effects.size(); i++) {
        const auto& particles = effects[i].system->emitter().particles();
        most = std::max(most, particles.size());
        ASSERT_EQ(bitsOf(particles), bitsOf(effects[i].reference.particles()))
            << threads << " threads, effect " << i << ", frame " << frame;
      }
    }
    EXPECT_GT(most, 20u) << "the effects must be busy";
  }
};

TEST_F(ParticlePass, StepsAsInTheUpdateOnOneAndOnFourThreads) {
  for (int threads : {1, 4}) {
    play(threads);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace bs

#pragma once
// The engine fixture of the combat tests: the scene's sound manager with an effects player and
// two named clips ("hello" for greetings, "slap" for blows), a recorder of the pushes a muscle
// receives, and stand-ins for the sandbox's component names.
#include <string>
#include <vector>

#include "audio/SoundManager.h"
#include "combat/CombatParts.h"
#include "platform/core/reflection.h"
#include "platform/core/template.h"
#include "platform/core/world.h"
#include "platform/ragdoll/ragdoll_controller.h"
#include "support/engine_fixture.h"

namespace bs::testing {

// A hit receiver that keeps every push it is asked for. A solved ragdoll cannot give back the
// unpin, force and point a pusher chose (the solver spreads and clamps them), so the pushers'
// tests hand these receivers to the pushers as the muscles they meet.
struct TestHitReceiver : MuscleHit {
  struct Hit {
    float unpin;
    Vec3 force, position;
  };
  std::vector<Hit> hits;
  void hit(float unpin, Vec3 force, Vec3 position) override { hits.push_back({unpin, force, position}); }
  static void reflect(TypeBuilder<TestHitReceiver>&) {}
};

// A component type registered under `name` for the test run: the sandbox controller lives in
// another folder, and combat knows it only by name. Null when the game itself registers
// that name (the test then has nothing to stand in for).
struct NamedStandIn : Component {
  static inline Ref<NamedStandIn> instance;
  static void reflect(TypeBuilder<NamedStandIn>&) {}
};
const TypeInfo* standInType(const std::string& name);

class CombatTest : public EngineTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Two seconds of silence named `name`: long enough to be still sounding when a test looks.
  static ClipRef clip(const std::string& name);
  // What the sound manager plays now: "oneShot:NAME" for each one-shot of its effects player,
  // oldest first, then "kill:NAME" for each short-lived child player.
  std::vector<std::string> soundsPlayed() const;
  // The sphere query of this test's pushers answers `colliders`, whatever the sphere;
  // `sphereQueries` counts the questions.
  void sphereAnswers(std::vector<ColliderView> colliders);

  SoundManager* sounds = nullptr;
  int sphereQueries = 0;
};

}  // namespace bs::testing

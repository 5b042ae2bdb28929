#pragma once
// The engine fixture of the combat tests: the scene's sound manager with an effects player and
// two named clips ("hello" for greetings, "slap" for blows), and stand-ins for the sandbox's
// component names.
#include <string>
#include <vector>

#include "audio/SoundManager.h"
#include "platform/core/reflection.h"
#include "platform/core/template.h"
#include "platform/core/world.h"
#include "support/engine_fixture.h"

namespace bs::testing {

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

  SoundManager* sounds = nullptr;
};

}  // namespace bs::testing

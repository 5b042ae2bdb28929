// Combat's own question about the match: the sandbox controller answers it by implementing
// SandboxMatch and saying so when it wakes, so combat never names the controller's type.
#include "combat/SandboxMatch.h"

#include <gtest/gtest.h>

#include "sandbox/CharacterPlacement_SB.h"
#include "support/engine_fixture.h"

namespace bs {
namespace {

class MatchController : public Component, public SandboxMatch {};

class SandboxMatchTest : public testing::EngineTest {};

TEST_F(SandboxMatchTest, AControllerThatHasNotWokenIsInTheSceneButNotYetPlaying) {
  EXPECT_FALSE(SandboxMatch::inScene(world()));
  Object* sandbox = createObject("Sandbox");
  sandbox->setActive(false);
  Component& controller = sandbox->addComponent<MatchController>();
  EXPECT_TRUE(SandboxMatch::inScene(world()));
  EXPECT_FALSE(SandboxMatch::playing(engine()));
  SandboxMatch::woke(controller);
  EXPECT_TRUE(SandboxMatch::playing(engine()));
}

TEST_F(SandboxMatchTest, TheMatchEndsWithItsControllerAndWithAReset) {
  Object* sandbox = createObject("Sandbox");
  SandboxMatch::woke(sandbox->addComponent<MatchController>());
  world().destroy(sandbox);
  step();
  EXPECT_FALSE(SandboxMatch::playing(engine())) << "a destroyed controller still plays";

  SandboxMatch::woke(createObject("Sandbox")->addComponent<MatchController>());
  engine().reset();
  EXPECT_FALSE(SandboxMatch::playing(engine())) << "a reset left the last match behind";
}

TEST_F(SandboxMatchTest, TheSandboxControllerSaysItPlaysWhenItWakes) {
  createObject("Sandbox")->addComponent<CharacterPlacement_SB>();
  EXPECT_TRUE(SandboxMatch::playing(engine()));
}

}  // namespace
}  // namespace bs

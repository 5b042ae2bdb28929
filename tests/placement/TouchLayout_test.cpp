// The campaign battle screen on a touch device, from the shipped content: the grid view leaves
// the middle of the field free, its control does what its caption says, the hints speak of taps
// and the joystick leaves the screen to the result panel.
#include <gtest/gtest.h>

#include "camera/CamJoystick.h"
#include "placement/CharacterPlacement.h"
#include "platform/core/template.h"
#include "platform/store/store.h"
#include "platform/ui/events.h"
#include "platform/ui/text.h"
#include "support/engine_fixture.h"

namespace bs {
namespace {

class TouchBattle : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    setTouchDevice(true);
    engine().system<KeyValueStore>().close();
    engine().loadSceneNow("m01_Grass");
    step(30);
    c = CharacterPlacement::instance.get();
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(c->onTouch());
  }
  void TearDown() override {
    if (c) c->level().grid = true;
    setTouchDevice(false);
    EngineTest::TearDown();
  }
  bool gridShown() const { return animatorBool(c->gridAnimator(), "show"); }
  CharacterPlacement* c = nullptr;
};

TEST_F(TouchBattle, TheFieldsMiddleIsUncoveredWhileTheGridIsUp) {
  EXPECT_TRUE(gridShown());
  for (const Vec2 at : {Vec2(640, 360), Vec2(560, 300), Vec2(840, 420)})
    EXPECT_TRUE(EventSystem::raycastAll(at).empty()) << at.x << ", " << at.y << " is covered";
}

TEST_F(TouchBattle, ThreeDViewPutsTheGridAwayAndGridViewBringsItBack) {
  ASSERT_TRUE(c->controls().gridButtonText);
  EXPECT_EQ(c->controls().gridButtonText->text, placement_messages::k3DView);
  c->showGrid();
  EXPECT_FALSE(gridShown());
  EXPECT_EQ(c->controls().gridButtonText->text, placement_messages::kGridView);
  c->showGrid();
  EXPECT_TRUE(gridShown());
  EXPECT_EQ(c->controls().gridButtonText->text, placement_messages::k3DView);
}

TEST_F(TouchBattle, HintsSpeakOfTapsAndTheJoystickGivesWayToTheResult) {
  ASSERT_TRUE(c->controls().hintText);
  EXPECT_NE(c->controls().hintText->text.find("Tap"), std::string::npos) << c->controls().hintText->text;
  EXPECT_EQ(c->controls().hintText->text.find("Click"), std::string::npos) << c->controls().hintText->text;
  EXPECT_FALSE(world().findObjectsOfType<CamJoystick>().empty());
  c->endGame();
  EXPECT_TRUE(world().findObjectsOfType<CamJoystick>().empty()) << "no joystick over the result panel";
}

}  // namespace
}  // namespace bs

/*
 * Drives the sandbox's unit placing through simulated presses at world points and checks what
 * lands on the field, what it costs and how the match ends. Two amounts are kept apart: the stored
 * budget, which outlives a scene load, and the roster's coins, which start from it and fall and
 * rise as units are placed and erased. Tests call readyToPlace() before their first click, and
 * step() lets frames pass before they look at results.
 */
#include "sandbox/CharacterPlacement_SB.h"

#include <gtest/gtest.h>

#include "combat/GameManager.h"
#include "combat/Unit.h"
#include "data/GLOBAL_VALUE.h"
#include "platform/core/scene_manager.h"
#include "platform/input/input.h"
#include "platform/render/camera_component.h"
#include "platform/store/store.h"
#include "platform/ui/text.h"
#include "sandbox/Ozo_MenuManager_SB.h"
#include "sandbox/sandbox_fixture.h"
#include "support/engine_fixture.h"

namespace bs {
namespace {

using testing::Sandbox;

// The tag tells the sides apart: "Knight" is red, on positive x, and "Enemy" is blue, on negative
// x.
struct SideCase {
  const char* name;
  Vec3 point;
  const char* tag;  // nullptr: nothing is placed
  float yaw;
};

class SandboxSides : public Sandbox, public ::testing::WithParamInterface<SideCase> {};

TEST_P(SandboxSides, APressPlacesTheSideOfItsHalfFacingTheOther) {
  readyToPlace();
  clickAt(GetParam().point);
  if (!GetParam().tag) {
    EXPECT_TRUE(controller->field().placed().empty());
    // A press that places nothing must also cost nothing. Where a unit is placed the coins end at
    // 430, so the troop selected at the start costs 30.
    EXPECT_EQ(controller->roster().coins(), 460);
    return;
  }
  ASSERT_EQ(controller->field().placed().size(), 1u);
  Object& root = *controller->field().placed()[0];
  EXPECT_EQ(root.tag(), GetParam().tag);
  EXPECT_NEAR(root.transform().position().x, GetParam().point.x, 1e-3f);
  const float yaw = root.transform().localEulerAngles().y;
  // Angles are compared modulo 360, as -90 may be read back as 270: 270 + 90 + 720 = 1080, which
  // leaves 0. The added 720 keeps the sum positive, because fmod keeps the sign of its first
  // argument.
  EXPECT_NEAR(std::fmod(yaw - GetParam().yaw + 720.0f, 360.0f), 0, 1e-2f) << yaw;
  EXPECT_FALSE(root.getComponent<Unit>()->enabled()) << "frozen until the battle starts";
  EXPECT_EQ(controller->roster().coins(), 430);
}

const SideCase kSides[] = {
    {"RedOnPositiveX", {25, 0, 3}, "Knight", -90},
    {"BlueOnNegativeX", {-25, 0, 3}, "Enemy", -270},
    {"BlueAtTheFarCornerOfItsSquare", {-39, 0, -9}, "Enemy", -270},
    {"NothingOnTheMiddleLine", {0, 0, 3}, nullptr, 0},
    {"NothingBetweenTheSquares", {-15, 0, 3}, nullptr, 0},
    {"NothingPastTheNearEdge", {25, 0, -27}, nullptr, 0},
    {"NothingInTheFarBlueCorner", {-25, 0, 15}, nullptr, 0},
};
INSTANTIATE_TEST_SUITE_P(Sides, SandboxSides, ::testing::ValuesIn(kSides), [](const auto& info) { return std::string(info.param.name); });

// Three giants take 460 down to 460 - 3 × 50 = 310. Erasing one blue unit brings back 50, and
// clear() refunds the remaining two, one of each side, to reach 460 again.
TEST_F(Sandbox, BothSidesComeFromTheStoredBudgetAndErasingEitherRefundsItsPrice) {
  EXPECT_EQ(shown("Coins"), "460");
  EXPECT_EQ(shown("Budget"), "460");
  controller->selectTroop(1);  // the giant, 50 a side
  readyToPlace();
  clickAt({25, 0, 3});
  clickAt({-25, 0, 3});
  clickAt({-25, 0, 7});
  ASSERT_EQ(controller->field().placed().size(), 3u);
  EXPECT_EQ(controller->roster().coins(), 310);
  EXPECT_EQ(shown("Coins"), "310");
  EXPECT_EQ(shown("Budget"), "460") << "placing never changes the stored budget";

  // Another blue unit stands 4 units away at z 7. The refund of exactly 50 shows that one erase
  // takes one unit.
  controller->eraseUnit({-25, 0, 3}, false, false);
  step();
  EXPECT_EQ(controller->roster().coins(), 360) << "a blue unit refunds its entry's price";
  controller->clear();
  step();
  EXPECT_EQ(controller->roster().coins(), 460);
  EXPECT_EQ(world().countWithTag("Knight") + world().countWithTag("Enemy"), 0);
  EXPECT_EQ(GLOBAL_VALUE::coins_SB(), 460);
}

// The refund follows the entry a unit was placed from, not its name: a renamed giant still refunds
// a giant, and a unit named like a copy that no controller placed is not erased or refunded.
TEST_F(Sandbox, ErasingRefundsTheEntryAUnitWasPlacedFromWhateverItsName) {
  controller->selectTroop(1);  // the giant, 50 a side
  readyToPlace();
  clickAt({-25, 0, 3});
  ASSERT_EQ(controller->field().placed().size(), 1u);
  controller->field().placed()[0]->setName("Renamed");
  Object* stray = createObject("01_Clubber_B(Clone)");
  stray->setTag("Enemy");
  // The stray copies a placed unit in tag, name and disabled Unit, so the controller's own record
  // of what it placed is the one thing left to tell them apart.
  stray->addComponent<Unit>().setEnabled(false);
  stray->transform().setPosition({-25, 0, 9});
  controller->erasingMode();
  controller->eraseUnit({-25, 0, 9}, false, true);
  step();
  // 460 less one giant at 50. A refund for the stray would have raised this.
  EXPECT_EQ(controller->roster().coins(), 410) << "nothing refunded for a unit nobody placed";
  EXPECT_EQ(world().find("01_Clubber_B(Clone)"), stray);
  controller->eraseUnit({-25, 0, 3}, false, true);
  step();
  EXPECT_EQ(controller->roster().coins(), 460) << "the renamed giant refunds a giant";
}

// The purchase adds 100 to both amounts, 460 to 560. The unit placed afterwards lowers the coins
// alone, so the new match starts from 560 again and not from what was left.
TEST_F(Sandbox, TheStoredBudgetStartsTheMatchAndAPurchaseRaisesBoth) {
  controller->Ozo_MoreCoin(GLOBAL_VALUE::goldReward_SB);
  EXPECT_EQ(controller->roster().coins(), 560);
  EXPECT_EQ(shown("Coins"), "560");
  EXPECT_EQ(shown("Budget"), "560");
  readyToPlace();
  clickAt({25, 0, 3});
  Ozo_MenuManager_SB::instance->btnResetGame();  // a new match: the scene loads again
  step(2);
  // The reload replaces the controller, so the fixture's pointer must be fetched again before use.
  // The two steps before it give the scene time to load.
  controller = CharacterPlacement_SB::instance.get();
  ASSERT_NE(controller, nullptr);
  EXPECT_TRUE(controller->field().placed().empty());
  EXPECT_EQ(controller->roster().coins(), 560);
  EXPECT_EQ(shown("Budget"), "560");
}

TEST_F(Sandbox, AStoredBudgetOutOfRangeFallsBackToTheDefault) {
  // The values lie on either side of the accepted range, the upper one by exactly 1. Opening the
  // sandbox again makes it read the stored value anew.
  for (int stored : {-5, CharacterPlacement_SB::kMaxBudget + 1}) {
    GLOBAL_VALUE::setCoins_SB(stored);
    Log::setQuiet(true);
    openSandbox();
    Log::setQuiet(false);
    EXPECT_EQ(controller->roster().coins(), 460) << stored;
  }
}

TEST_F(Sandbox, TheDiamondPurchaseStoresAtOnceAndTheCoinsArriveLater) {
  auto* menu = Ozo_MenuManager_SB::instance.get();
  // A fresh store: the counter's 10 diamonds buy here too.
  menu->btnUse_Gem();
  // The fallback of -1 tells a missing key from a stored 0, so this passes only if the spent
  // balance was really written.
  EXPECT_EQ(engine().system<KeyValueStore>().getInt("diamond", -1), 0);
  EXPECT_EQ(GLOBAL_VALUE::coins_SB(), 560);
  // The roster's coins must still be unchanged after 60 frames and raised after 70. At 60 frames a
  // second those are 1.0 s and about 1.17 s, on either side of the 1.1 s delay.
  step(60);
  EXPECT_EQ(controller->roster().coins(), 460) << "1.1 s have not passed";
  step(10);
  EXPECT_EQ(controller->roster().coins(), 560);
  EXPECT_EQ(shown("Budget"), "560");
}

struct EndCase {
  const char* name;
  std::vector<Vec3> units;
  bool redWins;
};

class SandboxEnds : public Sandbox, public ::testing::WithParamInterface<EndCase> {};

TEST_P(SandboxEnds, TheMatchEndsWhenOneTagIsGoneAndShowsOneResultOnly) {
  readyToPlace();
  for (Vec3 p : GetParam().units) clickAt(p);
  controller->startBattle();
  ASSERT_TRUE(controller->battle().started());
  // Blue wins once the red units are gone, so they are destroyed after the start. In the red row
  // there is no blue unit to begin with, and the battle ends within the two steps.
  if (!GetParam().redWins)
    for (Object* o : world().findObjectsWithTag("Knight")) world().destroy(o);
  step(2);
  EXPECT_FALSE(controller->battle().started());
  EXPECT_FALSE(GameManager::instance->isBattleStart);
  EXPECT_TRUE(finished().activeSelf());
  EXPECT_EQ(shownChild("Red Win"), GetParam().redWins);
  EXPECT_EQ(shownChild("Blue Win"), !GetParam().redWins);
  EXPECT_EQ(shown("Side"), "") << "the side line goes with the placing";
  // Reports the opposite winner, which must not replace the result already on screen.
  Ozo_MenuManager_SB::instance->GameFinished(!GetParam().redWins);
  EXPECT_EQ(shownChild("Red Win"), GetParam().redWins) << "a second result changes nothing";
}

// The blue row still places a red unit, because a battle does not start without one.
const EndCase kEnds[] = {
    {"RedOnlyWinsAtOnce", {{25, 0, 3}}, true},
    {"BlueLeftAloneWins", {{25, 0, 3}, {-25, 0, 3}}, false},
};
INSTANTIATE_TEST_SUITE_P(Ends, SandboxEnds, ::testing::ValuesIn(kEnds), [](const auto& info) { return std::string(info.param.name); });

// With blue units alone the start is refused outright, so there is no running battle and no result
// panel, rather than an immediate blue win.
TEST_F(Sandbox, StartingWithoutARedUnitDoesNothing) {
  readyToPlace();
  clickAt({-25, 0, 3});
  controller->startBattle();
  EXPECT_FALSE(controller->battle().started());
  EXPECT_FALSE(finished().activeSelf());
}

TEST_F(Sandbox, TheSideTextFollowsThePointersHalf) {
  // Only the pointer moves, with no press. The world point is projected through the main camera
  // and its depth dropped to get a mouse position, and the text follows after one step.
  Input::moveMouse(Vec2(Camera::main()->worldToScreenPoint({25, 0, 3})));
  step();
  EXPECT_EQ(shown("Side"), "Click places RED");
  Input::moveMouse(Vec2(Camera::main()->worldToScreenPoint({-25, 0, 3})));
  step();
  EXPECT_EQ(shown("Side"), "Click places BLUE");
  EXPECT_TRUE(GameManager::instance->isSandbox);
}

}  // namespace
}  // namespace bs

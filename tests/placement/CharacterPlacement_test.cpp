/*
 * Plays a small campaign battle inside the engine. The fixture writes the unit, level and scene
 * files, loads the scene and steps a frame, after which the controller can be used. Tests then act
 * straight on the controller or through the pointer, whose input takes effect when a frame is
 * stepped. Results are read from the roster's coins, the field's placed units, the tagged objects
 * of the world and the message text. A table of refusals runs on the same fixture, each case
 * preparing the scene, trying one action and checking that nothing but the message changed.
 */
#include "placement/CharacterPlacement.h"

#include <gtest/gtest.h>

#include "combat/Unit.h"
#include "data/GLOBAL_VALUE.h"
#include "placement/EnemyArmy.h"
#include "platform/core/application.h"
#include "platform/core/scene_manager.h"
#include "platform/input/input.h"
#include "platform/physics/physics.h"
#include "platform/render/camera_component.h"
#include "platform/render/mesh_renderer.h"
#include "platform/store/store.h"
#include "platform/ui/text.h"
#include "support/engine_fixture.h"

namespace bs {
namespace {

// A small campaign battle: a flat "Battle ground", a camera looking straight down on the player's
// half, the enemy army at (-20, 0, 0) (so the grid centre is (20, 0, 0)) and two unit kinds.
class CampaignBattle : public testing::EngineTest {
 protected:
  // The order matters: the store and the input are cleared and all content is written before the
  // scene loads, since its components read their data from these files. gridOn() can be overridden
  // here because SetUp, unlike a constructor, runs on the finished object.
  void SetUp() override {
    EngineTest::SetUp();
    engine().system<KeyValueStore>().close();  // a fresh in-memory store: level 0
    Input::reset();
    // A printf pattern taking the unit's own tag, its lives and the tag it attacks, in that order;
    // a literal percent sign added here would have to be doubled.
    const char* unit = R"({"tag": "%s", "components": [{"type": "Unit", "lives": %d, "damage": 10, "attackTag": "%s"},
                          {"type": "NavMeshAgent", "speed": 2.5, "stoppingDistance": 1.5}],
                          "children": [{"name": "Health", "children": [{"name": "Healthbar", "components": [{"type": "HealthBar"}]}]}]})";
    // snprintf cuts off whatever does not fit, which would leave broken JSON, so the buffer has to
    // grow with the pattern.
    char text[640];
    std::snprintf(text, sizeof text, unit, "Knight", 100, "Enemy");
    writeContent("Knights/01_Clubber.json", text);
    std::snprintf(text, sizeof text, unit, "Knight", 250, "Enemy");
    writeContent("Knights/02_Giant_P.json", text);
    std::snprintf(text, sizeof text, unit, "Enemy", 100, "Knight");
    writeContent("Enemies/01_Clubber.json", text);
    // The outer gridSize belongs to the player's placing grid, the one inside game1 to the enemy
    // formation: 2 by 2 entries, one of them empty. The costs stand in the order of the Knights
    // files, 30 for the first and 50 for the second.
    writeContent("Level data.json", R"({"asset": "LevelData", "chosenGame": "G_1", "gridSize": 5, "checkRange": 0.5,
      "placeRange": 200, "spawnDelay": 0.2, "grid": )" + std::string(gridOn() ? "true" : "false") + R"(,
      "buttonEffectTime": 0, "list_TabsEnable": [false, false], "list_charCosts": [30, 50],
      "game1": [{"gridSize": 2, "units": ["Enemies/01_Clubber", null, "Enemies/01_Clubber", "Enemies/01_Clubber"],
                 "playerCoins": 100, "Scene2Load": "m01_Grass", "scene": "Grass field",
                 "list_knightEnable": [true, true]}]})");
    writeContent("scenes/build.json", R"({"build": ["Battle"]})");
    writeContent("scenes/Battle.json", R"({"scene": "Battle", "objects": [
      {"name": "Ground", "tag": "Battle ground", "position": [0, -0.5, 0],
       "components": [{"type": "BoxCollider", "size": [100, 1, 100]}]},
      {"name": "Main Camera", "tag": "MainCamera", "position": [20, 60, 0], "rotation": [90, 0, 0],
       "components": [{"type": "Camera"}]},
      {"name": "Army", "position": [-20, 0, 0], "components": [{"type": "EnemyArmy"}]},
      {"name": "Coins", "components": [{"type": "Text"}]},
      {"name": "Message", "active": false, "components": [{"type": "Text"}]},
      {"name": "Menu", "components": [{"type": "Ozo_MenuManager"}]},
      {"name": "Controller", "components": [{"type": "CharacterPlacement", "coinsText": "Coins", "messageText": "Message"}]}]})");
    SceneManager::loadNow("Battle");
    step();
    controller = CharacterPlacement::instance.get();
    // A fatal failure in SetUp makes gtest skip the test body, so no test goes on with a null
    // controller. TearDown still runs.
    ASSERT_NE(controller, nullptr);
  }
  void TearDown() override {
    Input::reset();
    EngineTest::TearDown();
  }
  // Read once, while SetUp writes the level data; a test that wants the grid from the start
  // overrides this, as its own body runs too late.
  virtual bool gridOn() const { return false; }

 public:
  // This and the helpers below are public because the lambdas of the refusal table are not members
  // of the fixture. An enemy must already be out, which holds from the end of SetUp.
  Vec3 firstEnemyAt() const { return world().findWithTag("Enemy")->transform().position(); }
  int placed() const { return int(controller->field().placed().size()); }
  std::string coinsShown() const { return world().find("Coins")->getComponent<Text>()->text; }
  // The message on screen now; empty when none shows.
  std::string message() const {
    // Relies on find passing over inactive objects: the scene starts Message inactive, and it
    // counts as shown once it can be found.
    Object* m = world().find("Message");
    return m ? m->getComponent<Text>()->text : std::string();
  }
  // Moves the pointer over a ground point and holds the primary button for one frame.
  void pressAt(Vec3 world) {
    Input::moveMouse(Vec2(Camera::main()->worldToScreenPoint(world)));
    // The button stays down after this returns. Without a release() in between, a second pressAt
    // continues the same press and does not place again.
    Input::setMouseButton(0, true);
    step();
  }
  void release() {
    Input::setMouseButton(0, false);
    step();
  }

  // Borrowed from the loaded scene, not owned. Null until SetUp has loaded it.
  CharacterPlacement* controller = nullptr;
};

TEST_F(CampaignBattle, StartsWithTheLevelsCoinsAndTheRosterInCategoryAndCostOrder) {
  EXPECT_EQ(controller->roster().coins(), 100);
  EXPECT_EQ(coinsShown(), "100");
  ASSERT_EQ(controller->roster().entries().size(), 2u);
  EXPECT_EQ(controller->roster().entries()[0].troopCosts, 30);
  EXPECT_EQ(controller->field().area().center(), Vec3(20, 0, 0));
  // The unit comes from the file 02_Giant_P, so the shown name has to lose both the number in
  // front and the suffix.
  EXPECT_EQ(TroopName_Fix(controller->roster().entries()[1].deployableTroops->name()), "Giant");
}

TEST_F(CampaignBattle, SpawnsTheFormationFrozenOneBySpawnDelayFacingThePlayer) {
  auto* army = world().findObjectOfType<EnemyArmy>();
  EXPECT_EQ(army->spawnedEnemies.size(), 1u);
  // 0.4 s at 60 frames a second is 24 frames, and two more give some slack.
  step(int(0.4f * 60) + 2);  // three templates, two waits of 0.2 s; the empty entry costs none
  ASSERT_EQ(army->spawnedEnemies.size(), 3u);
  const Vec3 first = army->spawnedEnemies[0]->transform().position();
  // The formation has size 2 around (-20, 0, 0), so its first place is x = -20 + 2 = -18 and z = 0
  // + 2 = 2. The next row lies 2 lower in x, at -20. The ground box is 1 high and centred at y =
  // -0.5, which puts its top at 0.
  EXPECT_NEAR(first.x, -18, 1e-3f);
  EXPECT_NEAR(first.y, 0, 1e-3f);
  EXPECT_NEAR(first.z, 2, 1e-3f);
  EXPECT_NEAR(army->spawnedEnemies[1]->transform().position().x, -20, 1e-3f);  // entry 2: row 1, column 0
  for (const Ref<Object>& enemy : army->spawnedEnemies) {
    // Enemies are turned to 90 and the player's units to -90, so the two sides face each other
    // along x. Their Unit components stay disabled until the battle starts.
    EXPECT_NEAR(enemy->transform().eulerAngles().y, 90, 1e-3f);
    EXPECT_FALSE(enemy->getComponent<Unit>()->enabled());
  }
}

TEST_F(CampaignBattle, PlacingTakesCoinsFreezesAndTurnsTheUnitAndErasingRefundsIt) {
  controller->placeUnit({15, 0, 3}, false);
  ASSERT_EQ(placed(), 1);
  Object& unit = *controller->field().placed()[0];
  EXPECT_EQ(controller->roster().coins(), 70);
  EXPECT_EQ(coinsShown(), "70");
  EXPECT_NEAR(unit.transform().eulerAngles().y, -90, 1e-3f);
  EXPECT_FALSE(unit.getComponent<Unit>()->enabled());
  EXPECT_FALSE(unit.transform().find("Health")->object().activeSelf());

  // Aimed 0.3 beside the unit on purpose: erasing takes the unit near the point and needs no exact
  // hit.
  controller->eraseUnit({15.3f, 0, 3}, false, false);
  // Destroyed objects are counted after a frame has passed, here and in the tests below.
  step();
  EXPECT_EQ(placed(), 0);
  EXPECT_EQ(controller->roster().coins(), 100);
  EXPECT_EQ(world().countWithTag("Knight"), 0);
}

TEST_F(CampaignBattle, AcceptanceFollowsOccupancyCoinsAndTheBattle) {
  controller->placeUnit({15, 0, 3}, false);
  controller->placeUnit({15.25f, 0, 3}, false);  // closer than checkRange: taken
  EXPECT_EQ(placed(), 1);
  // 15, 15.25 and 15.5 are exact in binary floating point, so this tests the boundary itself and
  // not a rounding. It also shows that the refused attempt at 15.25 left nothing behind.
  controller->placeUnit({15.5f, 0, 3}, false);  // exactly checkRange away: free
  controller->placeUnit({20, 0, 3}, false);
  EXPECT_EQ(placed(), 3);
  EXPECT_EQ(controller->roster().coins(), 10);
  controller->placeUnit({25, 0, 3}, false);  // 10 coins left, the price is 30
  EXPECT_EQ(placed(), 3);

  controller->roster().setCoins(30);
  controller->placeUnit({25, 0, 3}, false);  // exactly the price is enough
  EXPECT_EQ(controller->roster().coins(), 0);

  // With coins to spare and a free spot, the running battle is the one reason left to refuse the
  // next unit.
  controller->roster().setCoins(100);
  controller->startBattle();
  EXPECT_TRUE(controller->battle().started());
  controller->placeUnit({25, 0, -5}, true);
  EXPECT_EQ(placed(), 4);
}

TEST_F(CampaignBattle, ErasingNeverRemovesAnEnemy) {
  const Vec3 enemy = world().findObjectOfType<EnemyArmy>()->spawnedEnemies[0]->transform().position();
  controller->eraseUnit(enemy, false, false);
  step();
  // One enemy is expected because the second is still waiting out its spawn delay.
  EXPECT_EQ(world().countWithTag("Enemy"), 1);
  EXPECT_EQ(controller->roster().coins(), 100);
}

TEST_F(CampaignBattle, APressPlacesOnceUntilReleasedAndOnlyOnThePlayersHalf) {
  pressAt({15, 0, 3});
  EXPECT_EQ(placed(), 1);
  step(5);  // still held
  EXPECT_EQ(placed(), 1);
  release();
  pressAt({-5, 0, 3});  // the enemy's half
  EXPECT_EQ(placed(), 1);
  release();
  // A free spot on the player's half: the refused press before it must not block the next one.
  pressAt({15, 0, 8});
  EXPECT_EQ(placed(), 2);
}

TEST_F(CampaignBattle, ChoosingAUnitBlocksPlacingForHalfASecond) {
  controller->selectTroop(1);
  pressAt({15, 0, 3});
  EXPECT_EQ(placed(), 0);
  // With the frame inside pressAt this makes 31 frames, just over half a second at 60 a second.
  step(30);  // still held: the refused press was not used up, so it places once the wait is over
  ASSERT_EQ(placed(), 1);
  EXPECT_EQ(controller->roster().coins(), 50);  // the second kind
}

TEST_F(CampaignBattle, StartingWithNothingPlacedChangesNothing) {
  controller->startBattle();
  EXPECT_FALSE(controller->battle().started());
}

TEST_F(CampaignBattle, StartReleasesBothSidesAndAVictoryComesWhenTheEnemyIsGone) {
  controller->placeUnit({15, 0, 3}, false);
  controller->startBattle();
  EXPECT_TRUE(controller->field().placed()[0]->getComponent<Unit>()->enabled());
  for (const Ref<Object>& enemy : world().findObjectOfType<EnemyArmy>()->spawnedEnemies)
    EXPECT_TRUE(enemy->getComponent<Unit>()->enabled());
  // The tagged objects are gathered before the loop begins, so destroying them does not disturb
  // the iteration.
  for (Object* enemy : world().findObjectsWithTag("Enemy")) world().destroy(enemy);
  step(2);
  EXPECT_FALSE(controller->battle().started());
  EXPECT_EQ(GLOBAL_VALUE::CurrentLevel(), 1);  // the victory screen moved the campaign on
}

TEST_F(CampaignBattle, BothSidesGoneInOneFrameIsAGameOver) {
  controller->placeUnit({15, 0, 3}, false);
  controller->startBattle();
  // Both sides are destroyed before any frame is stepped, so the controller finds them empty
  // together. The defeat has to win over the victory: the level stays at 0.
  for (const char* side : {"Enemy", "Knight"})
    for (Object* unit : world().findObjectsWithTag(side)) world().destroy(unit);
  step(2);
  EXPECT_FALSE(controller->battle().started());
  EXPECT_EQ(GLOBAL_VALUE::CurrentLevel(), 0);
}

TEST_F(CampaignBattle, ClearRefundsEveryPlacedUnit) {
  controller->placeUnit({15, 0, 3}, false);
  controller->placeUnit({15, 0, 6}, false);
  controller->placeUnit({15, 0, 9}, false);
  // Three units at 30 leave 10 of the 100 coins, and clearing has to bring back all 90.
  EXPECT_EQ(controller->roster().coins(), 10);
  controller->clear();
  step();
  EXPECT_EQ(controller->roster().coins(), 100);
  EXPECT_EQ(placed(), 0);
  EXPECT_EQ(world().countWithTag("Knight"), 0);
}

class CampaignBattleOnTheGrid : public CampaignBattle {
 protected:
  bool gridOn() const override { return true; }
};

TEST_F(CampaignBattleOnTheGrid, PlacesOnlyInsideTheGridAndOnCellCentres) {
  controller->placeUnit({30, 0, 0}, false);  // on the edge x = cx + g: inside
  // Just past the edge, and 4 away in z from the first unit, so the grid is what refuses it and
  // not the occupied spot.
  controller->placeUnit({30.01f, 0, 4}, false);
  EXPECT_EQ(placed(), 1);
  // The grid runs 10 to each side of (20, 0) in 10 by 10 cells that are 2 wide. Index 37 gives x =
  // 20 - 10 + 3 * 2 + 1 = 17 and z = -10 + 7 * 2 + 1 = 5.
  controller->gridClick(37, nullptr);  // row 3, column 7: (17, 5)
  ASSERT_EQ(placed(), 2);
  const Vec3 cell = controller->field().placed()[1]->transform().position();
  EXPECT_NEAR(cell.x, 17, 1e-3f);
  EXPECT_NEAR(cell.z, 5, 1e-3f);
}

}  // namespace
}  // namespace bs

namespace bs {
namespace {

// Each way a placement, an erase or the start can be refused, and what the player reads then.
struct Refusal {
  const char* name;
  void (*prepare)(CharacterPlacement& c);  // sets the scene up for the refusal
  // A plain function pointer, so the lambdas cannot capture anything; the fixture is passed in for
  // the cases that need the pointer or an enemy's position.
  void (*attempt)(CampaignBattle& t, CharacterPlacement& c);
  const char* message;
};

class RefusalSays : public CampaignBattle, public ::testing::WithParamInterface<Refusal> {
 protected:
  // Puts back the two level fields that the table's prepare steps change. A new case that alters
  // another field of the level has to restore it here as well, or later tests will see it.
  void TearDown() override {
    if (controller) {  // the catalog is shared: leave it as loaded
      controller->level().grid = false;
      controller->level().placeRange = 200;
    }
    CampaignBattle::TearDown();
  }
};

TEST_P(RefusalSays, ItsMessageAndChangesNothing) {
  // One second, well past the two spawn delays of 0.2 s.
  step(60);  // the formation is out
  GetParam().prepare(*controller);
  // Taken after prepare, which may itself place a unit or set the coins; the attempt alone must
  // change nothing.
  const int coins = controller->roster().coins();
  const size_t units = controller->field().placed().size();
  GetParam().attempt(*this, *controller);
  EXPECT_EQ(message(), GetParam().message);
  // Coins and units are compared before the long step below. In the just_chosen case the button is
  // still held, and that press would place a unit once the half second is over.
  EXPECT_EQ(controller->roster().coins(), coins);
  EXPECT_EQ(controller->field().placed().size(), units);
  step(200);
  EXPECT_EQ(world().find("Message"), nullptr) << "the message goes after a few seconds";
}

namespace msg = placement_messages;
// For the cases that the freshly loaded scene already refuses without any preparation.
void nothing(CharacterPlacement&) {}
void placeInCell(CampaignBattle&, CharacterPlacement& c) { c.placeUnit(Vec3(11, 0, 1), true); }
// Each case leaves one reason to refuse. The coins are one short of the price; x = 41 lies beyond
// the grid's edge at 30; and battle_runs tries a spot 2 away from its first unit, so that it is
// not refused as occupied.
const Refusal kRefusals[] = {
    {"occupied", [](CharacterPlacement& c) { c.placeUnit(Vec3(11, 0, 1), true); }, placeInCell, msg::kOccupied},
    {"coins", [](CharacterPlacement& c) { c.roster().setCoins(c.roster().entry(0)->troopCosts - 1); }, placeInCell, msg::kNoCoins},
    {"outside_grid", [](CharacterPlacement& c) { c.level().grid = true; },
     [](CampaignBattle&, CharacterPlacement& c) { c.placeUnit(Vec3(41, 0, 1), true); }, msg::kOutsideGrid},
    {"too_far", [](CharacterPlacement& c) { c.level().placeRange = 10; },
     [](CampaignBattle&, CharacterPlacement& c) { c.placeUnit(Vec3(11, 0, 1), false); }, msg::kTooFar},
    {"enemy_side", nothing, [](CampaignBattle& t, CharacterPlacement&) { t.pressAt(Vec3(-9, 0, 1)); }, msg::kEnemySide},
    {"just_chosen", [](CharacterPlacement& c) { c.selectTroop(0); },
     [](CampaignBattle& t, CharacterPlacement&) { t.pressAt(Vec3(11, 0, 1)); }, msg::kJustChosen},
    {"no_army", nothing, [](CampaignBattle&, CharacterPlacement& c) { c.startBattle(); }, msg::kNoArmy},
    {"not_yours", nothing, [](CampaignBattle& t, CharacterPlacement& c) {
       c.eraseUnit(t.firstEnemyAt(), false, true);
     }, msg::kNotYours},
    {"battle_runs", [](CharacterPlacement& c) { c.placeUnit(Vec3(11, 0, 1), true); c.startBattle(); },
     [](CampaignBattle&, CharacterPlacement& c) { c.placeUnit(Vec3(13, 0, 1), true); }, msg::kBattleRuns},
};
// The name field becomes the test's suffix, so it must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, RefusalSays, ::testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

// The ghost under the pointer: in the tile colour where a click places, in the refusal colour
// where it would not, and gone over the enemy's half of nothing.
TEST_F(CampaignBattle, TheGhostShowsWhetherAClickWouldPlace) {
  auto ghostColour = [&](Vec3 at) {
    Input::moveMouse(Vec2(Camera::main()->worldToScreenPoint(at)));
    step();
    Object* ghost = world().find("Placement Ghost");
    // EXPECT and not ASSERT, because a fatal gtest assertion returns without a value and this
    // lambda has to return a colour. A missing ghost yields Color(0) instead of a null access.
    EXPECT_NE(ghost, nullptr);
    if (ghost) { EXPECT_LT(glm::distance(ghost->transform().position(), at), 0.6f); }
    return ghost ? ghost->getComponentInChildren<MeshRenderer>()->color : Color(0);
  };
  step(40);  // past the selection's half second
  EXPECT_EQ(ghostColour(Vec3(11, 0, 1)), controller->level().tileColor);
  controller->placeUnit(Vec3(11, 0, 1), true);
  // The same point as before: the unit just placed there is what turns the colour.
  EXPECT_EQ(ghostColour(Vec3(11, 0, 1)), controller->level().invalidPosition) << "occupied";
  EXPECT_EQ(ghostColour(Vec3(-9, 0, 1)), controller->level().invalidPosition) << "the enemy's half";
  controller->erasingMode();
  EXPECT_EQ(ghostColour(Vec3(11, 0, 1)), controller->level().removeColor) << "erasing over a unit of ours";
}

TEST_F(CampaignBattle, TheEraseControlRemovesTheUnitUnderThePointerWithItsRefund) {
  step(40);
  controller->placeUnit(Vec3(11, 0, 1), true);
  // Read after the placement has been paid for, so the gain checked below is the refund alone.
  const int coins = controller->roster().coins();
  controller->erasingMode();
  EXPECT_TRUE(controller->erasing());
  pressAt(Vec3(11, 0, 1));
  release();
  EXPECT_EQ(placed(), 0);
  EXPECT_EQ(controller->roster().coins(), coins + controller->roster().entries()[0].troopCosts);
  // The same call that switched erasing on switches it off again.
  controller->erasingMode();
  EXPECT_FALSE(controller->erasing());
}

// Off the ground there is no point to erase at: the unit nearest the world's origin stays.
TEST_F(CampaignBattle, ErasingWithThePointerOffTheGroundRemovesNothing) {
  step(40);
  // Within checkRange of the origin on purpose: if a missed ray were taken as the point (0, 0, 0),
  // this unit would be the one erased.
  controller->placeUnit(Vec3(0.2f, 0, 0), true);
  ASSERT_EQ(placed(), 1);
  controller->erasingMode();
  const Vec2 offTheGround(Application::screenWidth() - 1, Application::screenHeight() / 2);  // past the +x edge
  // Confirms the setup first: if the ray did hit the ground, the test would pass without showing
  // anything.
  ASSERT_FALSE(Physics::raycast(Camera::main()->screenPointToRay(Vec3(offTheGround, 0))));
  // Sets the pointer by hand because pressAt takes a point in the world, and here there is none
  // under the pointer.
  Input::moveMouse(offTheGround);
  Input::setMouseButton(0, true);
  step();
  release();
  EXPECT_EQ(placed(), 1);
}

}  // namespace
}  // namespace bs

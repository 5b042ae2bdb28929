// Every campaign battle map the catalog can send the player to, loaded headless from the shipped
// content: what the campaign controller, the enemy army and the result screens look up in it must
// be there and wired, or a level breaks only when somebody reaches it. And the catalog itself:
// the chosen game's levels, their maps, formations and per-unit tables.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "combat/GameManager.h"
#include "combat/WalkArea.h"
#include "data/GLOBAL_VALUE.h"
#include "data/LevelData.h"
#include "placement/CharacterPlacement.h"
#include "placement/CharacterSelector_SB.h"
#include "placement/EnemyArmy.h"
#include "platform/anim/animator.h"
#include "platform/audio/audio_source.h"
#include "platform/core/picture.h"
#include "platform/core/scene_manager.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics.h"
#include "platform/render/camera_component.h"
#include "platform/store/store.h"
#include "platform/ui/button.h"
#include "platform/ui/dropdown.h"
#include "platform/ui/graphic.h"
#include "platform/ui/grid_layout_group.h"
#include "platform/ui/text.h"
#include "screens/Ozo_MenuManager.h"
#include "screens/Panel_Fly_Controler.h"
#include "support/engine_fixture.h"

namespace bs {
namespace {

// Takes the maps straight from the SceneName enum, index 0 up to kSceneNameCount, so a map added
// there is tested without a change here. The strings serve both as scene names to load and as test
// name suffixes, and gtest accepts only letters, digits and underscores in the latter.
std::vector<std::string> battleMaps() {
  std::vector<std::string> names;
  for (int i = 0; i < kSceneNameCount; i++) names.push_back(enumName(SceneName(i)));
  return names;
}

// Each test begins with the map named by its parameter loaded and one step run. The order in SetUp
// matters: the store is emptied before the scene loads, because the checks on level text and coins
// expect the scene to show the first level and not stored progress.
class BattleScene : public testing::EngineTest, public ::testing::WithParamInterface<std::string> {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    engine().system<KeyValueStore>().close();  // a fresh in-memory store: level 0
    SceneManager::loadNow(GetParam());
    step();
  }
  // Looks a component up among all objects of the world and reports any count other than one. The
  // report does not stop the test, and the first match is still returned, so with two matches the
  // later checks run on one of them. With no match the answer is null, so a caller that goes on to
  // use the pointer has to assert on it first.
  template <class T>
  T* only() {
    const auto all = world().findObjectsOfType<T>();
    EXPECT_EQ(all.size(), 1u) << typeid(T).name();
    return all.empty() ? nullptr : all[0];
  }
};

// The parameters the controller and the result screens set on the scene's animators.
struct AnimatorParameter {
  // A pointer to a member and not to an animator, so a table of these rows can be written without
  // naming a controller. The test applies it to the battle parts of the loaded scene.
  Ref<Animator> BattleParts::*animator;
  const char* what;
  const char* parameter;
};

TEST_P(BattleScene, HoldsTheControllerArmyGroundCamerasAndMusic) {
  // Asserted, unlike the three lookups after it, because the ground check below reads the grid's
  // centre through CharacterPlacement::instance.
  ASSERT_NE(only<CharacterPlacement>(), nullptr);
  EXPECT_NE(only<GameManager>(), nullptr);
  EXPECT_NE(only<Ozo_MenuManager>(), nullptr);
  EXPECT_NE(only<WalkArea>(), nullptr);

  EnemyArmy* army = only<EnemyArmy>();
  ASSERT_NE(army, nullptr);
  const Vec3 p = army->transform().position();
  EXPECT_LT(p.x, 0) << "the enemy stands on the negative-x half";
  // A remainder of zero by 2 means an even whole coordinate, the same 2 metre step as the cells.
  // At x = -14 the remainder is 0 and passes; at x = -13 it is -1 and fails, since fmod keeps the
  // sign of its first argument.
  EXPECT_EQ(std::fmod(p.x, 2.0f), 0.0f) << p.x;
  EXPECT_EQ(std::fmod(p.z, 2.0f), 0.0f) << p.z;
  // The formation's cells and the player's grid both need tagged ground below them.
  for (const Vec3 at : {p, CharacterPlacement::instance->field().area().center()}) {
    // The ray starts 100 above the point and goes straight down, so a collider lying over the
    // ground here is what gets hit, and its tag is then compared instead of the ground's.
    auto hit = Physics::raycast(at + Vec3(0, 100, 0), Vec3(0, -1, 0));
    ASSERT_TRUE(hit) << "no ground below " << at.x << ", " << at.z;
    EXPECT_EQ(hit->collider->object().tag(), "Battle ground");
  }

  Camera* camera = Camera::main();
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(camera->object().name(), "Main Camera");
  Object* mobile = world().find("Mobile Manager");
  ASSERT_NE(mobile, nullptr);
  // Without this the loop below would pass on a manager that has no cameras at all.
  ASSERT_GT(mobile->transform().childCount(), 0);
  for (int i = 0; i < mobile->transform().childCount(); i++) {
    // The battle cameras carry the MainCamera tag while switched off, and the check above still
    // expects Camera::main() to answer the object named Main Camera.
    Object& battleCamera = mobile->transform().child(i).object();
    EXPECT_FALSE(battleCamera.activeSelf()) << "battle cameras wait for the battle";
    EXPECT_EQ(battleCamera.tag(), "MainCamera");
  }

  Object* themes = world().find("Sound Themes");
  ASSERT_NE(themes, nullptr);
  auto* music = themes->getComponent<AudioSource>();
  ASSERT_NE(music, nullptr);
  EXPECT_TRUE(music->loop());
}

// Walks the references held by the controller and by the two screen managers instead of searching
// the world by name, so an object that exists but is not assigned fails here. References that are
// used further on are asserted first; the others are only expected.
TEST_P(BattleScene, TheBattleUiIsWiredToTheControllerAndTheResultScreens) {
  CharacterPlacement* c = CharacterPlacement::instance.get();
  ASSERT_NE(c, nullptr);
  const RosterParts& roster = c->roster().parts;
  const ControlParts& controls = c->controls();
  EXPECT_TRUE(roster.coinsText && controls.levelInfo && controls.gridButtonText && roster.statsName && roster.statsDamage &&
              roster.statsHealth && roster.statsRange && roster.statsSpeed);
  // The expected text is built from entry 0 of the catalog, so it holds only with the empty store
  // from SetUp. This label counts levels from 0, while the menu's label further down shows the
  // same level as "Level : 1".
  EXPECT_EQ(c->controls().levelInfo->text, "Level0 - " + c->level().levels()[0].scene);
  EXPECT_EQ(c->roster().parts.coinsText->text, std::to_string(c->level().levels()[0].playerCoins));
  ASSERT_TRUE(c->battle().parts.battleIndicator);
  EXPECT_EQ(c->battle().parts.battleIndicator->type, ImageType::filled);
  ASSERT_TRUE(c->controls().speedSetting);
  EXPECT_EQ(c->controls().speedSetting->options.size(), 5u);
  // The value is an index into the five options, so 2 is the third, the middle one of 0 to 4.
  EXPECT_EQ(c->controls().speedSetting->value(), 2) << "the game starts at normal speed";
  EXPECT_TRUE(controls.eraseButton && controls.statsButton && controls.topDownButton && controls.characterStatsPanel &&
              controls.topDownMapPanel);
  EXPECT_TRUE(roster.buttonDemo && roster.CharacterPanel2 && roster.buttonTabs && c->field().parts.gridArrow);

  // Each row pairs an animator slot with one parameter that its controller must declare. If a
  // parameter is renamed in one map's animator, the test of that map fails with the label of the
  // row.
  const AnimatorParameter parameters[] = {{&BattleParts::leftPanelAnimator, "roster panel", "hide panel"},
                                          {&BattleParts::buttonsAnimator, "buttons", "hide"},
                                          {&BattleParts::gamePanel, "game panel", "show"},
                                          {&BattleParts::grid, "grid view", "show"},
                                          {&BattleParts::transition, "transition", "fade"},
                                          {&BattleParts::cameraAnimator, "camera", "shake"}};
  for (const AnimatorParameter& a : parameters) {
    // The member access binds tighter than the pointer to member, so this reads as
    // (battle().parts).*(a.animator): the row's slot in this scene's parts.
    const Ref<Animator>& animator = c->battle().parts.*a.animator;
    ASSERT_TRUE(animator) << a.what;
    EXPECT_TRUE(animator->hasParameter(a.parameter)) << a.what << " lacks " << a.parameter;
  }

  // The result and pause panels wait hidden, their texts wired.
  Ozo_MenuManager* menu = Ozo_MenuManager::instance.get();
  ASSERT_NE(menu, nullptr);
  // The array holds addresses of the manager's own references, so an unassigned panel shows up as
  // an empty reference and is caught before activeSelf is asked of it.
  for (const Ref<Object>* panel : {&menu->Panel_Victory, &menu->Panel_Gameover, &menu->Panel_Choose_Gem_Ads}) {
    ASSERT_TRUE(*panel);
    EXPECT_FALSE((*panel)->activeSelf()) << (*panel)->name();
  }
  EXPECT_TRUE(menu->txtCurrentLevel && menu->txtLevelPass && menu->txtDiamonBonus && menu->txtDiamond_Bonus_In_btnAds_Victory);
  EXPECT_EQ(menu->txtCurrentLevel->text, "Level : 1");
  Panel_Fly_Controler* prompts = Panel_Fly_Controler::instance.get();
  ASSERT_NE(prompts, nullptr);
  for (const Ref<Object>* panel : {&prompts->Panel_Background, &prompts->Panel_CharAds, &prompts->Panel_CharDiamond,
                                   &prompts->Panel_CharLevel, &prompts->Panel_Pause}) {
    ASSERT_TRUE(*panel);
    EXPECT_FALSE((*panel)->activeSelf()) << (*panel)->name();
  }
  EXPECT_TRUE(prompts->sliderVolume_Music && prompts->sliderVolume_Voice && prompts->txtPanel_CharDiamond &&
              prompts->txtPanel_CharLevel);

  // The roster: a grid of buttons, each from the template with its picture, highlight and selector.
  ASSERT_TRUE(c->roster().parts.characterPanel);
  EXPECT_NE(c->roster().parts.characterPanel->getComponent<GridLayoutGroup>(), nullptr);
  // The counts below match only once the last button is there, so a roster that needs more than 90
  // steps to fill would fail the comparison.
  step(90);  // the buttons appear one after another
  ASSERT_FALSE(c->roster().entries().empty());
  // Equal counts mean the panel holds the buttons and nothing else; a leftover child would make it
  // one too many. The checks on child 0 and entry 0 below also rely on both lists having the same
  // order.
  ASSERT_EQ(c->roster().parts.characterPanel->transform().childCount(), int(c->roster().entries().size()));
  Object& first = c->roster().parts.characterPanel->transform().child(0).object();
  EXPECT_EQ(first.name(), "0");
  ASSERT_NE(first.getComponent<CharacterSelector_SB>(), nullptr);
  EXPECT_FALSE(first.getComponent<CharacterSelector_SB>()->Lock_parent->activeSelf()) << "a flat roster shows no lock";
  EXPECT_NE(first.getComponent<Button>(), nullptr);
  EXPECT_NE(first.getComponent<Outline>(), nullptr);
  ASSERT_NE(first.getComponent<Image>(), nullptr);
  EXPECT_TRUE(first.getComponent<Image>()->sprite) << "the roster picture";
  EXPECT_EQ(first.getComponentInChildren<Text>(true)->text, std::to_string(c->roster().entries()[0].troopCosts));

  // The grid panel's cell: a button whose first child is the picture of the unit placed there.
  ASSERT_TRUE(c->field().parts.gridPanel && c->field().parts.gridCell);
  EXPECT_NE(c->field().parts.gridPanel->getComponent<GridLayoutGroup>(), nullptr);
  // The cell is still a template, so its object is examined inside a callback. An ASSERT in the
  // callback leaves only the callback, not the test.
  c->field().parts.gridCell->inspect([](const Object& cell) {
    EXPECT_NE(cell.getComponent<Button>(), nullptr);
    ASSERT_GT(cell.transform().childCount(), 0);
    EXPECT_NE(cell.transform().child(0).object().getComponent<Image>(), nullptr);
  });
}

INSTANTIATE_TEST_SUITE_P(EveryMap, BattleScene, ::testing::ValuesIn(battleMaps()),
                         [](const auto& info) { return info.param; });

// These tests read the catalog and load no battle map first; the engine fixture supplies the
// resources they load from.
class CampaignCatalog : public testing::EngineTest {};

TEST_F(CampaignCatalog, TheChosenGameHasThirtyLevelsOnMapsThatExist) {
  auto catalog = LevelData::load();
  const auto& levels = catalog->levels();
  ASSERT_GE(levels.size(), 30u);
  // The number of templates in the Knights folder is the yardstick for every table with one entry
  // per kind, so a new template fails here until the tables grow with it.
  const size_t kinds = Resources::loadAll<Template>("Knights").size();
  std::set<std::string> enemyKinds, rosterKinds;
  for (size_t i = 0; i < levels.size(); i++) {
    const EnemyArmyLevel& lv = levels[i];
    const std::string map = enumName(lv.Scene2Load);
    EXPECT_GE(SceneManager::buildIndexOf(map), 0) << "level " << i << ": " << map;
    EXPECT_TRUE(Resources::exists("scenes/" + map)) << map;
    EXPECT_FALSE(lv.scene.empty()) << "level " << i;
    // The formation is a square stored as one flat list: a gridSize of 5 needs 25 entries, with
    // null for an empty cell. That is why the loop below skips nulls.
    ASSERT_EQ(lv.units.size(), size_t(lv.gridSize * lv.gridSize)) << "level " << i;
    EXPECT_GT(lv.playerCoins, 0);
    for (const auto& u : lv.units)
      if (u) enemyKinds.insert(u->name());
    // Asserted because the loop below indexes the list up to kinds.
    ASSERT_EQ(lv.list_knightEnable.size(), kinds) << "level " << i;
    for (size_t k = 0; k < kinds; k++)
      if (lv.list_knightEnable[k]) rosterKinds.insert(std::to_string(k));
  }
  // The enemy set collects template names and the roster set collects table indices. Only their
  // sizes are compared with the number of kinds, after all levels have been gathered, so a single
  // level may leave kinds out.
  EXPECT_EQ(enemyKinds.size(), kinds) << "every kind fights on the enemy side somewhere";
  EXPECT_EQ(rosterKinds.size(), kinds) << "every kind is offered to the player somewhere";
  // The first level is won with a handful of the cheapest kind.
  const EnemyArmyLevel& first = levels[0];
  int offered = 0, cost = 0;
  // The comma keeps both actions under the if, so cost ends as the price of the last kind offered.
  // As exactly one kind is expected, that is the price of the only one.
  for (size_t k = 0; k < kinds; k++)
    if (first.list_knightEnable[k]) offered++, cost = catalog->list_charCosts[k];
  EXPECT_EQ(offered, 1);
  // Whole-number division gives how many units the starting coins buy: 449 coins at 50 each give 8
  // and pass, 450 give 9 and fail.
  EXPECT_LE(first.playerCoins / cost, 8);
}

// The tables are indexed by kind, so one with a missing entry would shift or lose the values of
// the kinds after it. The per-game lists are held to the same length for games 1 to 9, not just
// for the active game.
TEST_F(CampaignCatalog, PerUnitTablesHaveOneEntryPerTemplateAndThePicturesLoad) {
  auto catalog = LevelData::load();
  const size_t kinds = Resources::loadAll<Template>("Knights").size();
  EXPECT_EQ(catalog->list_charCosts.size(), kinds);
  EXPECT_EQ(catalog->list_ShopCosts.size(), kinds);
  EXPECT_EQ(catalog->list_unitTabs.size(), kinds);
  ASSERT_EQ(catalog->list_CharacterImages.size(), kinds);
  for (const auto& picture : catalog->list_CharacterImages) {
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, 116);
    EXPECT_EQ(picture->height, 116);
  }
  for (int game = 1; game <= 9; game++) {
    EXPECT_FALSE(catalog->game_select(game).empty()) << "game " << game;
    EXPECT_EQ(catalog->listEnable_Select(game).size(), kinds) << "game " << game;
    EXPECT_EQ(catalog->listEnable_LV_Select(game).size(), kinds) << "game " << game;
    EXPECT_EQ(catalog->list_localShopCost_Select(game).size(), kinds) << "game " << game;
  }
}

TEST_F(CampaignCatalog, TheEndSceneLoads) {
  SceneManager::loadNow("End screen");
  step();
  EXPECT_NE(world().find("Canvas"), nullptr);
  // The same lookup the level maps must pass: a scene missing from the build list answers a
  // negative index.
  EXPECT_GE(SceneManager::buildIndexOf("End screen"), 0);
}

}  // namespace
}  // namespace bs

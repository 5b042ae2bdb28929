// The sandbox on the game's own content: the roster built from the Knights/Enemies pairs in folder
// order, tabbed and locked like the campaign's; the ghost on both halves; the blue square's cells.
#include <gtest/gtest.h>

#include "combat/GameManager.h"
#include "data/GLOBAL_VALUE.h"
#include "placement/CharacterSelector_SB.h"
#include "placement/Character_Tabs_Selector_SB.h"
#include "platform/core/resources.h"
#include "platform/core/scene_manager.h"
#include "platform/input/input.h"
#include "platform/render/camera_component.h"
#include "platform/render/mesh_renderer.h"
#include "platform/store/store.h"
#include "platform/ui/button.h"
#include "sandbox/CharacterPlacement_SB.h"
#include "screens/Panel_Fly_Controler.h"
#include "support/engine_fixture.h"

namespace bs {
namespace {

// Tests the sandbox scene on the game's real unit folders: roster data, tabs and locks, the
// ghost's colour and the blue cells. Every test loads the scene afresh, acts through the objects a
// player would use, such as tabs, cells and the mouse, and reads the result from the controller or
// the scene. Input takes effect as frames run, so the helpers step before they look.
class SandboxScene : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // Closed before the scene loads, so that it starts on a fresh in-memory store and reads
    // nothing an earlier test saved.
    engine().system<KeyValueStore>().close();
    Input::reset();
    SceneManager::loadNow("Sandbox");
    step(2);
    controller = CharacterPlacement_SB::instance.get();
    ASSERT_NE(controller, nullptr);
  }
  void TearDown() override {
    Input::reset();
    EngineTest::TearDown();
  }
  // Opens the tab of the entry's category and answers the entry's roster button.
  CharacterSelector_SB* openTabOf(int index) {
    // Tab objects are named by the number of the category, roster buttons by their roster index:
    // entry 4 has the button "4".
    const std::string tab = "Tab " + std::to_string(int(controller->sandboxRoster()[size_t(index)].unitTabs));
    Transform* t = controller->roster().parts.characterPanel->transform().find(tab);
    EXPECT_NE(t, nullptr) << tab;
    // ASSERT macros need a function returning void, so this helper records the failure with EXPECT
    // and returns null for the caller to assert on.
    if (!t) return nullptr;
    t->object().getComponent<Character_Tabs_Selector_SB>()->btnSelect();
    step(2);
    Transform* b = controller->roster().parts.CharacterPanel2->transform().find(std::to_string(index));
    EXPECT_NE(b, nullptr) << "button " << index;
    return b ? b->object().getComponent<CharacterSelector_SB>() : nullptr;
  }
  Color ghostAt(Vec3 at) {
    // Projects the world point to the screen, so the mouse lands where the camera shows that spot;
    // the frame after it lets the ghost follow.
    Input::moveMouse(Vec2(Camera::main()->worldToScreenPoint(at)));
    step();
    Object* ghost = world().find("Placement Ghost");
    EXPECT_NE(ghost, nullptr);
    return ghost ? ghost->getComponentInChildren<MeshRenderer>()->color : Color(0);
  }

  CharacterPlacement_SB* controller = nullptr;
};

TEST_F(SandboxScene, TheRosterPairsTheTwoFoldersByPositionInFolderOrder) {
  const auto knights = Resources::loadAll<Template>("Knights");
  const auto enemies = Resources::loadAll<Template>("Enemies");
  // The loop uses folder positions as roster indices, so a roster of another size has to stop the
  // test here.
  ASSERT_EQ(controller->sandboxRoster().size(), knights.size()) << "the game's enable list offers every kind";
  for (size_t i = 0; i < knights.size(); i++) {
    const TroopSB& entry = controller->sandboxRoster()[i];
    EXPECT_EQ(entry.deployableKnights->name(), knights[i]->name()) << "roster index " << i << " is folder position " << i;
    EXPECT_EQ(entry.deployableEnemies->name(), enemies[i]->name());
    // One index must fit the sandbox roster, the shared roster's entries and the level's price
    // list alike.
    EXPECT_EQ(entry.troopCosts, controller->roster().entries()[i].troopCosts);
    EXPECT_EQ(entry.shopCosts, controller->level().list_ShopCosts[i]);
  }
}

TEST_F(SandboxScene, TheTabsShowTheirUnitsLockedLikeTheCampaignsAndAFreeOneSelects) {
  // One roster index for each lock state: 4 is locked by level, 5 by ads, and 1 is free.
  constexpr int kBrute = 4, kBoar = 5, kSwordsman = 1;
  CharacterSelector_SB* brute = openTabOf(kBrute);
  ASSERT_NE(brute, nullptr);
  EXPECT_EQ(brute->lockStatus, CharacterSelector_SB::LockStatus::Lock_level);
  // Selecting a locked unit opens the level panel and leaves the selection alone.
  brute->Select();
  EXPECT_TRUE(Panel_Fly_Controler::instance->Panel_CharLevel->activeInHierarchy());
  EXPECT_NE(controller->roster().selected(), kBrute) << "a locked unit is not selected";
  Panel_Fly_Controler::instance->btnExit();
  // Gives the closed panel half a second before the next tab is pressed.
  engine().advance(0.5);
  CharacterSelector_SB* boar = openTabOf(kBoar);
  ASSERT_NE(boar, nullptr);
  EXPECT_EQ(boar->lockStatus, CharacterSelector_SB::LockStatus::Lock_Ads);
  CharacterSelector_SB* swordsman = openTabOf(kSwordsman);
  ASSERT_NE(swordsman, nullptr);
  EXPECT_EQ(swordsman->lockStatus, CharacterSelector_SB::LockStatus::noLock);
  swordsman->Select();
  EXPECT_EQ(controller->roster().selected(), kSwordsman);
}

TEST_F(SandboxScene, TheGhostAcceptsBothSquaresAndRefusesWhatAClickWouldNot) {
  step(40);  // past the first selection's half second
  const Color good = controller->level().tileColor, bad = controller->level().invalidPosition;
  const struct {
    const char* name;
    Vec3 at;
    bool accepted;
  } kCases[] = {{"red square", {25, 0, 3}, true},
                {"blue square", {-25, 0, 3}, true},
                {"between the squares", {-15, 0, 3}, false},
                {"past the near edge", {25, 0, -27}, false}};
  for (const auto& c : kCases) EXPECT_EQ(ghostAt(c.at), c.accepted ? good : bad) << c.name;
  // The last argument picks the side, false for blue. The point is the one accepted in the table
  // above, so only the new unit can turn the ghost bad.
  controller->placeUnit({-25, 0, 3}, true, false);
  EXPECT_EQ(ghostAt({-25, 0, 3}), bad) << "occupied";
  // Erasing turns the rule round: the occupied point that was refused for placing is now a target.
  controller->erasingMode();
  EXPECT_EQ(ghostAt({-25, 0, 3}), controller->level().removeColor) << "erasing a blue unit";
}

// The second click finds the unit although its ragdoll stands between the cell's ray and the ground.
TEST_F(SandboxScene, ABlueCellPlacesABlueUnitOnItsSquareAndASecondClickErasesIt) {
  ASSERT_TRUE(controller->blueCells());
  step(40);
  Object& cell = controller->blueCells()->transform().child(0).object();
  cell.getComponent<Button>()->press();
  ASSERT_EQ(controller->field().placed().size(), 1u);
  Object& unit = *controller->field().placed()[0];
  // The side's tag is read from the unit's puppet child, not from the placed object itself.
  EXPECT_EQ(GameManager::Ozo_FindChild_Unit_Puppet(&unit)->tag(), "Enemy");
  // The blue square reaches from x -40 and z -10; cells two wide put the first centre at -39 and
  // -9.
  EXPECT_NEAR(unit.transform().position().x, -39, 1e-3f) << "cell 0 is the blue square's far corner";
  EXPECT_NEAR(unit.transform().position().z, -9, 1e-3f);
  EXPECT_TRUE(cell.transform().child(0).object().activeSelf()) << "the cell shows its unit";
  // Read after the unit was paid for, so the higher amount below must come from the refund.
  const int before = controller->roster().coins();
  cell.getComponent<Button>()->press();
  // A frame has to pass before the field and the cell's picture are checked.
  step();
  EXPECT_TRUE(controller->field().placed().empty());
  EXPECT_GT(controller->roster().coins(), before);
  EXPECT_FALSE(cell.transform().child(0).object().activeSelf());
}

}  // namespace
}  // namespace bs

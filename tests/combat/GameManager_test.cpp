/*
 * Checks the services the combat manager offers a battle: a recycled pool of blood effects with
 * the stains it leaves, a holder for dead bodies, the spread of damage, the volume flags for the
 * sound side, and the search for an object's unit and ragdoll. Tests that need a live manager get
 * it from makeManager, which writes the templates, adds the component and runs one step, because
 * the holders exist only after that step. The damage and lookup tests call static functions and
 * create no manager.
 */
#include "combat/GameManager.h"

#include <gtest/gtest.h>

#include "combat/Unit.h"
#include "combat/combat_fixture.h"
#include "data/GLOBAL_VALUE.h"
#include "platform/core/random.h"
#include "platform/ragdoll/ragdoll_controller.h"
#include "platform/render/particle_system.h"
#include "sandbox/CharacterPlacement_SB.h"

namespace bs {
namespace {

class GameManagerTest : public testing::CombatTest {
 protected:
  GameManager& makeManager() {
    // With playOnAwake off, an effect seen playing was started by the manager and not by its own
    // appearance.
    writeContent("Blood.json", R"({"components": [{"type": "ParticleSystem", "preset": "Blood", "playOnAwake": false}]})");
    writeContent("Stain_A.json", R"({"tag": "Untagged"})");
    Object* o = createObject("GameManager");
    auto& gm = o->addComponent<GameManager>();
    gm.Blood_Prefabs = Resources::load<Template>("Blood");
    // With a single stain template, the stain is the same however one is picked from the list.
    gm.BloodGrounds = {Resources::load<Template>("Stain_A")};
    // The pool holders come into being in this step, so the manager's objBlood_Pool,
    // objBlood_Ground and obj_Dead_Unit can be used only after it.
    step();
    return gm;
  }
  // Takes a snapshot of the direct children in child order. The pointers stay usable across later
  // calls only as long as the objects themselves live, which holds for the pool because its
  // entries are moved and not replaced.
  static std::vector<Object*> children(const Ref<Object>& holder) {
    std::vector<Object*> out;
    for (int i = 0; i < holder->transform().childCount(); i++) out.push_back(&holder->transform().child(i).object());
    return out;
  }
};

TEST_F(GameManagerTest, StartCreatesThePoolHoldersInOrderUnderTheManager) {
  GameManager& gm = makeManager();
  EXPECT_EQ(GameManager::instance.get(), &gm);
  ASSERT_EQ(gm.transform().childCount(), 3);
  EXPECT_EQ(gm.transform().child(0).object().name(), "Blood_Pool");
  EXPECT_EQ(gm.transform().child(1).object().name(), "Blood_Ground");
  EXPECT_EQ(gm.transform().child(2).object().name(), "Dead_Unit");
  // The field refers to the very child checked above, so code may reach the pool by field or by
  // hierarchy.
  EXPECT_EQ(gm.objBlood_Pool.get(), &gm.transform().child(0).object());
}

TEST_F(GameManagerTest, TheSoundManagerFindsTheVolumeFlagsOnTheLiveManager) {
  destroy(&sounds->object());  // nobody lowers the flags in the first frame
  step();
  GameManager& gm = makeManager();
  ASSERT_TRUE(sceneVolumeFlags);
  // The flags are a base of GameManager, and the cast gives the address of that base part, which
  // is what the hook hands out.
  EXPECT_EQ(sceneVolumeFlags(), static_cast<VolumeChangeFlags*>(&gm));
  EXPECT_TRUE(gm.isVolumeMusic_Change) << "raised at first: the stored volumes apply in the first frame";
  EXPECT_TRUE(gm.isVolumeVoice_Change);
  destroy(&gm.object());
  step();
  // The hook itself can still be called after the manager is gone and then gives null, so a caller
  // has to check the result each time.
  EXPECT_EQ(sceneVolumeFlags(), nullptr);
}

TEST_F(GameManagerTest, ASandboxControllerInTheSceneMarksTheSandbox) {
  EXPECT_FALSE(makeManager().isSandbox);
  // Clears the first manager away, so the second one is judged by the new scene alone.
  engine().reset();
  // A controller that has not woken yet (later in the scene's tree) counts as well.
  Object* controller = createObject("Sandbox");
  // Switched off before the component is added, so that the controller does not wake when it
  // arrives.
  controller->setActive(false);
  controller->addComponent<CharacterPlacement_SB>();
  EXPECT_TRUE(makeManager().isSandbox);
}

TEST_F(GameManagerTest, BloodFillsFiveSpurtsThenRecyclesThemInARingLeavingStainsAtTheOldSpurt) {
  GameManager& gm = makeManager();
  // Five requests fill the pool at the fixed height, whatever the unit's own height.
  for (int i = 0; i < 5; i++) gm.Create_Blood_for_Unit(Vec3(float(i), 7.0f, 0));
  auto spurts = children(gm.objBlood_Pool);
  ASSERT_EQ(spurts.size(), 5u);
  for (int i = 0; i < 5; i++) EXPECT_EQ(spurts[i]->transform().position(), Vec3(float(i), 1.8f, 0));
  // Filling leaves the index at 0, so the sixth request takes the oldest spurt. It leaves no stain
  // either, as no spurt has been moved yet.
  EXPECT_EQ(gm.blood_index, 0);
  EXPECT_EQ(gm.objBlood_Ground->transform().childCount(), 0);

  // Requests 6 to 12 recycle entries 0,1,2,3,4,0,1; each stain marks where that entry was.
  const int expectedEntry[] = {0, 1, 2, 3, 4, 0, 1};
  // Request 6 takes entry 0 from (0, 1.8, 0) to (100, 1.8, -5) and leaves a stain at (0, 0, 0).
  // Request 11 comes round to entry 0 again, and its stain lies at (100, 0, -5), where request 6
  // had put it.
  for (int r = 0; r < 7; r++) {
    const int entry = expectedEntry[r];
    // Read before the request, because the request moves this same object and the old place could
    // not be had afterwards.
    const Vec3 old = spurts[entry]->transform().position();
    const Vec3 hurt(100.0f + r, 0.3f, -5.0f);
    auto* effect = spurts[entry]->getComponent<ParticleSystem>();
    // Emptied first, so that the playing effect below is the work of this request and not a
    // remainder of an earlier one.
    effect->clear();
    gm.Create_Blood_for_Unit(hurt);
    SCOPED_TRACE("request " + std::to_string(r + 6));
    EXPECT_EQ(children(gm.objBlood_Pool).size(), 5u) << "the pool never grows past five";
    EXPECT_EQ(spurts[entry]->transform().position(), Vec3(hurt.x, 1.8f, hurt.z));
    EXPECT_TRUE(effect->isPlaying()) << "replayed where it was moved to";
    auto stains = children(gm.objBlood_Ground);
    ASSERT_EQ(stains.size(), size_t(r + 1)) << "stains are never removed";
    // The fixed spurt height is taken off again, so a stain lies at height 0 whatever height the
    // hurt unit reported.
    EXPECT_EQ(stains.back()->transform().position(), Vec3(old.x, old.y - 1.8f, old.z));
    // The index names the entry to be used next: after entry 4 it is (4 + 1) % 5 = 0.
    EXPECT_EQ(gm.blood_index, (entry + 1) % 5);
  }
}

TEST_F(GameManagerTest, BloodSwitchedOffCreatesNothing) {
  GameManager& gm = makeManager();
  GLOBAL_VALUE::isBlood = false;
  // Eight requests are three more than the pool holds, so with blood on they would have left both
  // spurts and stains.
  for (int i = 0; i < 8; i++) gm.Create_Blood_for_Unit(Vec3(0));
  EXPECT_EQ(gm.objBlood_Pool->transform().childCount(), 0);
  EXPECT_EQ(gm.objBlood_Ground->transform().childCount(), 0);
}

TEST_F(GameManagerTest, DamageRatioStaysWithinItsBoundsAndReachesNearBoth) {
  Random::seed(7);
  // Both start outside the range on the wrong side, so the first draw replaces them both.
  float lo = 2, hi = 0;
  for (int i = 0; i < 20000; i++) {
    const float r = GameManager::Damage_Ratio();
    lo = std::min(lo, r);
    hi = std::max(hi, r);
  }
  EXPECT_GE(lo, 0.8f);
  EXPECT_LE(hi, 1.2f);
  // If the draws spread evenly over the width of 0.4, the outermost 0.001 at either end gets about
  // 1 in 400, some 50 of the 20000. The fixed seed makes the outcome repeatable.
  EXPECT_LT(lo, 0.801f);
  EXPECT_GT(hi, 1.199f);
}

TEST_F(GameManagerTest, RagdollAddKeepsTheWorldPosition) {
  GameManager& gm = makeManager();
  // Moves the holders along with the manager, so that local and world positions differ. At the
  // origin, a body that wrongly kept its local numbers could pass unnoticed.
  gm.transform().setPosition(Vec3(10, 0, 0));
  Object* body = createObject("Body");
  body->transform().setPosition(Vec3(1, 2, 3));
  gm.Ragdoll_Add(body);
  EXPECT_EQ(body->transform().parent(), &gm.obj_Dead_Unit->transform());
  EXPECT_EQ(body->transform().position(), Vec3(1, 2, 3));
}

// Hierarchies for the two lookups: which of root / children carry a Unit or a ragdoll.
struct LookupCase {
  const char* name;
  bool unitOnRoot;
  int unitChild;     // index of the direct child with a Unit, -1 none
  bool unitOnGrandchild;
  int ragdollChild;  // index of the direct child with a ragdoll, -1 none
  bool ragdollOnRoot;
  // Never empty: when no unit is found, the lookup gives back the object it was asked about.
  const char* expectedUnitHolder;  // "root", "child0", "child1"
  // Empty stands for a null result, as the ragdoll lookup has no such fallback.
  const char* expectedPuppet;      // "", "child0", "child1"
};

class UnitLookups : public testing::CombatTest, public ::testing::WithParamInterface<LookupCase> {};

TEST_P(UnitLookups, FindTheHoldersAmongTheObjectAndItsDirectChildrenOnly) {
  const LookupCase& c = GetParam();
  Object* root = createObject("root");
  root->setActive(false);  // only the shape is looked at: nothing wakes
  Object* kids[2] = {createObject("child0", &root->transform()), createObject("child1", &root->transform())};
  Object* grandchild = createObject("grandchild", &kids[0]->transform());
  if (c.unitOnRoot) root->addComponent<Unit>().setEnabled(false);
  if (c.unitChild >= 0) kids[c.unitChild]->addComponent<Unit>().setEnabled(false);
  if (c.unitOnGrandchild) grandchild->addComponent<Unit>().setEnabled(false);
  if (c.ragdollChild >= 0) kids[c.ragdollChild]->addComponent<RagdollController>();
  if (c.ragdollOnRoot) root->addComponent<RagdollController>();

  EXPECT_EQ(GameManager::Ozo_FindChild_Unit_Puppet(root)->name(), c.expectedUnitHolder);
  Object* puppet = GameManager::Ozo_Find_PUPPET(root);
  // Null is turned into an empty string here, since a missing ragdoll is a valid answer that some
  // cases expect.
  EXPECT_EQ(puppet ? puppet->name() : std::string(), c.expectedPuppet);
}

// "RagdollDriven" has the unit in child0 and the ragdoll in child1, and "FirstChildInOrder" has
// them the other way round, so neither lookup can pass by always taking the same child.
INSTANTIATE_TEST_SUITE_P(
    Shapes, UnitLookups,
    ::testing::Values(LookupCase{"RagdollDriven", false, 0, false, 1, false, "child0", "child1"},
                      LookupCase{"SingleObjectUnit", true, -1, false, -1, false, "root", ""},
                      LookupCase{"RootWinsOverChild", true, 1, false, -1, false, "root", ""},
                      LookupCase{"FirstChildInOrder", false, 1, false, 0, false, "child1", "child0"},
                      LookupCase{"NothingFoundGivesTheObjectItself", false, -1, false, -1, false, "root", ""},
                      LookupCase{"GrandchildrenAreNotSearched", false, -1, true, -1, false, "root", ""},
                      LookupCase{"RagdollOnTheRootItselfIsNotAChild", true, -1, false, -1, true, "root", ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace bs

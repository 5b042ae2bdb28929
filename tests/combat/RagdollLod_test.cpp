// Ragdoll levels of detail on a real active ragdoll: a fighting unit with no enemy near rests
// (its muscles ride the animation unsolved); each event that must reach a full ragdoll wakes it,
// and the unit's state after each is the same as without levels of detail.
#include "combat/RagdollLod.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "combat/unit_fixture.h"
#include "platform/core/worker_pool.h"
#include "platform/physics/physics.h"
#include "platform/ragdoll/ragdoll_controller.h"

namespace bs {
namespace {

// The using declarations make these fixture members public, because the event lambdas and
// restingAlongALine take the test by reference and call them from outside the class.
class RagdollLodTest : public testing::UnitFixture {
 public:
  using UnitFixture::engine;
  using UnitFixture::fixedSteps;
  using UnitFixture::marker;
  using UnitFixture::spawn;
  void SetUp() override {
    UnitFixture::SetUp();
    // The stopping distance of 1.5 is the reach that the enemy distances in kEvents start from, so
    // the two must change together. The ragdoll is authored kinematic and has become active by the
    // end of SetUp.
    writeContent("Units/Fighter.json", R"({"children": [
      {"name": "Unit", "tag": "Knight", "components": [
         {"type": "Unit", "lives": 100, "damage": 10, "attackTag": "Enemy"},
         {"type": "NavMeshAgent", "stoppingDistance": 1.5}, {"type": "Animator", "controller": "Fighter Animator"},
         {"type": "CapsuleCollider", "isTrigger": true, "radius": 0.35, "height": 1.8, "center": [0, 0.9, 0]}],
       "children": [{"name": "Health", "children": [{"name": "Healthbar", "components": [{"type": "HealthBar"}]}]}]},
      {"name": "Ragdoll", "components": [
         {"type": "RagdollController", "target": "Unit", "mode": "kinematic", "skeleton": {"height": 1.8, "mass": 70}}]}]})");
    Object* ground = createObject("Ground");
    ground->transform().setPosition({0, -0.5f, 0});
    ground->addComponent<BoxCollider>().setSize({60, 1, 60});
    unit = &spawn("Fighter", {0, 0, 0});
    controller = unit->transform().root()->object().getComponentInChildren<RagdollController>();
    step(30);  // started, active, nobody near: at rest
  }
  Vec3 chestVelocity() const { return controller->muscles()[ragdoll::kChest].rigidbody->velocity(); }

  // Both point at objects of the world and own nothing. restingAlongALine resets the engine and
  // therefore works with units it spawns itself, not with these.
  Unit* unit = nullptr;
  RagdollController* controller = nullptr;
};

// One thing that can happen to a resting fighter, and the state expected two steps later. An event
// that places an enemy hands it back through the reference; the others leave it null.
struct LodEvent {
  const char* name;
  std::function<void(RagdollLodTest&, Object*& enemy)> happen;
  bool resting, dead, pinned;
};

// The enemy distances are built from the margins themselves: half a metre inside reach plus the
// wake margin, and one metre outside reach plus the rest margin. Changed margins therefore keep
// each case on its own side.
const LodEvent kEvents[] = {
    {"an enemy comes within reach and margin",
     [](RagdollLodTest& t, Object*& enemy) { enemy = t.marker("Enemy", {1.5f + RagdollLod::kWakeMargin - 0.5f, 0, 0}); },
     false, false, true},
    {"an enemy stays beyond reach and margin",
     [](RagdollLodTest& t, Object*& enemy) { enemy = t.marker("Enemy", {1.5f + RagdollLod::kRestMargin + 1, 0, 0}); },
     true, false, true},
    {"a pusher, bomb or arrow touches it (each pushes through a muscle's hit receiver)",
     [](RagdollLodTest& t, Object*&) {
       t.controller->muscles()[ragdoll::kChest].object->getComponent<MuscleHit>()->hit(1, {3000, 0, 0}, {0, 1.3f, 0});
     },
     false, false, true},
    {"it falls", [](RagdollLodTest& t, Object*&) { t.unit->Ozo_Puppet_FallDown(); }, false, false, false},
    {"it dies", [](RagdollLodTest& t, Object*&) { t.unit->Take_Damage(500); }, false, true, false},
};

class RagdollLodEvents : public RagdollLodTest, public ::testing::WithParamInterface<LodEvent> {};

TEST_P(RagdollLodEvents, EachEventLeavesTheUnitAsAFullRagdollWouldBe) {
  // Without this start the events expected to end in a full ragdoll would pass even if they woke
  // nothing.
  ASSERT_TRUE(controller->isResting()) << "no enemy near: the ragdoll rests";
  EXPECT_TRUE(controller->muscles()[0].rigidbody->isKinematic());
  EXPECT_EQ(controller->mode(), RagdollMode::active) << "resting is not the kinematic mode";
  Object* enemy = nullptr;
  GetParam().happen(*this, enemy);
  step(2);
  EXPECT_EQ(controller->isResting(), GetParam().resting);
  EXPECT_EQ(unit->dead, GetParam().dead);
  // Pinned means a pin weight of exactly 1. A fall and a death must both lower it, while a mere
  // push or a near enemy wakes the ragdoll and leaves it at full weight.
  EXPECT_EQ(controller->pinWeight() == 1, GetParam().pinned);
  EXPECT_EQ(controller->muscles()[0].rigidbody->isKinematic(), GetParam().resting);
}
INSTANTIATE_TEST_SUITE_P(Events, RagdollLodEvents, ::testing::ValuesIn(kEvents),
                         [](const ::testing::TestParamInfo<LodEvent>& info) { return "event" + std::to_string(info.index); });

TEST_F(RagdollLodTest, APushReachesARestingRagdollAsItReachesAFullOne) {
  Unit& other = spawn("Fighter", {20, 0, 0});
  step(30);
  auto* full = other.transform().root()->object().getComponentInChildren<RagdollController>();
  ASSERT_TRUE(controller->isResting() && full->isResting());
  // Woken by hand with no step in between, so this one is already full when the push comes while
  // the other is still at rest.
  full->wake();
  for (RagdollController* c : {controller, full}) {
    // Each ragdoll is struck at its own chest, because they stand 20 m apart. The push thus meets
    // both bodies at the same relative point and the velocities can be compared directly.
    const Vec3 at = c->muscles()[ragdoll::kChest].object->transform().position();
    c->muscles()[ragdoll::kChest].object->getComponent<MuscleHit>()->hit(1, {3000, 0, 0}, at);
  }
  EXPECT_FALSE(controller->isResting()) << "woken at once, before the push acts";
  step(2);
  const Vec3 pushed = chestVelocity();
  EXPECT_GT(pushed.x, 0.1f);
  EXPECT_NEAR(glm::distance(pushed, full->muscles()[ragdoll::kChest].rigidbody->velocity()), 0.0f, 0.01f);
}

TEST_F(RagdollLodTest, ItComesToRestOnceTheEnemyIsGoneAndTheBodyIsBackOnItsAnimation) {
  Object* enemy = marker("Enemy", {2, 0, 0});
  step(2);
  ASSERT_FALSE(controller->isResting());
  controller->muscles()[ragdoll::kChest].object->getComponent<MuscleHit>()->hit(1, {2000, 0, 0}, {0, 1.3f, 0});
  enemy->transform().setPosition({30, 0, 0});
  step(3);
  EXPECT_FALSE(controller->isResting()) << "struck lately: its muscle is still loose";
  // Time for the struck muscle to recover and the body to return to its animation. The enemy, by
  // now 30 m off, no longer keeps it awake, so only the loose body delayed the rest.
  step(240);
  EXPECT_TRUE(controller->isResting());
  EXPECT_LT(controller->rig()->poseError(), RagdollController::kRestPoseError);
}

// The side grids are scanned and the levels of detail decided at once on the workers, then
// changed one unit at a time: a line of fighters that an enemy walks along rests and wakes step
// for step alike on 1 and 4 threads.
std::vector<char> restingAlongALine(RagdollLodTest& t, int threads) {
  // The reset clears away the fixture's scene, so ground, game manager and fighters are made anew
  // and both runs start alike. The battle flag is set by hand on the new manager.
  t.engine().reset();
  t.engine().setting<WorkerPool>().setThreads(threads);
  Object* ground = createObject("Ground");
  ground->transform().setPosition({0, -0.5f, 0});
  ground->addComponent<BoxCollider>().setSize({200, 1, 20});
  createObject("GameManager")->addComponent<GameManager>().isBattleStart = true;
  std::vector<RagdollController*> line;
  // The fighters stand 4 m apart from x = -48 to x = 44. The enemy covers 300 x 0.4 = 120 m, from
  // -60 to 60, and so passes the whole line, 3 m to its side.
  for (int i = 0; i < 24; i++) {
    Unit& unit = t.spawn("Fighter", {4.0f * float(i) - 48, 0, 0});
    line.push_back(unit.transform().root()->object().getComponentInChildren<RagdollController>());
  }
  Object* enemy = t.marker("Enemy", {-60, 0, 3});
  std::vector<char> resting;
  for (int step = 0; step < 300; step++) {
    enemy->transform().translate({0.4f, 0, 0});  // 20 m/s: past a few fighters a second
    t.fixedSteps();
    // Appended step by step, 24 entries at a time and 7200 in all: entry i belongs to fighter i %
    // 24 in step i / 24, which locates a difference between two runs.
    for (const RagdollController* c : line) resting.push_back(c->isResting());
  }
  return resting;
}

TEST_F(RagdollLodTest, ALineRestsAndWakesTheSameOnOneAndFourThreads) {
  const std::vector<char> alone = restingAlongALine(*this, 1);
  // Two runs in which nothing changed would also be equal, so the comparison counts only if the
  // single-threaded run holds both waking and resting fighters.
  ASSERT_NE(std::count(alone.begin(), alone.end(), 0), 0) << "the enemy wakes some";
  ASSERT_NE(std::count(alone.begin(), alone.end(), 1), 0) << "the others rest";
  EXPECT_EQ(alone, restingAlongALine(*this, 4));
}

TEST_F(RagdollLodTest, SwitchedOffEveryRagdollIsSolved) {
  manager->setLevelsOfDetail(false);
  // Switching off must wake a resting ragdoll at once, with no step in between. The 30 steps that
  // follow are as many as SetUp needed to bring it to rest, and now it must stay awake.
  EXPECT_FALSE(controller->isResting());
  step(30);
  EXPECT_FALSE(controller->isResting());
}

}  // namespace
}  // namespace bs

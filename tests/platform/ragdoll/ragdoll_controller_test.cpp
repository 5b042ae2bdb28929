// The ragdoll as a component of a unit made from a short template: muscles follow the unit's
// bones, the hit receiver on each muscle, kill, and the muscles' life with their object.
#include "platform/ragdoll/ragdoll_controller.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/core/template.h"
#include "platform/core/worker_pool.h"
#include "platform/physics/physics.h"
#include "support/engine_fixture.h"

namespace bs {
namespace {

constexpr const char* kSoldier = R"({
  "name": "Soldier",
  "children": [
    {"name": "Unit"},
    {"name": "Ragdoll", "components": [
      {"type": "RagdollController", "target": "Unit", "skeleton": {"height": 1.8, "mass": 70},
       "stateSettings": {"fadeSeconds": 0.3}}
    ]}
  ]
})";

class RagdollControllerTest : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    Object* ground = createObject("Ground");
    ground->addComponent<MeshCollider>();
    writeContent("Soldier.json", kSoldier);
    soldier = instantiate(Resources::load<Template>("Soldier"), {0, 0, 0}, Quat(1, 0, 0, 0));
    controller = soldier->getComponentInChildren<RagdollController>();
    ASSERT_NE(controller, nullptr);
  }

  float headHeight() const { return controller->headPosition().y; }
  void seconds(double s) { engine().advance(s); }
  // Seconds until `done` holds, or -1 when it does not within `limit`.
  template <class F>
  double secondsUntil(double limit, F done) {
    for (double t = 0; t < limit; t += 0.1) {
      seconds(0.1);
      if (done()) return t;
    }
    return -1;
  }

  Object* soldier = nullptr;
  RagdollController* controller = nullptr;
};

TEST_F(RagdollControllerTest, BuildsBonesAndMusclesFromTheSkeletonField) {
  Transform* unit = soldier->transform().find("Unit");
  ASSERT_NE(unit, nullptr);
  ASSERT_NE(unit->find("Pelvis/Chest/Head"), nullptr) << "bones nest under the target";
  ASSERT_NE(unit->find("Pelvis/Thigh.L/Shin.L"), nullptr);
  const auto& muscles = controller->muscles();
  ASSERT_EQ(muscles.size(), size_t(ragdoll::kHumanoidBoneCount));
  EXPECT_EQ(muscles[0].object->name(), "Pelvis");
  for (const auto& m : muscles) {
    EXPECT_EQ(m.object->layer(), physics::kRagdollLayer) << m.object->name();
    EXPECT_NE(m.object->getComponent<MuscleHit>(), nullptr);
    EXPECT_EQ(m.collider->attachedRigidbody(), m.rigidbody.get());
    EXPECT_TRUE(m.rigidbody->bodyId());
  }
  EXPECT_NEAR(controller->defaultStateSettings().fadeSeconds, 0.3f, 1e-6f);
}

TEST_F(RagdollControllerTest, MusclesFollowTheBonesAndTheirObjectsFollowTheBodies) {
  seconds(1);
  EXPECT_GT(headHeight(), 1.4f);
  Object& unit = soldier->transform().find("Unit")->object();
  for (int i = 0; i < 150; ++i) {  // 1.5 m along +x in 3 s, a walk
    unit.transform().translate({0.01f, 0, 0});
    seconds(0.02);
  }
  seconds(1);
  const Object& pelvis = *controller->muscles()[0].object;
  EXPECT_NEAR(pelvis.transform().position().x, 1.5f, 0.15f);
  EXPECT_GT(headHeight(), 1.4f);
  EXPECT_NEAR(pelvis.transform().position().x, controller->rig()->musclePose(0).position.x, 1e-4f);
}

TEST_F(RagdollControllerTest, FallsAtPinZeroAndStandsAgainAtOne) {
  seconds(1);
  controller->setPinWeight(0);
  EXPECT_GE(secondsUntil(2, [&] { return headHeight() < 0.5f; }), 0) << "head at " << headHeight();
  seconds(0.5);
  controller->setPinWeight(1);
  EXPECT_GE(secondsUntil(8, [&] { return headHeight() > 1.4f; }), 0) << "head at " << headHeight();
}

TEST_F(RagdollControllerTest, HitThroughTheReceiverPushesTheStruckMuscleTheWayOfTheForce) {
  seconds(1);
  // What a weapon does: find a muscle collider near the point, then its body's receiver.
  const Vec3 chest = controller->muscles()[ragdoll::kChest].object->transform().position();
  MuscleHit* receiver = nullptr;
  for (Collider* c : Physics::overlapSphere(chest, 0.05f, physics::layerBit(physics::kRagdollLayer))) {
    if (Rigidbody* rb = c->attachedRigidbody()) receiver = rb->object().getComponent<MuscleHit>();
    if (receiver) break;
  }
  ASSERT_NE(receiver, nullptr);
  EXPECT_EQ(receiver->muscleIndex(), int(ragdoll::kChest));
  receiver->hit(10, {0, 0, 20000}, chest);  // the hardest shove a weapon gives
  seconds(0.2);
  const Vec3 moved = controller->muscles()[ragdoll::kChest].object->transform().position() - chest;
  EXPECT_GT(moved.z, 0.05f);
  EXPECT_LT(std::abs(moved.x), moved.z);
}

TEST_F(RagdollControllerTest, KinematicModeSitsTheMusclesOnTheBonesUntilActiveAgain) {
  controller->setMode(RagdollMode::kinematic);
  Object& unit = soldier->transform().find("Unit")->object();
  unit.transform().setPosition({3, 0, 0});
  seconds(0.5);
  const auto& pelvis = controller->muscles()[0];
  EXPECT_TRUE(pelvis.rigidbody->isKinematic());
  const Vec3 bone = pelvis.bone->transform().position();
  EXPECT_NEAR(glm::distance(controller->rig()->bonePose(0).position, bone), 0.0f, 1e-3f);
  controller->setMode(RagdollMode::active);
  EXPECT_FALSE(pelvis.rigidbody->isKinematic());
  seconds(2);
  EXPECT_GT(headHeight(), 1.4f);
}

TEST_F(RagdollControllerTest, KilledStaysDownAndKeepsItsMuscles) {
  seconds(1);
  controller->kill();
  controller->setPinWeight(1);
  controller->setMode(RagdollMode::kinematic);
  seconds(4);
  EXPECT_TRUE(controller->isDead());
  EXPECT_EQ(controller->pinWeight(), 0.0f);
  EXPECT_LT(headHeight(), 0.5f);
  // The dead cost what they must only: on the dead-body layer, then, once settled, out of the
  // world altogether, lying where they came to rest.
  const Vec3 head = controller->headPosition();
  EXPECT_EQ(Physics::overlapSphere(head, 0.3f, physics::layerBit(physics::kDeadBodyLayer)).empty(), controller->rig()->isFrozen());
  EXPECT_TRUE(Physics::overlapSphere(head, 0.3f, physics::layerBit(physics::kRagdollLayer)).empty());
  seconds(ragdoll::Ragdoll::kMaxSettleSeconds);
  EXPECT_TRUE(controller->rig()->isFrozen());
  EXPECT_TRUE(Physics::overlapSphere(head, 0.3f, physics::layerBit(physics::kDeadBodyLayer)).empty());
  seconds(1);
  EXPECT_NEAR(glm::distance(controller->headPosition(), head), 0.0f, 0.05f);
}

TEST_F(RagdollControllerTest, DeactivatingOrDestroyingTakesTheMusclesOutOfTheWorld) {
  seconds(0.5);
  const int withSoldier = engine().system<Physics>().world().colliderCount();
  Object* ragdollObject = &controller->object();
  ragdollObject->setActive(false);
  EXPECT_EQ(engine().system<Physics>().world().colliderCount(), withSoldier - ragdoll::kHumanoidBoneCount);
  EXPECT_TRUE(Physics::overlapSphere({0, 1, 0}, 1.0f, physics::layerBit(physics::kRagdollLayer)).empty());
  ragdollObject->setActive(true);
  EXPECT_EQ(engine().system<Physics>().world().colliderCount(), withSoldier);
  seconds(1);
  EXPECT_GT(headHeight(), 1.4f);
  destroy(soldier);
  seconds(0.1);
  EXPECT_EQ(engine().system<Physics>().world().colliderCount(), withSoldier - ragdoll::kHumanoidBoneCount);
}

uint32_t bitsOf(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

struct SquadEnd {
  std::vector<uint32_t> bits;  // every muscle object's pose and every rig's targets
  std::vector<bool> frozen;
  bool operator==(const SquadEnd&) const = default;
};

// Six soldiers a metre apart walking at three paces, one riding its animation kinematically, one
// struck, one killed at once (it settles and is frozen), for as long as a dead body may take to
// settle.
SquadEnd squadOnThreads(Engine& engine, int threads) {
  engine.reset();
  engine.setting<WorkerPool>().setThreads(threads);
  createObject("Ground")->addComponent<MeshCollider>();
  std::vector<RagdollController*> squad;
  for (int i = 0; i < 6; ++i) {
    Object* soldier = instantiate(Resources::load<Template>("Soldier"), {float(i), 0, 0}, Quat(1, 0, 0, 0));
    squad.push_back(soldier->getComponentInChildren<RagdollController>());
  }
  squad[1]->setMode(RagdollMode::kinematic);
  squad[2]->kill();
  const int steps = int((ragdoll::Ragdoll::kMaxSettleSeconds + 0.5f) / physics::kFixedStep);
  for (int step = 0; step < steps; ++step) {
    for (size_t i = 0; i < squad.size(); ++i)
      squad[i]->target()->transform().translate({0, 0, 0.004f * float(i % 3)});
    if (step == 50) squad[3]->hitMuscle(ragdoll::kChest, 10, {12000, 0, 0}, squad[3]->headPosition());
    engine.advance(physics::kFixedStep);
  }
  SquadEnd end;
  for (const RagdollController* c : squad) {
    for (const auto& m : c->muscles()) {
      const Vec3 p = m.object->transform().position();
      const Quat q = m.object->transform().rotation();
      for (float f : {p.x, p.y, p.z, q.x, q.y, q.z, q.w}) end.bits.push_back(bitsOf(f));
    }
    for (const physics::Pose& target : c->rig()->targets())
      for (float f : {target.position.x, target.position.y, target.position.z, target.rotation.w}) end.bits.push_back(bitsOf(f));
    end.frozen.push_back(c->rig()->isFrozen());
  }
  return end;
}

// The controllers take their targets at once on the workers and the settled are frozen one at a
// time after them: the squad ends in the same bits on 1 and 4 threads.
TEST_F(RagdollControllerTest, SquadStepsTheSameOnOneAndFourThreads) {
  const SquadEnd alone = squadOnThreads(engine(), 1);
  EXPECT_EQ(alone.frozen, (std::vector<bool>{false, false, true, false, false, false}));
  EXPECT_TRUE(alone == squadOnThreads(engine(), 4));
}

}  // namespace
}  // namespace bs

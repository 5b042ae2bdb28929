#include "platform/ragdoll/ragdoll.h"

#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "platform/core/log.h"
#include "platform/core/worker_pool.h"
#include "platform/physics/detail/bullet_convert.h"
#include "platform/ragdoll/detail/joint_angles.h"
#include "platform/ragdoll/humanoid.h"

namespace bs::ragdoll {
namespace {

using physics::PhysicsWorld;

constexpr int kStepsPerSecond = 50;

physics::ColliderId addGround(PhysicsWorld& world) {
  // A flat field of 4 m squares: Bullet's contacts lose precision on triangles much larger than
  // the bodies resting on them.
  auto mesh = std::make_shared<physics::TriangleMesh>();
  constexpr int kCells = 40;
  constexpr float kCell = 4.0f;
  for (int z = 0; z <= kCells; ++z)
    for (int x = 0; x <= kCells; ++x) mesh->vertices.push_back({(x - kCells / 2) * kCell, 0, (z - kCells / 2) * kCell});
  for (int z = 0; z < kCells; ++z)
    for (int x = 0; x < kCells; ++x) {
      const uint32_t a = z * (kCells + 1) + x, b = a + 1, c = a + kCells + 1, d = c + 1;
      mesh->indices.insert(mesh->indices.end(), {a, c, b, b, c, d});
    }
  physics::ColliderDesc desc;
  desc.shape = physics::Shape::triangleMesh(mesh);
  desc.friction = 0.8f;
  return world.createCollider(desc);
}

// The rig's own reading of a child bone in its parent, in the degrees of JointLimits.
Vec3 jointDegrees(const Pose& parent, const Pose& child) {
  const Quat relative = glm::conjugate(parent.rotation) * child.rotation;
  return -physics::detail::toGlm(detail::constraintAngles(btMatrix3x3(physics::detail::toBt(relative)))) *
         kRadToDeg;
}

class RagdollTest : public ::testing::Test {
 protected:
  PhysicsWorld world;
  RigDesc rig = buildHumanoid();
  Pose placement;
  std::unique_ptr<Ragdoll> ragdoll;

  void SetUp() override {
    addGround(world);
    ragdoll = std::make_unique<Ragdoll>(world, rig, placement);
  }

  float headHeight() const { return ragdoll->musclePose(kHead).position.y; }

  void stepStanding(int steps) {
    for (int i = 0; i < steps; ++i) {
      ragdoll->setTargets(standingPose(rig, placement));
      world.step();
    }
  }

  // Steps until `done` holds or `seconds` pass; returns the seconds it took, or -1.
  template <typename Done>
  float secondsUntil(float seconds, Done done) {
    for (int i = 1; i <= seconds * kStepsPerSecond; ++i) {
      stepStanding(1);
      if (done()) return float(i) / kStepsPerSecond;
    }
    return -1;
  }
};

TEST(ConstraintAngles, MatchWhatTheJointReports) {
  btSphereShape shape(0.1f);
  btRigidBody a(1, nullptr, &shape), b(1, nullptr, &shape);
  btGeneric6DofSpring2Constraint joint(a, b, btTransform::getIdentity(), btTransform::getIdentity(), RO_XYZ);
  std::mt19937 random(7);
  std::uniform_real_distribution<float> angle(-1.2f, 1.2f);
  for (int i = 0; i < 50; ++i) {
    btQuaternion q;
    q.setEulerZYX(angle(random), angle(random), angle(random));
    b.setWorldTransform(btTransform(q));
    joint.calculateTransforms();
    const btVector3 ours = detail::constraintAngles(btMatrix3x3(q));
    for (int axis = 0; axis < 3; ++axis) EXPECT_NEAR(ours[axis], joint.getAngle(axis), 1e-4f) << i;
  }
}

TEST(HumanoidBuilder, MakesElevenMusclesWithThePelvisFirst) {
  const RigDesc rig = buildHumanoid({.height = 2.0f, .mass = 90.0f});
  ASSERT_EQ(rig.muscles.size(), size_t(kHumanoidBoneCount));
  EXPECT_EQ(rig.muscles[0].name, "Pelvis");
  EXPECT_LT(rig.muscles[0].parent, 0);
  float mass = 0;
  for (const MuscleDesc& m : rig.muscles) mass += m.mass;
  EXPECT_NEAR(mass, 90.0f, 1e-3f);
  const Pose head = rig.muscles[kHead].bind;
  EXPECT_NEAR(head.position.y + rig.muscles[kHead].shape.position.y + rig.muscles[kHead].length / 2, 2.0f, 0.05f);
}

TEST_F(RagdollTest, AtFullPinItStandsForTenSeconds) {
  float lowest = 10;
  for (int i = 0; i < 10 * kStepsPerSecond; ++i) {
    stepStanding(1);
    lowest = std::min(lowest, headHeight());
  }
  EXPECT_GT(lowest, 1.4f);
}

// The figure the solver benchmark reads: millimetres while the joints hold, the distance a
// torn-off forearm was moved once it is.
TEST_F(RagdollTest, JointSeparationIsSmallWhileJointsHoldAndTheGapWhenOneIsTorn) {
  stepStanding(kStepsPerSecond);
  EXPECT_LT(ragdoll->jointSeparation(), 0.01f);
  const physics::ColliderId forearm = ragdoll->muscleCollider(kForearmR);
  Pose moved = world.pose(forearm);
  moved.position += Vec3(0.3f, 0, 0);
  world.setPose(forearm, moved);
  EXPECT_NEAR(ragdoll->jointSeparation(), 0.3f, 0.02f);
}

TEST_F(RagdollTest, JointsTakeTheAnimatedAngles) {
  std::array<Vec3, kHumanoidBoneCount> angles{};
  angles[kForearmL] = {-70, 0, 0};
  angles[kUpperArmR] = {-40, 0, 30};
  angles[kThighL] = {-30, 0, 0};
  angles[kShinL] = {50, 0, 0};
  angles[kHead] = {0, 35, 0};
  const std::vector<Pose> pose = poseBones(rig, placement, angles);
  for (int i = 0; i < 3 * kStepsPerSecond; ++i) {
    ragdoll->setTargets(pose);
    world.step();
  }
  for (int bone : {kForearmL, kUpperArmR, kThighL, kShinL, kHead}) {
    const int parent = rig.muscles[bone].parent;
    const Vec3 actual = jointDegrees(ragdoll->bonePose(parent), ragdoll->bonePose(bone));
    for (int axis = 0; axis < 3; ++axis) EXPECT_NEAR(actual[axis], angles[bone][axis], 6.0f) << rig.muscles[bone].name;
  }
}

TEST_F(RagdollTest, AtZeroPinItFallsAndBackAtFullPinItStandsUp) {
  stepStanding(kStepsPerSecond);
  ragdoll->setPinWeight(0);
  EXPECT_GT(secondsUntil(2, [&] { return headHeight() < 0.5f; }), 0) << "head at " << headHeight();
  stepStanding(kStepsPerSecond);
  ragdoll->setPinWeight(1);
  EXPECT_GT(secondsUntil(8, [&] { return headHeight() > 1.4f; }), 0) << "head at " << headHeight();
}

TEST_F(RagdollTest, KilledRagdollStaysDownWhateverItIsToldAfterwards) {
  stepStanding(kStepsPerSecond);
  ragdoll->kill();
  ragdoll->setPinWeight(1);  // a stand-up routine still pending at death
  ragdoll->setMode(RagdollMode::kinematic);
  stepStanding(3 * kStepsPerSecond);
  EXPECT_TRUE(ragdoll->isDead());
  EXPECT_EQ(ragdoll->pinWeight(), 0.0f);
  float highest = 0;
  for (int i = 0; i < 10 * kStepsPerSecond; ++i) {
    stepStanding(1);
    highest = std::max(highest, headHeight());
  }
  EXPECT_LT(highest, 0.5f);
}

struct HitCase {
  const char* name;
  int muscle;
  Vec3 force;  // N over one step
};

class RagdollHits : public RagdollTest, public ::testing::WithParamInterface<HitCase> {};

TEST_P(RagdollHits, StruckMuscleMovesTheWayOfTheForceAndRecovers) {
  const HitCase& c = GetParam();
  stepStanding(kStepsPerSecond);
  const Vec3 before = ragdoll->musclePose(c.muscle).position;
  ragdoll->hit(c.muscle, 10, c.force, before);
  EXPECT_EQ(ragdoll->musclePin(c.muscle), 0.0f);
  stepStanding(5);
  const Vec3 moved = ragdoll->musclePose(c.muscle).position - before;
  const Vec3 way = glm::normalize(c.force);
  EXPECT_GT(glm::dot(moved, way), 0.05f);
  EXPECT_GT(glm::dot(moved, way), 0.7f * glm::length(moved)) << "moved " << moved.x << " " << moved.y << " " << moved.z;
  stepStanding(2 * kStepsPerSecond);
  EXPECT_EQ(ragdoll->musclePin(c.muscle), 1.0f);
}

INSTANTIATE_TEST_SUITE_P(Hits, RagdollHits,
                         ::testing::Values(HitCase{"chestBackward", kChest, {0, 0, -2500}},
                                           HitCase{"headSideways", kHead, {800, 0, 0}},
                                           HitCase{"forearmForward", kForearmR, {0, 0, 400}},
                                           HitCase{"shinOutward", kShinL, {-1000, 0, 0}}),
                         [](const auto& info) { return std::string(info.param.name); });

// A hard enough hit that loosens fully throws the whole body, wherever it lands: the body leaves
// the ground, flies clear of where it stood while every pin lets go, and its joints hold. Softer
// hits, or hits that loosen only partly, leave it on its feet.
struct ThrowCase {
  const char* name;
  int muscle;
  Vec3 force;  // N over one step; the humanoid weighs 70 kg
  float unpin;
  bool dead;
  bool thrown;
  float minTravel;  // m across the ground the pelvis reaches within a second
  float maxTravel;
};

class RagdollThrows : public RagdollTest, public ::testing::WithParamInterface<ThrowCase> {};

TEST_P(RagdollThrows, AHardLooseningHitThrowsTheWholeBodyWithItsJointsHolding) {
  const ThrowCase& c = GetParam();
  stepStanding(kStepsPerSecond);
  if (c.dead) ragdoll->kill();
  const Vec3 start = ragdoll->musclePose(kPelvis).position;
  ragdoll->hit(c.muscle, c.unpin, c.force, ragdoll->musclePose(c.muscle).position);
  EXPECT_EQ(ragdoll->knockedDown(), c.thrown);
  float travel = 0, rise = 0, jointError = 0, along = 0;
  bool downWhileFlying = true;
  for (int i = 0; i < kStepsPerSecond; ++i) {
    stepStanding(1);
    const Vec3 p = ragdoll->musclePose(kPelvis).position;
    ASSERT_TRUE(std::isfinite(p.x + p.y + p.z)) << "step " << i;
    travel = std::max(travel, glm::length(Vec3(p.x - start.x, 0, p.z - start.z)));
    along = std::max(along, glm::dot(p - start, glm::normalize(Vec3(c.force.x, 0, c.force.z))));
    rise = std::max(rise, p.y - start.y);
    jointError = std::max(jointError, ragdoll->jointSeparation());
    if (i < kStepsPerSecond / 2) downWhileFlying = downWhileFlying && ragdoll->knockedDown() == c.thrown;
  }
  EXPECT_GE(travel, c.minTravel);
  EXPECT_LE(travel, c.maxTravel);
  EXPECT_GT(along, 0.8f * travel) << "thrown the way of the force";
  if (c.thrown) {
    EXPECT_GT(rise, 0.1f) << "a throw leaves the ground rather than sliding over it";
  }
  EXPECT_TRUE(downWhileFlying) << "every pin stays let go while the body flies";
  EXPECT_LT(jointError, 0.1f) << "a joint came apart";
  EXPECT_EQ(ragdoll->recoveries(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Hits, RagdollThrows,
    ::testing::Values(ThrowCase{"hardBlowOnTheChest", kChest, {0, 0, -16000}, 10, false, true, 1.2f, 6},
                      // Struck on a hand, the whole body goes, not the arm alone out of its joint.
                      ThrowCase{"hardBlowOnAHand", kForearmR, {16000, 0, 0}, 10, false, true, 1.2f, 6},
                      ThrowCase{"blastUnderTheBodyFromBelow", kPelvis, {3000, 15000, 0}, 10, false, true, 0.3f, 6},
                      ThrowCase{"deadBodyIsThrownToo", kChest, {0, 0, 16000}, 10, true, true, 1.2f, 6},
                      ThrowCase{"softShoveStaggersOnly", kChest, {0, 0, -2500}, 10, false, false, 0, 0.5f},
                      ThrowCase{"partLooseningHitKeepsItOnItsFeet", kChest, {0, 0, -16000}, 0.5f, false, false, 0, 1.0f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RagdollTest, KinematicMusclesSitOnTheAnimationAndPushOthers) {
  ragdoll->setMode(RagdollMode::kinematic);
  physics::ColliderDesc ballDesc;
  ballDesc.shape = physics::Shape::sphere(0.2f);
  ballDesc.pose.position = {0, 1.2f, 0.6f};
  const physics::BodyId ball = world.attachBody(world.createCollider(ballDesc), physics::BodyDesc{.mass = 1, .useGravity = false});
  for (int i = 1; i <= kStepsPerSecond; ++i) {
    placement.position.z = 0.01f * i;  // walks into the ball at 0.5 m/s
    stepStanding(1);
  }
  const Pose chest = ragdoll->musclePose(kChest);
  const Pose target = standingPose(rig, placement)[kChest];
  EXPECT_NEAR(glm::distance(chest.position, target.position + target.rotation * rig.muscles[kChest].shape.position), 0, 1e-3f);
  EXPECT_GT(world.velocity(ball).z, 0.2f);
}

TEST_F(RagdollTest, MuscleCollidersAreOnTheRagdollLayerAndKnowTheirIndex) {
  for (int i = 0; i < ragdoll->muscleCount(); ++i) {
    EXPECT_EQ(world.layer(ragdoll->muscleCollider(i)), physics::kRagdollLayer);
    EXPECT_EQ(ragdoll->muscleIndexOf(ragdoll->muscleCollider(i)), i);
  }
  const auto nearHead = world.overlapSphere(ragdoll->musclePose(kHead).position, 0.05f);
  ASSERT_EQ(nearHead.size(), 1u);
  EXPECT_EQ(ragdoll->muscleIndexOf(nearHead[0]), int(kHead));
}

// ---- many ragdolls --------------------------------------------------------------------------

struct Crowd {
  PhysicsWorld world;
  RigDesc rig = buildHumanoid();
  std::vector<Pose> placements;
  std::vector<std::unique_ptr<Ragdoll>> ragdolls;
  std::mt19937 random;

  Crowd(int count, uint32_t seed, WorkerPool* workers = nullptr)
      : world(physics::WorldSettings{.workers = workers}), random(seed) {
    physics::ColliderDesc ground;
    ground.shape = physics::Shape::box({100, 1, 100});
    ground.pose.position.y = -1;
    ground.friction = 0.8f;
    world.createCollider(ground);
    const int side = int(std::ceil(std::sqrt(float(count))));
    for (int i = 0; i < count; ++i) {
      Pose p;
      p.position = {(i % side) * 1.0f - side * 0.5f, 0, (i / side) * 1.0f - side * 0.5f};
      p.rotation = eulerToQuat({0, float(i * 37 % 360), 0});
      placements.push_back(p);
      ragdolls.push_back(std::make_unique<Ragdoll>(world, rig, p));
    }
  }

  // One step with, on average, one hit per ragdoll every two seconds, some of them knock-downs.
  void step() {
    std::uniform_real_distribution<float> unit(0, 1);
    for (size_t i = 0; i < ragdolls.size(); ++i) {
      Ragdoll& r = *ragdolls[i];
      r.setTargets(standingPose(rig, placements[i]));
      if (unit(random) < 0.01f) {
        const int muscle = int(unit(random) * r.muscleCount()) % r.muscleCount();
        const Vec3 way = glm::normalize(Vec3(unit(random) - 0.5f, unit(random) * 0.5f, unit(random) - 0.5f));
        const float strength = 500 + unit(random) * 6500;  // 10 to 140 N·s over the step
        r.hit(muscle, 10, way * strength, r.musclePose(muscle).position);
        if (unit(random) < 0.2f) r.setPinWeight(0);
      } else if (r.pinWeight() < 1 && unit(random) < 0.01f) {
        r.setPinWeight(1);
      }
      if (unit(random) < 0.0005f) r.kill();
    }
    world.step();
  }
};

TEST(RagdollCrowd, SameSeedSameMotion) {
  Crowd a(6, 3), b(6, 3);
  for (int i = 0; i < 200; ++i) {
    a.step();
    b.step();
  }
  for (size_t r = 0; r < a.ragdolls.size(); ++r)
    for (int m = 0; m < a.ragdolls[r]->muscleCount(); ++m) {
      const Vec3 pa = a.ragdolls[r]->musclePose(m).position, pb = b.ragdolls[r]->musclePose(m).position;
      ASSERT_EQ(pa.x, pb.x);
      ASSERT_EQ(pa.y, pb.y);
      ASSERT_EQ(pa.z, pb.z);
    }
}

uint32_t bitsOf(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

// Every muscle's pose and motion, bit for bit.
std::vector<uint32_t> motionBits(const Crowd& crowd) {
  std::vector<uint32_t> out;
  for (const auto& ragdoll : crowd.ragdolls)
    for (int m = 0; m < ragdoll->muscleCount(); ++m) {
      const Pose pose = ragdoll->musclePose(m);
      const Vec3 v = crowd.world.velocity(ragdoll->muscleBody(m));
      const Vec3 w = crowd.world.angularVelocity(ragdoll->muscleBody(m));
      for (float f : {pose.position.x, pose.position.y, pose.position.z, pose.rotation.x, pose.rotation.y,
                      pose.rotation.z, pose.rotation.w, v.x, v.y, v.z, w.x, w.y, w.z})
        out.push_back(bitsOf(f));
    }
  return out;
}

// The rigs' drives and guards run at once on the world's workers: a crowd packed close enough to
// shove each other, hit, thrown and killed alike, with some riding their animation kinematically,
// moves to the same bits as on the stepping thread alone.
TEST(RagdollCrowd, SameMotionOnOneAndFourThreads) {
  WorkerPool four(4);
  Crowd alone(24, 5), spread(24, 5, &four);
  for (Crowd* crowd : {&alone, &spread})
    for (int r : {1, 7, 13}) crowd->ragdolls[static_cast<size_t>(r)]->setMode(RagdollMode::kinematic);
  for (int i = 0; i < 150; ++i) {
    alone.step();
    spread.step();
    ASSERT_EQ(motionBits(alone), motionBits(spread)) << "step " << i;
  }
}

// A recovery is told to the log once per ragdoll, from the stepping thread after the step.
TEST(RagdollCrowd, RecoveriesOnTheWorkersAreLoggedOncePerRagdoll) {
  WorkerPool four(4);
  Crowd crowd(8, 1, &four);
  Log::setQuiet(true);
  int errors = 0;
  const int listener = Log::addListener([&](LogLevel level, std::string_view) { errors += level == LogLevel::error; });
  for (size_t r : {2u, 5u})
    crowd.world.bulletBody(crowd.ragdolls[r]->muscleBody(kChest))->setLinearVelocity(btVector3(NAN, 0, 0));
  crowd.step();
  Log::removeListener(listener);
  EXPECT_EQ(errors, 2);
  for (size_t r = 0; r < crowd.ragdolls.size(); ++r) {
    EXPECT_EQ(crowd.ragdolls[r]->recoveries(), r == 2 || r == 5 ? 1 : 0) << "ragdoll " << r;
    EXPECT_TRUE(std::isfinite(crowd.ragdolls[r]->musclePose(kChest).position.x)) << "ragdoll " << r;
  }
}

// Sixty simulated seconds of a hundred ragdolls, packed a metre apart, under random hits and
// knock-downs, some dying and piling up. The sanitizer build runs a quarter of it to stay affordable.
TEST(RagdollCrowd, SoakStaysFiniteAboveGroundAndNearby) {
#if defined(__SANITIZE_ADDRESS__)
  const int seconds = 15;
#else
  const int seconds = 60;
#endif
  Crowd crowd(100, 11);
  float lowest = 10, farthest = 0;
  for (int s = 0; s < seconds * kStepsPerSecond; ++s) {
    crowd.step();
    for (size_t r = 0; r < crowd.ragdolls.size(); ++r) {
      const Ragdoll& ragdoll = *crowd.ragdolls[r];
      for (int m = 0; m < ragdoll.muscleCount(); ++m) {
        const Vec3 p = ragdoll.musclePose(m).position;
        ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << "ragdoll " << r << " step " << s;
        // Piled bodies press into the ground a little; a centre half a limb deep has gone through.
        lowest = std::min(lowest, p.y + 0.5f * ragdoll.muscleDesc(m).radius);
        farthest = std::max(farthest, glm::distance(Vec3(p.x, 0, p.z), crowd.placements[r].position));
      }
      ASSERT_EQ(ragdoll.recoveries(), 0);
    }
  }
  EXPECT_GT(lowest, 0.0f);
  EXPECT_LT(farthest, 25.0f);
}

}  // namespace
}  // namespace bs::ragdoll

#include "platform/physics/detail/island_world.h"

#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <memory>
#include <random>
#include <vector>

#include "platform/core/worker_pool.h"

namespace bs::physics::detail {
namespace {

// One scene in a Bullet world of the given kind: a static floor, chains of boxes joined by
// ball joints (each chain an island of its own, some falling onto others so that islands merge),
// one chain hung from a static post (a joint whose first body has no island), one with a joint
// switched off, a few loose boxes, and three kinematic slabs sliding along, each with two chains
// falling onto it (kinematic bodies join no island: two islands meet one, as where a battle's
// fighters lean on a resting ragdoll's muscles). Fast darts, some first in the world's order and
// some last, are thrown again and again through the chains at the floor: they move past their
// continuous-collision threshold, so their motion is swept and clamped at what they would pass
// through, moving boxes met before or after them in the world's order among it. Darts never meet
// each other (a pair filter says so), and one of them is a compound, which is never swept.
template <typename WorldKind, typename Broadphase = btDbvtBroadphase>
struct Scene {
  btDefaultCollisionConfiguration configuration;
  btCollisionDispatcher dispatcher{&configuration};
  Broadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  WorldKind world{&dispatcher, &broadphase, &solver, &configuration};
  btBoxShape box{btVector3(0.2f, 0.2f, 0.2f)};
  btBoxShape floorShape{btVector3(50, 1, 50)};
  btBoxShape slabShape{btVector3(0.6f, 0.1f, 0.6f)};
  std::vector<std::unique_ptr<btRigidBody>> bodies;
  std::vector<btRigidBody*> slabs;
  std::vector<std::unique_ptr<btTypedConstraint>> joints;
  btBoxShape dartShape{btVector3(0.03f, 0.03f, 0.08f)};
  btCompoundShape compoundDart;
  std::vector<btRigidBody*> darts;
  int steps = 0;

  // Darts pass through darts: their pairs are turned down, as a battle's layers turn some down.
  struct NoDartPairs : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override {
      if ((a->m_collisionFilterGroup & kDartGroup) && (b->m_collisionFilterGroup & kDartGroup)) return false;
      return (a->m_collisionFilterGroup & b->m_collisionFilterMask) && (b->m_collisionFilterGroup & a->m_collisionFilterMask);
    }
  } noDartPairs;
  static constexpr int kDartGroup = 64;
  static constexpr int kDarts = 8;
  static constexpr int kThrowEvery = 12;  // steps

  explicit Scene(int batchSize) {
    world.getSolverInfo().m_minimumSolverBatchSize = batchSize;
    world.getPairCache()->setOverlapFilterCallback(&noDartPairs);
    compoundDart.addChildShape(btTransform::getIdentity(), &dartShape);
    for (int d = 0; d < kDarts / 2; d++) addDart(d == 0 ? static_cast<btCollisionShape&>(compoundDart) : dartShape);
    add(0, btVector3(0, -1, 0), floorShape);
    btRigidBody* post = add(0, btVector3(-6, 4, 0), box);
    for (int chain = 0; chain < 12; chain++) {
      // Every third chain starts above its neighbour and falls onto it.
      addChain(btVector3(float(chain % 6) * 0.9f, 0.6f + float(chain / 6) * 1.5f, float(chain % 3) * 0.3f), 4);
      if (chain == 5) joints.back()->setEnabled(false);
    }
    btRigidBody* hanging = add(1, btVector3(-6, 3.5f, 0.3f), box);
    join(*post, *hanging, btVector3(0, -0.25f, 0), btVector3(0, 0.25f, -0.3f));
    for (int i = 0; i < 5; i++) add(1, btVector3(3.0f + float(i) * 0.7f, 0.2f, -2), box);
    for (int s = 0; s < 3; s++) {
      const float x = 8.0f + 2.0f * float(s);
      btRigidBody* slab = add(0, btVector3(x, 0.3f, 0), slabShape);
      slab->setCollisionFlags((slab->getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT) |
                              btCollisionObject::CF_KINEMATIC_OBJECT);
      slab->setActivationState(DISABLE_DEACTIVATION);
      slabs.push_back(slab);
      for (const float side : {-0.35f, 0.35f}) addChain(btVector3(x + side, 1.0f + side, -0.4f), 2);
    }
    for (int d = kDarts / 2; d < kDarts; d++) addDart(dartShape);
  }
  void addDart(btCollisionShape& shape) {
    btRigidBody* dart = add(0.05f, btVector3(0, 20 + 2.0f * float(darts.size()), 0), shape);
    dart->setCcdMotionThreshold(0.03f);
    dart->setCcdSweptSphereRadius(0.025f);
    world.removeRigidBody(dart);
    world.addRigidBody(dart, kDartGroup, btBroadphaseProxy::AllFilter);
    darts.push_back(dart);
  }
  // Each dart from above the chains, down and across at 25 m/s: half a metre a step.
  void throwDarts() {
    for (size_t d = 0; d < darts.size(); d++) {
      btRigidBody& dart = *darts[d];
      const float x = float(d % 6) * 0.9f - 0.3f + 0.05f * float(steps / kThrowEvery % 5);
      dart.setWorldTransform(btTransform(btQuaternion(btVector3(1, 0, 0), 1.2f), btVector3(x, 4.5f, float(d % 3) - 1)));
      dart.setLinearVelocity(btVector3(0.5f, -24, 6 - 4 * float(d % 3)));
      dart.setAngularVelocity(btVector3(0, 0, 0));
      dart.activate(true);
    }
  }
  // Slides the slabs along a little, as a resting ragdoll rides its animation, then steps.
  void step() {
    if (steps++ % kThrowEvery == 0) throwDarts();
    for (btRigidBody* slab : slabs) {
      btTransform at = slab->getWorldTransform();
      at.setOrigin(at.getOrigin() + btVector3(0.004f, 0, 0.002f));
      slab->setWorldTransform(at);
    }
    world.stepSimulation(0.02f, 1, 0.02f);
  }
  ~Scene() {
    for (auto& j : joints) world.removeConstraint(j.get());
    for (auto& b : bodies) world.removeRigidBody(b.get());
  }

  void addChain(const btVector3& start, int links) {
    btRigidBody* previous = nullptr;
    for (int link = 0; link < links; link++) {
      btRigidBody* body = add(1, start + btVector3(0, 0, 0.45f * float(link)), box);
      if (previous) join(*previous, *body, btVector3(0, 0, 0.225f), btVector3(0, 0, -0.225f));
      previous = body;
    }
  }
  btRigidBody* add(float mass, const btVector3& at, btCollisionShape& shape) {
    btVector3 inertia(0, 0, 0);
    if (mass > 0) shape.calculateLocalInertia(mass, inertia);
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, &shape, inertia);
    info.m_startWorldTransform.setOrigin(at);
    bodies.push_back(std::make_unique<btRigidBody>(info));
    world.addRigidBody(bodies.back().get());
    return bodies.back().get();
  }
  void join(btRigidBody& a, btRigidBody& b, const btVector3& onA, const btVector3& onB) {
    joints.push_back(std::make_unique<btPoint2PointConstraint>(a, b, onA, onB));
    world.addConstraint(joints.back().get(), true);
  }
};

// Every body's pose and speed to the bit, its island and whether it sleeps.
template <typename A, typename B>
void expectSameBodies(const A& a, const B& b) {
  ASSERT_EQ(a.bodies.size(), b.bodies.size());
  auto same = [](const auto& x, const auto& y) { return std::memcmp(&x, &y, sizeof x) == 0; };
  for (size_t i = 0; i < a.bodies.size(); i++) {
    const btRigidBody& x = *a.bodies[i];
    const btRigidBody& y = *b.bodies[i];
    ASSERT_TRUE(same(x.getWorldTransform().getOrigin(), y.getWorldTransform().getOrigin())) << "body " << i;
    ASSERT_TRUE(same(x.getOrientation(), y.getOrientation())) << "body " << i;
    ASSERT_TRUE(same(x.getLinearVelocity(), y.getLinearVelocity())) << "body " << i;
    ASSERT_TRUE(same(x.getAngularVelocity(), y.getAngularVelocity())) << "body " << i;
    // The island's number orders the islands and the manifolds within each: it must be Bullet's.
    ASSERT_EQ(x.getIslandTag(), y.getIslandTag()) << "body " << i;
    ASSERT_EQ(x.getActivationState(), y.getActivationState()) << "body " << i;
  }
}

// One step of both worlds, then every body compared.
template <typename A, typename B>
void stepAlike(A& a, B& b) {
  a.step();
  b.step();
  expectSameBodies(a, b);
}

struct MatchCase {
  const char* name;
  int batchSize;
  int threads;  // 0: no workers
};

class IslandWorldMatchesBullet : public ::testing::TestWithParam<MatchCase> {};

// Bit for bit: the island world changes how joints are found and which thread moves a body, never
// what is solved or where a body goes.
TEST_P(IslandWorldMatchesBullet, EveryBodyMovesExactlyAsInBulletsOwnWorld) {
  Scene<btDiscreteDynamicsWorld> bullet(GetParam().batchSize);
  Scene<IslandWorld> ours(GetParam().batchSize);
  WorkerPool workers(std::max(1, GetParam().threads));
  if (GetParam().threads > 0) ours.world.setWorkers(&workers);
  int clamped = 0;
  for (int step = 0; step < 150; step++) {
    ASSERT_NO_FATAL_FAILURE(stepAlike(bullet, ours)) << "at step " << step;
    for (btRigidBody* dart : bullet.darts) clamped += dart->getHitFraction() == 0;
  }
  // The scene is not a still one: the upper chains fell onto the lower, the hung box swung down,
  // and darts were stopped short by what they swept through.
  const Scene<btDiscreteDynamicsWorld> start(GetParam().batchSize);
  int moved = 0;
  for (size_t i = 0; i < start.bodies.size(); i++)
    moved += start.bodies[i]->getCenterOfMassPosition().distance(bullet.bodies[i]->getCenterOfMassPosition()) > 0.3f;
  EXPECT_GT(moved, 20);
  EXPECT_GT(clamped, 10);
}

// Bullet's default batch of 128 rows, a few islands a batch, and every island solved on its own;
// on the calling thread and on four.
INSTANTIATE_TEST_SUITE_P(Cases, IslandWorldMatchesBullet,
                         ::testing::Values(MatchCase{"Batch128", 128, 0}, MatchCase{"Batch8", 8, 0},
                                           MatchCase{"Batch1", 1, 0}, MatchCase{"Batch128OnFour", 128, 4},
                                           MatchCase{"Batch8OnFour", 8, 4}, MatchCase{"Batch1OnFour", 1, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

// A broadphase whose queries write nothing (Bullet's simple one walks its array) lets the sweeps
// run on the pool; where one meets a body out of its turn the step sweeps again in turn.
TEST(IslandWorldSweepsOnThePool, EveryBodyMovesExactlyAsInBulletsOwnWorld) {
  Scene<btDiscreteDynamicsWorld, btSimpleBroadphase> bullet(8);
  Scene<IslandWorld, btSimpleBroadphase> ours(8);
  WorkerPool workers(4);
  ours.world.setWorkers(&workers);
  ours.world.setSweepsOnPool(true);
  for (int step = 0; step < 150; step++) {
    ASSERT_NO_FATAL_FAILURE(stepAlike(bullet, ours)) << "at step " << step;
  }
}

// A body taken out of the world while its joints stay (a ragdoll's muscle removed before its
// joint): the joints' links, noted on the pool at the step's start, must send the islands back to
// Bullet's own walk, which reads the tag the body kept.
TEST(IslandWorldJointOutOfWorld, EveryBodyMovesExactlyAsInBulletsOwnWorld) {
  Scene<btDiscreteDynamicsWorld> bullet(8);
  Scene<IslandWorld> ours(8);
  WorkerPool workers(4);
  ours.world.setWorkers(&workers);
  constexpr int kRemoveAt = 20;
  constexpr size_t kMiddleOfFirstChain = 7;  // four darts, the floor, the post, then the first chain
  for (int step = 0; step < 60; step++) {
    if (step == kRemoveAt) {
      bullet.world.removeRigidBody(bullet.bodies[kMiddleOfFirstChain].get());
      ours.world.removeRigidBody(ours.bodies[kMiddleOfFirstChain].get());
    }
    ASSERT_NO_FATAL_FAILURE(stepAlike(bullet, ours)) << "at step " << step;
  }
}

// Two stacks of boxes with a kinematic pusher leaning on each, away from the scene: everything there
// falls asleep (the pushers too: nothing moves them), then the pushers wake and push. Bullet lets
// an awake kinematic body wake what it touches while it walks the manifolds, and a manifold it
// meets later between two bodies that slept may then be solved: the islands' walk on the pool must
// keep the same manifolds, islands and sleep to the bit.
TEST(IslandWorldSleepers, KinematicBodiesWakeThemExactlyAsInBulletsOwnWorld) {
  Scene<btDiscreteDynamicsWorld> bullet(8);
  Scene<IslandWorld> ours(8);
  WorkerPool workers(4);
  ours.world.setWorkers(&workers);
  constexpr int kWakeAt = 260;  // steps: the pushers sleep two seconds after they stop, the stacks two after that
  constexpr int kSteps = 320;
  auto addStacks = [](auto& scene) {
    std::vector<btRigidBody*> pushers;
    for (const float z : {-8.0f, -10.0f}) {
      for (int level = 0; level < 3; level++) scene.add(1, btVector3(-12, 0.2f + 0.4f * float(level), z), scene.box);
      btRigidBody* pusher = scene.add(0, btVector3(-12.4f, 0.2f, z), scene.box);
      pusher->setCollisionFlags((pusher->getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT) |
                                btCollisionObject::CF_KINEMATIC_OBJECT);
      pushers.push_back(pusher);
    }
    return pushers;
  };
  const std::vector<btRigidBody*> pushers[2] = {addStacks(bullet), addStacks(ours)};
  bool allSlept = false;
  for (int step = 0; step < kSteps; step++) {
    for (int w = 0; w < 2; w++) {
      for (btRigidBody* pusher : pushers[w]) {
        if (step < kWakeAt) continue;
        if (step == kWakeAt) pusher->activate(true);
        btTransform at = pusher->getWorldTransform();
        at.setOrigin(at.getOrigin() + btVector3(0.004f, 0, 0));
        pusher->setWorldTransform(at);
      }
    }
    ASSERT_NO_FATAL_FAILURE(stepAlike(bullet, ours)) << "at step " << step;
    if (step == kWakeAt - 1) {
      allSlept = true;
      for (size_t i = bullet.bodies.size() - 8; i < bullet.bodies.size(); i++)
        allSlept &= bullet.bodies[i]->getActivationState() == ISLAND_SLEEPING;
    }
  }
  EXPECT_TRUE(allSlept);
  // Pushed: the stacks woke and moved.
  for (size_t i = bullet.bodies.size() - 8; i < bullet.bodies.size(); i++)
    EXPECT_NE(bullet.bodies[i]->getActivationState(), ISLAND_SLEEPING) << "body " << i;
}

// On the pool the motion states are told after the forces are cleared, in the same walk: a body
// that has one (every third here, the falling and the resting alike) hears the same pose as from
// Bullet's own world, step after step.
TEST(IslandWorldMotionStates, EachHearsThePoseBulletsOwnWorldTellsIt) {
  Scene<btDiscreteDynamicsWorld> bullet(8);
  Scene<IslandWorld> ours(8);
  WorkerPool workers(4);
  ours.world.setWorkers(&workers);
  std::vector<std::unique_ptr<btDefaultMotionState>> told[2];
  auto giveMotionStates = [](auto& scene, std::vector<std::unique_ptr<btDefaultMotionState>>& states) {
    for (size_t i = 0; i < scene.bodies.size(); i += 3) {
      states.push_back(std::make_unique<btDefaultMotionState>());
      scene.bodies[i]->setMotionState(states.back().get());
    }
  };
  giveMotionStates(bullet, told[0]);
  giveMotionStates(ours, told[1]);
  for (int step = 0; step < 60; step++) {
    bullet.step();
    ours.step();
    for (size_t i = 0; i < told[0].size(); i++) {
      const btTransform& a = told[0][i]->m_graphicsWorldTrans;
      const btTransform& b = told[1][i]->m_graphicsWorldTrans;
      ASSERT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "motion state " << i << " at step " << step;
    }
  }
  // The states were told something: a falling chain's box has left where it began.
  EXPECT_NE(told[0][4]->m_graphicsWorldTrans.getOrigin().y(), told[0][4]->m_startWorldTrans.getOrigin().y());
}

class IslandWorldOnThreads : public ::testing::TestWithParam<int> {};

// The batches solved on four threads, each with a solver of its own, give what one thread gives
// solving them in turn.
TEST_P(IslandWorldOnThreads, EveryBodyMovesExactlyAsOnOneThread) {
  WorkerPool one(1), four(4);
  Scene<IslandWorld> serial(GetParam());
  Scene<IslandWorld> threaded(GetParam());
  serial.world.setWorkers(&one);
  threaded.world.setWorkers(&four);
  for (int step = 0; step < 150; step++) {
    serial.step();
    threaded.step();
  }
  expectSameBodies(serial, threaded);
}

INSTANTIATE_TEST_SUITE_P(BatchSizes, IslandWorldOnThreads, ::testing::Values(128, 8, 1));

// Bullet's quicksort leaves equal islands in an order of its own, which is the order the solver
// sees the manifolds and joints of an island in: sortLikeBullet must leave every key where Bullet's
// leaves it, whether it sorts alone or splits the ranges among a pool's threads.
TEST(SortLikeBullet, LeavesEveryKeyWhereBulletsQuicksortLeavesIt) {
  struct SortCase {
    const char* name;
    int count;
    int islands;  // keys are drawn from [0, islands)
    enum Shape { kDrawn, kRising, kFalling, kSawtooth } shape;
  };
  const SortCase cases[] = {
      {"few, many alike", 9, 3, SortCase::kDrawn},         {"one island", 300, 1, SortCase::kDrawn},
      {"drawn", 1000, 200, SortCase::kDrawn},               {"large, many alike", 20000, 40, SortCase::kDrawn},
      {"large, mostly apart", 20000, 15000, SortCase::kDrawn}, {"large, rising", 20000, 5000, SortCase::kRising},
      {"large, falling", 20000, 5000, SortCase::kFalling}, {"large, sawtooth", 20000, 700, SortCase::kSawtooth},
  };
  WorkerPool four(4);
  for (const SortCase& c : cases) {
    std::mt19937 draw(7);
    std::vector<IslandKey> keys(c.count);
    for (int i = 0; i < c.count; i++) {
      const int rising = static_cast<int>(static_cast<long long>(i) * c.islands / c.count);
      const int island = c.shape == SortCase::kDrawn    ? static_cast<int>(draw() % c.islands)
                         : c.shape == SortCase::kRising  ? rising
                         : c.shape == SortCase::kFalling ? c.islands - 1 - rising
                                                         : i % c.islands;
      keys[i] = {island, i};
    }
    btAlignedObjectArray<IslandKey> bullet;
    for (const IslandKey& key : keys) bullet.push_back(key);
    bullet.quickSort([](const IslandKey& a, const IslandKey& b) { return a.island < b.island; });
    for (WorkerPool* workers : {static_cast<WorkerPool*>(nullptr), &four}) {
      // Sorted together with a second array, as the manifolds and joints are.
      std::vector<IslandKey> ours = keys, second = keys;
      sortLikeBullet({{ours.data(), c.count}, {second.data(), c.count}}, workers);
      for (int i = 0; i < c.count; i++) {
        ASSERT_EQ(ours[i].index, bullet[i].index) << c.name << (workers ? " on four" : "") << " at " << i;
        ASSERT_EQ(second[i].index, bullet[i].index) << c.name << (workers ? " on four" : "") << " at " << i;
      }
    }
  }
}

// Which batches must share a solver. Bodies 0 and 1 are static, 2 and 3 kinematic, 4 and up dynamic.
struct GroupingCase {
  const char* name;
  std::vector<std::vector<std::pair<int, int>>> batches;  // each batch: the pairs its contacts join
  std::vector<std::pair<int, int>> jointOf;               // per batch, one joint (-1: none)
  std::vector<std::vector<int>> groups;
};

class BatchGrouping : public ::testing::Test {
 protected:
  static constexpr int kBodies = 10;
  BatchGrouping() {
    for (int i = 0; i < kBodies; i++) {
      const float mass = i >= 4 ? 1.0f : 0.0f;
      bodies.push_back(std::make_unique<btRigidBody>(mass, nullptr, &shape, btVector3(1, 1, 1)));
      if (i == 2 || i == 3) bodies.back()->setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT);
      bodies.back()->setWorldArrayIndex(i);
    }
  }
  void fill(const GroupingCase& c) {
    batches.clear();
    manifolds.clear();
    joints.clear();
    for (size_t b = 0; b < c.batches.size(); b++) {
      std::vector<btPersistentManifold*> contacts;
      for (auto [x, y] : c.batches[b]) {
        manifolds.push_back(std::make_unique<btPersistentManifold>(bodies[x].get(), bodies[y].get(), 0, 0.02f, 0.02f));
        contacts.push_back(manifolds.back().get());
      }
      std::vector<btTypedConstraint*> joint;
      if (b < c.jointOf.size() && c.jointOf[b].first >= 0) {
        const auto [x, y] = c.jointOf[b];
        joints.push_back(
            std::make_unique<btPoint2PointConstraint>(*bodies[x], *bodies[y], btVector3(0, 0, 0), btVector3(0, 0, 0)));
        joint.push_back(joints.back().get());
      }
      batches.add(nullptr, 0, contacts.data(), int(contacts.size()), joint.data(), int(joint.size()));
      batches.close();
    }
    batches.group(kBodies);
  }
  btSphereShape shape{0.1f};
  std::vector<std::unique_ptr<btRigidBody>> bodies;
  std::vector<std::unique_ptr<btPersistentManifold>> manifolds;
  std::vector<std::unique_ptr<btTypedConstraint>> joints;
  SolverBatches batches;
};

TEST_F(BatchGrouping, BatchesMeetingOneKinematicBodyShareASolverInTheirOrder) {
  const GroupingCase cases[] = {
      {"a static body shared keeps batches apart", {{{4, 0}}, {{5, 0}, {5, 1}}, {{6, 1}}}, {}, {{0}, {1}, {2}}},
      {"a kinematic body shared by contacts", {{{4, 2}}, {{5, 0}}, {{2, 6}}}, {}, {{0, 2}, {1}}},
      {"a kinematic body shared by a joint", {{{4, 0}}, {{5, 3}}}, {{3, 4}}, {{0, 1}}},
      {"a chain through two kinematic bodies", {{{4, 2}}, {{5, 2}, {5, 3}}, {{6, 3}}, {{7, 0}}}, {}, {{0, 1, 2}, {3}}},
      {"a late batch joins two groups", {{{4, 2}}, {{5, 3}}, {{6, 0}}, {{7, 2}, {7, 3}}}, {}, {{0, 1, 3}, {2}}},
      {"a dynamic body met twice", {{{4, 5}}, {{6, 0}}, {{7, 5}}}, {}, {{0, 2}, {1}}},
  };
  // One SolverBatches for every case, as one world keeps it from step to step.
  for (const GroupingCase& c : cases) {
    fill(c);
    std::vector<std::vector<int>> groups;
    for (int g = 0; g < batches.groupCount(); g++) groups.emplace_back(batches.groupBegin(g), batches.groupEnd(g));
    EXPECT_EQ(groups, c.groups) << c.name;
  }
}

}  // namespace
}  // namespace bs::physics::detail

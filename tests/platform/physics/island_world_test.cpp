#include "platform/physics/detail/island_world.h"

#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace bs::physics::detail {
namespace {

// One scene in a Bullet world of the given kind: a static floor, chains of boxes joined by
// ball joints (each chain an island of its own, some falling onto others so that islands merge),
// one chain hung from a static post (a joint whose first body has no island), one with a joint
// switched off, and a few loose boxes.
template <typename WorldKind>
struct Scene {
  btDefaultCollisionConfiguration configuration;
  btCollisionDispatcher dispatcher{&configuration};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  WorldKind world{&dispatcher, &broadphase, &solver, &configuration};
  btBoxShape box{btVector3(0.2f, 0.2f, 0.2f)};
  btBoxShape floorShape{btVector3(50, 1, 50)};
  std::vector<std::unique_ptr<btRigidBody>> bodies;
  std::vector<std::unique_ptr<btTypedConstraint>> joints;

  explicit Scene(int batchSize) {
    world.getSolverInfo().m_minimumSolverBatchSize = batchSize;
    add(0, btVector3(0, -1, 0), floorShape);
    btRigidBody* post = add(0, btVector3(-6, 4, 0), box);
    for (int chain = 0; chain < 12; chain++) {
      // Every third chain starts above its neighbour and falls onto it.
      const btVector3 start(float(chain % 6) * 0.9f, 0.6f + float(chain / 6) * 1.5f, float(chain % 3) * 0.3f);
      btRigidBody* previous = nullptr;
      for (int link = 0; link < 4; link++) {
        btRigidBody* body = add(1, start + btVector3(0, 0, 0.45f * float(link)), box);
        if (previous) join(*previous, *body, btVector3(0, 0, 0.225f), btVector3(0, 0, -0.225f));
        previous = body;
      }
      if (chain == 5) joints.back()->setEnabled(false);
    }
    btRigidBody* hanging = add(1, btVector3(-6, 3.5f, 0.3f), box);
    join(*post, *hanging, btVector3(0, -0.25f, 0), btVector3(0, 0.25f, -0.3f));
    for (int i = 0; i < 5; i++) add(1, btVector3(3.0f + float(i) * 0.7f, 0.2f, -2), box);
  }
  ~Scene() {
    for (auto& j : joints) world.removeConstraint(j.get());
    for (auto& b : bodies) world.removeRigidBody(b.get());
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

class IslandWorldMatchesBullet : public ::testing::TestWithParam<int> {};

// Bit for bit: the island world changes how joints are found, never what is solved.
TEST_P(IslandWorldMatchesBullet, EveryBodyMovesExactlyAsInBulletsOwnWorld) {
  Scene<btDiscreteDynamicsWorld> bullet(GetParam());
  Scene<IslandWorld> ours(GetParam());
  for (int step = 0; step < 150; step++) {
    bullet.world.stepSimulation(0.02f, 1, 0.02f);
    ours.world.stepSimulation(0.02f, 1, 0.02f);
  }
  ASSERT_EQ(bullet.bodies.size(), ours.bodies.size());
  for (size_t i = 0; i < bullet.bodies.size(); i++) {
    const btTransform& a = bullet.bodies[i]->getWorldTransform();
    const btTransform& b = ours.bodies[i]->getWorldTransform();
    for (int axis = 0; axis < 3; axis++) {
      ASSERT_EQ(a.getOrigin()[axis], b.getOrigin()[axis]) << "body " << i;
      ASSERT_EQ(a.getRotation()[axis], b.getRotation()[axis]) << "body " << i;
    }
  }
  // The scene is not a still one: the upper chains fell onto the lower, the hung box swung down.
  const Scene<btDiscreteDynamicsWorld> start(GetParam());
  int moved = 0;
  for (size_t i = 0; i < start.bodies.size(); i++)
    moved += start.bodies[i]->getCenterOfMassPosition().distance(bullet.bodies[i]->getCenterOfMassPosition()) > 0.3f;
  EXPECT_GT(moved, 20);
}

// Bullet's default batch of 128 rows, and every island solved on its own.
INSTANTIATE_TEST_SUITE_P(BatchSizes, IslandWorldMatchesBullet, ::testing::Values(128, 1));

}  // namespace
}  // namespace bs::physics::detail

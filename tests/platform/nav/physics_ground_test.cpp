// Static colliders are the navmesh's ground: agents walk on them and around them.
#include <gtest/gtest.h>

#include "platform/nav/navigation.h"
#include "platform/physics/physics.h"
#include "support/engine_fixture.h"

namespace bs {
namespace {

class PhysicsGround : public testing::EngineTest {};

TEST_F(PhysicsGround, StaticCollidersBecomeGroundAndObstaclesButBodiesDoNot) {
  Object* ground = createObject("Ground");
  ground->transform().setPosition({0, -0.5f, 0});
  ground->addComponent<BoxCollider>().setSize({30, 1, 30});
  Object* wall = createObject("Wall");
  wall->transform().setPosition({0, 1, 0});
  wall->addComponent<BoxCollider>().setSize({1, 2, 12});
  Object* crate = createObject("Crate");  // a body in the way is for the crowd to avoid, not the mesh
  crate->transform().setPosition({0, 0.5f, 8});
  crate->addComponent<BoxCollider>().setSize(Vec3(2));
  crate->addComponent<Rigidbody>();
  Navigation::rebuild();
  const NavMesh* mesh = Navigation::mesh();
  ASSERT_NE(mesh, nullptr);
  const auto around = mesh->pathLength({-5, 0, 0}, {5, 0, 0});
  ASSERT_TRUE(around);
  EXPECT_GT(*around, 14.0f);  // round the 12 m wall, not through it
  const auto past = mesh->pathLength({-5, 0, 8}, {5, 0, 8});
  ASSERT_TRUE(past);
  EXPECT_LT(*past, 10.5f);  // straight through where the crate stands
}

}  // namespace
}  // namespace bs

// The physics world's static colliders are ground for the navmesh: whatever a scene lays out as
// solid static boxes and meshes is what its agents walk on and around.
#include "platform/nav/physics_ground.h"

#include "platform/nav/navigation.h"
#include "platform/physics/physics.h"

namespace bs {
namespace {

class StaticColliderGround : public NavGroundSource {
 public:
  void collect(NavGeometry& out) const override {
    const physics::TriangleMesh mesh = Physics::staticGeometry();
    out.addMesh(mesh.vertices, mesh.indices, Mat4(1.0f));
  }
};

}  // namespace

const NavGroundSource& staticColliderGround() {
  static const StaticColliderGround ground;
  return ground;
}

}  // namespace bs

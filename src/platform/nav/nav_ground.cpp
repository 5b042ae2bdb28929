/*
 * Turns a box or plane placed by its object into navmesh triangles on request, and stays
 * registered with Navigation as a ground source from onEnable to onDisable.
 */
#include "platform/nav/nav_ground.h"

namespace bs {

void NavGround::collect(NavGeometry& out) const {
  const Transform& t = transform();
  if (shape == Shape::box) {
    out.addBox(t.transformPoint(center), 0.5f * size * t.lossyScale(), t.rotation());
    return;
  }
  // size.y plays no part in a plane; its height comes from center.y.
  const float x = 0.5f * size.x, z = 0.5f * size.z;
  // Wound so that the quad faces up (+y) in the object's space.
  static const std::vector<uint32_t> kQuad{0, 1, 2, 0, 2, 3};
  out.addMesh({center + Vec3(-x, 0, -z), center + Vec3(-x, 0, z), center + Vec3(x, 0, z),
               center + Vec3(x, 0, -z)},
              kQuad, t.localToWorldMatrix());
}

void NavGround::onEnable() { Navigation::addGroundSource(this); }
void NavGround::onDisable() { Navigation::removeGroundSource(this); }

namespace {
// The names follow the enumerator order, so a new shape needs its name at the same place.
const bool shapeNames = registerEnum<NavGround::Shape>({"box", "plane"});
}  // namespace

void NavGround::reflect(TypeBuilder<NavGround>& t) {
  (void)shapeNames;
  t.field("shape", &NavGround::shape).field("size", &NavGround::size).field("center", &NavGround::center);
}
BS_REFLECT(NavGround);

}  // namespace bs

#pragma once
// NavGround: a box or a flat rectangle of static ground for the navmesh, placed, turned and
// scaled by its object. The top of a box is walkable where it is flat and wide enough, its
// sides are walls; so the same component lays out fields, walls and rocks. It counts while it is
// enabled and its object active, from the next navmesh build on (scene load or
// Navigation::rebuild()).
#include "platform/core/reflection.h"
#include "platform/nav/navigation.h"

namespace bs {

class NavGround : public Component, public NavGroundSource {
 public:
  enum class Shape { box, plane };

  Shape shape = Shape::box;
  // Full size in the object's local axes, before its scale (a plane uses x and z), metres.
  Vec3 size{10, 1, 10};
  // The shape's centre in the object's local space (a plane lies at its height).
  Vec3 center{0};

  void collect(NavGeometry& out) const override;
  void onEnable() override;
  void onDisable() override;

  static void reflect(TypeBuilder<NavGround>& t);
};

}  // namespace bs

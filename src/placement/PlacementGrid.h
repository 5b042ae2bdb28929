#pragma once
// The campaign's placement grid as plain geometry: the snapping lattice, the square grid area,
// cell indices, the cell panel's layout and the posts of the 3D border. `PlacementField` is the
// scene side (ray casts, cells, cubes); everything here is arithmetic it can be tested by.
//
// Cells are 2 × 2 m. With g cells a side around the centre (cx, cy, cz), the area is
// cx - g ≤ x ≤ cx + g, cz - g ≤ z ≤ cz + g; cell index = row × g + column, rows along x and
// columns along z, row 0 and column 0 at the smallest x and z.
#include <vector>

#include "platform/core/math.h"

namespace bs {

// The integer nearest to v, a half going to the even neighbour (0.5 → 0, 1.5 → 2, -0.5 → 0).
float nearestHalfEven(float v);

// Moves x and z to the nearest lattice point (odd integers); y stays.
Vec3 snapToLattice(Vec3 p);

struct BorderPost {
  Vec2 xz{0};     // where the ray down starts, at the cell corner
  Vec3 scale{0};  // the cube's size: small at corners, long along the edges
};

class PlacementGrid {
 public:
  PlacementGrid(int cellsPerSide, Vec3 center) : g_(cellsPerSide), center_(center) {}

  int cellsPerSide() const { return g_; }
  Vec3 center() const { return center_; }
  int cellCount() const { return g_ * g_; }

  // Inside the grid area, bounds included.
  bool contains(Vec3 p) const;
  // Cell index of a point; exact for cell centres. Points outside the area give indices that
  // name no cell, as callers only ask for points they placed through the grid.
  int indexOf(Vec3 p) const;
  // The centre of a cell at the grid's height.
  Vec3 cellCenter(int index) const;

  // The cell panel's grid layout, in UI units.
  Vec2 panelCellSize() const;
  Vec2 panelSpacing() const;

  // Every cell corner on the perimeter, rows of corners along z, each row along x.
  std::vector<BorderPost> borderPosts() const;

 private:
  int g_;
  Vec3 center_;
};

}  // namespace bs

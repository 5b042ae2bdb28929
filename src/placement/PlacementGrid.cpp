/*
 * Converts between world points, lattice points and cell indices, and derives the cell panel's
 * layout and the border posts from the same two values, the cells per side and the centre. Nothing
 * here touches the scene or changes the grid, so the calls may come in any order.
 */
#include "placement/PlacementGrid.h"

#include <cmath>

namespace bs {

float nearestHalfEven(float v) {
  const float down = std::floor(v);
  const float rest = v - down;
  if (rest < 0.5f) return down;
  if (rest > 0.5f) return down + 1;
  return std::fmod(down, 2.0f) == 0 ? down : down + 1;
}

Vec3 snapToLattice(Vec3 p) {
  // Shifting by 1 and halving turns odd integers into whole numbers, so rounding there picks the
  // nearest odd one. Ties follow the even rule: x = 2 goes to 1, x = 4 goes to 5.
  return {2 * nearestHalfEven((p.x - 1) / 2) + 1, p.y, 2 * nearestHalfEven((p.z - 1) / 2) + 1};
}

bool PlacementGrid::contains(Vec3 p) const {
  const float g = float(g_);
  return center_.x - g <= p.x && p.x <= center_.x + g && center_.z - g <= p.z && p.z <= center_.z + g;
}

int PlacementGrid::indexOf(Vec3 p) const {
  const float g = float(g_);
  const float x = nearestHalfEven(p.x);
  const float z = nearestHalfEven(p.z);
  // With g = 4 around x = 0, row 1 has its centre at x = -1: |0 + 1 + 1 - 4| * 4 * 0.5 = 4, the
  // first index of that row.
  const int rowPart = int(std::fabs(center_.x - x + 1 - g) * g * 0.5f);
  const int columnPart = int(std::fabs(center_.z - z + 1 - g) * 0.5f);
  return rowPart + columnPart;
}

Vec3 PlacementGrid::cellCenter(int index) const {
  const int row = index / g_;
  const int column = index - g_ * row;
  return {center_.x + float(2 * row - g_ + 1), center_.y, center_.z + float(2 * column - g_ + 1)};
}

Vec2 PlacementGrid::panelCellSize() const {
  const float side = 400.0f / float(g_);
  return {side, side};
}

Vec2 PlacementGrid::panelSpacing() const {
  const float g = float(g_);
  return {2.6f / (g * 1.05f) * 20.0f, 2.6f / (g * 1.1f) * 20.0f};
}

std::vector<BorderPost> PlacementGrid::borderPosts() const {
  std::vector<BorderPost> posts;
  for (int r = 0; r <= g_; r++) {
    for (int c = 0; c <= g_; c++) {
      const bool rowEdge = r == 0 || r == g_;
      const bool columnEdge = c == 0 || c == g_;
      if (!rowEdge && !columnEdge) continue;
      BorderPost post;
      post.xz = {center_.x - float(g_) + float(2 * c), center_.z - float(g_) + float(2 * r)};
      if (rowEdge && columnEdge) post.scale = {0.4f, 0.4f, 0.4f};
      else if (rowEdge) post.scale = {0.7f, 0.2f, 0.1f};  // runs along x
      else post.scale = {0.1f, 0.2f, 0.7f};               // runs along z
      posts.push_back(post);
    }
  }
  return posts;
}

}  // namespace bs

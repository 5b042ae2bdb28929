/*
 * Checks the arithmetic of the placement field: rounding, snapping to a lattice of odd
 * coordinates, the numbering of cells and the posts of the border. Points and indices are
 * converted in both directions, so the two conversions cannot drift apart. The grids are plain
 * values built from a cell count and a centre, and no engine is needed.
 */
#include "placement/PlacementGrid.h"

#include <gtest/gtest.h>

namespace bs {
namespace {

TEST(PlacementLattice, RoundsHalvesToTheEvenNeighbour) {
  const std::pair<float, float> cases[] = {{0.5f, 0}, {1.5f, 2}, {2.5f, 2}, {-0.5f, 0}, {-1.5f, -2}, {0.49f, 0}, {0.51f, 1}};
  for (auto [v, want] : cases) EXPECT_EQ(nearestHalfEven(v), want) << v;
}

// Cell centres lie on odd integers, two units apart. A point midway between two of them goes by
// the half-even rule: 2 falls to 1, while 4 rises to 5 and 6 falls to 5.
TEST(PlacementLattice, SnapsXAndZToOddIntegersAndKeepsY) {
  const std::pair<float, float> cases[] = {{2, 1}, {4, 5}, {6, 5}, {0, 1}, {-2, -3}, {1, 1}, {2.9f, 3}};
  for (auto [x, want] : cases) {
    const Vec3 snapped = snapToLattice({x, 0.37f, x});
    EXPECT_EQ(snapped.x, want) << x;
    EXPECT_EQ(snapped.z, want) << x;
    EXPECT_EQ(snapped.y, 0.37f);
  }
}

class TenByTenGrid : public ::testing::Test {
 protected:
  PlacementGrid grid{10, {20, 0, 0}};
};

// A step of 2 along x adds 10 and a step of 2 along z adds 1. From the first centre (11, -9), the
// point (17, 5) is 3 rows and 7 columns away, which gives 37.
TEST_F(TenByTenGrid, NumbersCellsByRowAlongXAndColumnAlongZ) {
  struct Case { Vec3 point; int index; };
  const Case cases[] = {{{11, 3, -9}, 0}, {{11, 0, -7}, 1}, {{13, 0, -9}, 10}, {{29, 0, 9}, 99}, {{17, 0, 5}, 37}};
  for (const Case& c : cases) {
    EXPECT_EQ(grid.indexOf(c.point), c.index);
    const Vec3 centre = grid.cellCenter(c.index);
    EXPECT_EQ(centre.x, c.point.x);
    EXPECT_EQ(centre.z, c.point.z);
  }
  for (int i = 0; i < grid.cellCount(); i++) EXPECT_EQ(grid.indexOf(grid.cellCenter(i)), i);
}

// Ten cells of 2 units around x = 20 span 10 to 30, and -10 to 10 along z; points exactly on those
// edges still count as inside.
TEST_F(TenByTenGrid, AreaIncludesItsBounds) {
  EXPECT_TRUE(grid.contains({30, 0, 0}));
  EXPECT_TRUE(grid.contains({10, 0, -10}));
  EXPECT_FALSE(grid.contains({30.01f, 0, 0}));
  EXPECT_FALSE(grid.contains({20, 0, 10.01f}));
}

TEST_F(TenByTenGrid, PanelLayoutFollowsTheCellCount) {
  EXPECT_EQ(grid.panelCellSize(), Vec2(40, 40));
  EXPECT_NEAR(grid.panelSpacing().x, 4.952f, 0.001f);
  EXPECT_NEAR(grid.panelSpacing().y, 4.727f, 0.001f);
}

TEST(PlacementBorder, PostsStandOnThePerimeterWithCornerAndEdgeSizes) {
  const PlacementGrid grid(2, {0, 0, 0});
  const auto posts = grid.borderPosts();
  ASSERT_EQ(posts.size(), 8u);  // a 3 × 3 lattice of corners without its middle
  int corners = 0, alongX = 0, alongZ = 0;
  for (const BorderPost& p : posts) {
    EXPECT_FALSE(p.xz == Vec2(0, 0));
    if (p.scale == Vec3(0.4f)) corners++;
    // Edge posts are long along the side they stand on, so those stretched in x must lie on the
    // two sides where z is 2 or -2.
    if (p.scale == Vec3(0.7f, 0.2f, 0.1f)) { alongX++; EXPECT_EQ(std::abs(p.xz.y), 2.0f); }
    if (p.scale == Vec3(0.1f, 0.2f, 0.7f)) { alongZ++; EXPECT_EQ(std::abs(p.xz.x), 2.0f); }
  }
  EXPECT_EQ(corners, 4);
  EXPECT_EQ(alongX, 2);
  EXPECT_EQ(alongZ, 2);
}

}  // namespace
}  // namespace bs

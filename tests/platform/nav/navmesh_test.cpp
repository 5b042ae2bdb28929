/*
 * Builds navigation meshes from known geometry and compares their answers with heights and
 * distances worked out by hand. The battle map tests share one mesh, built before a suite's first
 * test and freed after its last, and only read it through nearestPoint and pathLength. The ground
 * height and build tests each make small meshes of their own, so that shape and triangle winding
 * are under their control. Both nearestPoint and pathLength return an optional-like result, which
 * is asserted before it is read.
 */
#include "platform/nav/navmesh.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/core/log.h"
#include "battle_map.h"

namespace bs {
namespace {

using test::battleMapGeometry;

class BattleMapMesh : public ::testing::Test {
 protected:
  // The static pointer owns the mesh from here until TearDownTestSuite. MeshSnap inherits this
  // pair, so its suite builds the mesh anew.
  static void SetUpTestSuite() { mesh_ = NavMesh::build(battleMapGeometry()).release(); }
  static void TearDownTestSuite() {
    delete mesh_;
    mesh_ = nullptr;
  }
  static const NavMesh& mesh() { return *mesh_; }

 private:
  static NavMesh* mesh_;
};
NavMesh* BattleMapMesh::mesh_ = nullptr;

TEST_F(BattleMapMesh, CoversTheFieldInSeveralTiles) {
  EXPECT_GT(mesh().tileCount(), 4);
  const auto ground = mesh().nearestPoint({20, 0, -20}, {0.5f, 1, 0.5f});
  ASSERT_TRUE(ground);
  EXPECT_NEAR(ground->y, 0.0f, 0.15f);
}

TEST_F(BattleMapMesh, WalkAroundTheWallIsLongerThanTheStraightLine) {
  const auto length = mesh().pathLength({0, 0, -10}, {0, 0, 10});
  ASSERT_TRUE(length);
  // Round either end of the wall, 0.5 m clear of it.
  const float around = 2.0f * glm::length(Vec2(test::kWallHalfLength + 0.5f, 10.0f));
  // The lower bound catches a path cut through the wall (the straight line is 20 m), the upper one
  // a needless detour.
  EXPECT_GT(*length, around - 0.5f);
  EXPECT_LT(*length, around + 2.0f);
}

TEST_F(BattleMapMesh, TheChasmIsCrossedOnlyOverTheBridge) {
  const auto length = mesh().pathLength({30, 0, 30}, {30, 0, 56});
  ASSERT_TRUE(length);
  // The straight line would be 26 m. Going by the bridge means moving sideways from x = 30 to its
  // near edge and back, so the bound is two equal slanted legs, each covering 13 m of z, less 1 m
  // of slack.
  EXPECT_GT(*length, 2.0f * glm::length(Vec2(30.0f - test::kBridgeHalfWidth, 13.0f)) - 1.0f);
}

TEST_F(BattleMapMesh, ThePlateauIsAnUnreachableIsland) {
  // Finding mesh on top first shows that the missing path below comes from a lack of connection,
  // not a lack of mesh.
  const auto top = mesh().nearestPoint(test::kPlateauCenter, {1, 1, 1});
  ASSERT_TRUE(top);
  EXPECT_NEAR(top->y, test::kPlateauCenter.y, 0.15f);
  EXPECT_FALSE(mesh().pathLength({0, 0, -60}, test::kPlateauCenter));
}

struct SnapCase {
  const char* name;
  Vec3 point;
  Vec3 expected;
  // Applies to x and z; the height has its own fixed tolerance.
  float tolerance;
};

class MeshSnap : public BattleMapMesh, public ::testing::WithParamInterface<SnapCase> {};

TEST_P(MeshSnap, AnOffMeshPointIsTakenToTheNearestMeshPoint) {
  const SnapCase& c = GetParam();
  // No search extent is given, so the default must reach far: the FarWest point lies 220.5 m from
  // its expected answer.
  const auto snapped = mesh().nearestPoint(c.point);
  ASSERT_TRUE(snapped);
  EXPECT_NEAR(snapped->x, c.expected.x, c.tolerance);
  EXPECT_NEAR(snapped->y, c.expected.y, 0.2f);
  EXPECT_NEAR(snapped->z, c.expected.z, c.tolerance);
}

// Walkable edges lie one agent radius (0.5 m) inside walls, drops and the field's rim.
INSTANTIATE_TEST_SUITE_P(
    BattleMap, MeshSnap,
    ::testing::Values(SnapCase{"BeyondTheNorthRim", {0, 0, 120}, {0, 0, 79.5f}, 0.4f},
                      SnapCase{"FarWest", {-300, 5, 10}, {-79.5f, 0, 10}, 0.4f},
                      SnapCase{"InsideTheWall", {5, 1.5f, 0.4f}, {5, 0, 1.1f}, 0.3f},
                      SnapCase{"HighAboveTheField", {10, 20, 10}, {10, 0, 10}, 0.2f},
                      SnapCase{"DownInTheChasm", {20, -5, 41.5f}, {20, 0, 39.5f}, 0.4f}),
    [](const auto& info) { return std::string(info.param.name); });

struct GroundCase {
  const char* name;
  NavGeometry (*ground)();
  float (*heightAt)(float x);  // the true ground height along the probe line z = 0.3; NaN: skip
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the struct's
// raw bytes.
void PrintTo(const GroundCase& c, std::ostream* os) { *os << c.name; }

class GroundHeight : public ::testing::TestWithParam<GroundCase> {};

// Agents stand where the mesh is: a mesh floating over the ground floats every unit with it.
TEST_P(GroundHeight, TheMeshLiesOnTheGroundWithinHalfACell) {
  const GroundCase& c = GetParam();
  const auto mesh = NavMesh::build(c.ground());
  ASSERT_NE(mesh, nullptr);
  const float tolerance = 0.5f * mesh->settings().cellHeight + 0.01f;
  // Samples stay at least 2 m inside the ground's ends at x = -10 and 10, clear of the margin at
  // the mesh's rim.
  for (float x = -7.9f; x < 8.0f; x += 0.7f) {
    if (std::isnan(c.heightAt(x))) continue;
    // Starts high with a tall but very narrow extent, so the answer is the height at this x and
    // not that of a neighbouring spot.
    const auto p = mesh->nearestPoint({x, 10, 0.3f}, {0.05f, 20, 0.05f});
    ASSERT_TRUE(p) << "no mesh at x = " << x;
    EXPECT_NEAR(p->y, c.heightAt(x), tolerance) << "at x = " << x;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, GroundHeight,
    ::testing::Values(
        GroundCase{"BoxTopAtZero",
                   [] {
                     NavGeometry g;
                     g.addBox({0, -0.5f, 0}, {10, 0.5f, 10});
                     return g;
                   },
                   [](float) { return 0.0f; }},
        GroundCase{"ThinPlaneHigh",
                   [] {
                     NavGeometry g;
                     // Wound so that the normal points up; the reverse order would leave nothing
                     // to walk on.
                     g.addTriangle({-10, 2, -10}, {-10, 2, 10}, {10, 2, 10});
                     g.addTriangle({-10, 2, -10}, {10, 2, 10}, {10, 2, -10});
                     return g;
                   },
                   [](float) { return 2.0f; }},
        GroundCase{"StepOfAnOddHeight",  // 0.37 m: between voxel boundaries
                   [] {
                     NavGeometry g;
                     g.addBox({0, -0.5f, 0}, {10, 0.5f, 10});
                     // Centre and half size: the top is at 0.185 + 0.185 = 0.37 m, and x runs from
                     // -10 to -2.
                     g.addBox({-6, 0.185f, 0}, {4, 0.185f, 10});
                     return g;
                   },
                   // The mesh eases over the edge at x = -2.
                   [](float x) { return x < -3.0f ? 0.37f : x > -1.0f ? 0.0f : NAN; }},
        GroundCase{"Ramp",  // rising 4 m over 20 m
                   [] {
                     NavGeometry g;
                     g.addTriangle({-10, 0, -5}, {-10, 0, 5}, {10, 4, 5});
                     g.addTriangle({-10, 0, -5}, {10, 4, 5}, {10, 4, -5});
                     return g;
                   },
                   [](float x) { return (x + 10) * 0.2f; }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NavMeshBuild, FailsWithoutWalkableGround) {
  // The quiet flag outlives this test, so the checks up to its reset are EXPECTs, which don't
  // return early.
  Log::setQuiet(true);
  EXPECT_EQ(NavMesh::build(NavGeometry{}), nullptr);
  NavGeometry wallOnly;  // a vertical quad: nothing to stand on
  wallOnly.addTriangle({0, 0, 0}, {0, 3, 0}, {5, 0, 0});
  wallOnly.addTriangle({5, 0, 0}, {0, 3, 0}, {5, 3, 0});
  EXPECT_EQ(NavMesh::build(wallOnly), nullptr);
  Log::setQuiet(false);
}

TEST(NavMeshBuild, TrianglesFacingDownAreNotWalkable) {
  NavGeometry floor;
  // The edges (0, 0, 10) and (10, 0, 0) have a cross product along +y, so this faces up.
  floor.addTriangle({0, 0, 0}, {0, 0, 10}, {10, 0, 0});
  floor.addTriangle({10, 0, 0}, {0, 0, 10}, {10, 0, 10});
  ASSERT_NE(NavMesh::build(floor), nullptr);
  NavGeometry ceiling;
  // The same square with two corners swapped in each triangle, which turns the normals to -y.
  ceiling.addTriangle({0, 0, 0}, {10, 0, 0}, {0, 0, 10});
  ceiling.addTriangle({10, 0, 0}, {10, 0, 10}, {0, 0, 10});
  Log::setQuiet(true);
  EXPECT_EQ(NavMesh::build(ceiling), nullptr);
  Log::setQuiet(false);
}

}  // namespace
}  // namespace bs

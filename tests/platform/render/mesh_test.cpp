/*
 * Tests triangle meshes from two sources: shapes looked up by name and meshes parsed from OBJ
 * text. One parameterised test measures a shape's bounding box, then walks its index list three at
 * a time to check the winding. The OBJ tests parse short inline strings and look at counts,
 * mirroring, generated normals and error text. Both share one convention: the cross product of a
 * triangle's edges from its first corner points to its front.
 */
#include "platform/render/mesh.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace bs {
namespace {

struct PrimitiveCase {
  const char* name;
  Vec3 size;  // bounding box extent, metres
};

class PrimitiveMesh : public ::testing::TestWithParam<PrimitiveCase> {};

TEST_P(PrimitiveMesh, HasTheEditorSizeAndWindsEveryTriangleOutward) {
  const auto mesh = Primitives::byName(GetParam().name);
  ASSERT_TRUE(mesh);
  const Vec3 extent = mesh->boundsMax() - mesh->boundsMin();
  EXPECT_NEAR(extent.x, GetParam().size.x, 1e-3f);
  EXPECT_NEAR(extent.y, GetParam().size.y, 1e-3f);
  EXPECT_NEAR(extent.z, GetParam().size.z, 1e-3f);
  const Vec3 centre = (mesh->boundsMax() + mesh->boundsMin()) * 0.5f;
  for (size_t i = 0; i < mesh->indices.size(); i += 3) {
    const Vertex &a = mesh->vertices[mesh->indices[i]], &b = mesh->vertices[mesh->indices[i + 1]],
                 &c = mesh->vertices[mesh->indices[i + 2]];
    const Vec3 n = glm::cross(b.position - a.position, c.position - a.position);
    // A triangle without area has no facing, so its zero cross product would fail the strict test
    // below.
    if (glm::length(n) < 1e-9f) continue;  // collapsed triangles at the poles
    // Outward: along the stored normals, and (for these convex shapes) away from the centre.
    EXPECT_GT(glm::dot(n, a.normal + b.normal + c.normal), 0) << "triangle " << i / 3;
    // Plane has no height and skips this. Quad has height but no depth, so its product is about 0
    // and passes through the small negative tolerance.
    if (extent.y > 0) {
      EXPECT_GE(glm::dot(n, (a.position + b.position + c.position) / 3.0f - centre), -1e-6f);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, PrimitiveMesh,
                         ::testing::Values(PrimitiveCase{"Cube", {1, 1, 1}}, PrimitiveCase{"Sphere", {1, 1, 1}},
                                           PrimitiveCase{"Capsule", {1, 2, 1}}, PrimitiveCase{"Cylinder", {1, 2, 1}},
                                           PrimitiveCase{"Plane", {10, 0, 10}}, PrimitiveCase{"Quad", {1, 1, 0}},
                                           PrimitiveCase{"Low Sphere", {1, 1, 1}}, PrimitiveCase{"Low Capsule", {1, 2, 1}},
                                           PrimitiveCase{"Low Cylinder", {1, 2, 1}}),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           // GoogleTest allows no spaces in parameter names, so "Low Sphere" runs
                           // as Low_Sphere.
                           std::replace(name.begin(), name.end(), ' ', '_');
                           return name;
                         });

TEST(PrimitiveMesh, UnknownNamesGiveNothing) { EXPECT_FALSE(Primitives::byName("Teapot")); }

TEST(ObjMesh, QuadFacesAreFannedAndMirroredIntoOurHandedness) {
  // A unit square in the x-y plane facing +z in the file's right-handed frame, with one quad.
  const char* text =
      "# square\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 0 1\n"
      "f 1/1/1 2/2/1 3/3/1 4/4/1\n";
  std::string error;
  const auto mesh = parseObj(text, &error);
  ASSERT_TRUE(mesh) << error;
  EXPECT_EQ(mesh->triangleCount(), 2u);
  // The two triangles share the quad's corners: four vertices and six indices, not six vertices.
  EXPECT_EQ(mesh->vertices.size(), 4u);
  EXPECT_FLOAT_EQ(mesh->boundsMin().x, -1);  // x mirrored
  for (size_t i = 0; i < mesh->indices.size(); i += 3) {
    const Vec3 a = mesh->vertices[mesh->indices[i]].position, b = mesh->vertices[mesh->indices[i + 1]].position,
               c = mesh->vertices[mesh->indices[i + 2]].position;
    // Mirroring x alone would turn the face backwards, so the corner order has to be reversed with
    // it to keep agreeing with the +z normal.
    EXPECT_GT(glm::dot(glm::cross(b - a, c - a), mesh->vertices[mesh->indices[i]].normal), 0);
  }
}

TEST(ObjMesh, MissingNormalsAreMadeFromTheFaces) {
  const auto mesh = parseObj("v 0 0 0\nv 0 0 1\nv 1 0 0\nf 1 2 3\n");
  ASSERT_TRUE(mesh);
  // All three points lie in the plane y = 0, so the normal is vertical; either sign is accepted.
  EXPECT_NEAR(std::abs(mesh->vertices[0].normal.y), 1, 1e-5f);
}

TEST(ObjMesh, BadIndicesAreRefusedWithTheLine) {
  std::string error;
  // Vertex 7 is asked for where two exist, on the text's third line.
  EXPECT_FALSE(parseObj("v 0 0 0\nv 1 0 0\nf 1 2 7\n", &error));
  EXPECT_NE(error.find("line 3"), std::string::npos) << error;
  EXPECT_FALSE(loadObj("/nonexistent/file.obj", &error));
  EXPECT_NE(error.find("/nonexistent/file.obj"), std::string::npos);
}

}  // namespace
}  // namespace bs

#pragma once
// Triangle meshes on the CPU: the primitive shapes every scene uses, generated in code, and OBJ
// files. Sizes follow the usual editor primitives: cube 1 m, sphere diameter 1 m, capsule and
// cylinder 2 m tall with radius 0.5 m along y, plane 10 x 10 m facing +y, quad 1 x 1 m facing -z.
//
// Triangles wind so that (b - a) x (c - a) points out of the surface.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/math.h"

namespace bs {

struct Vertex {
  Vec3 position{0};
  Vec3 normal{0, 1, 0};
  Vec2 uv{0};
};

struct MeshData {
  std::vector<Vertex> vertices;
  std::vector<uint32_t> indices;  // three per triangle

  size_t triangleCount() const { return indices.size() / 3; }
  Vec3 boundsMin() const;
  Vec3 boundsMax() const;
  // Radius of the sphere about the origin that holds every vertex.
  float boundingRadius() const;
};

namespace Primitives {
MeshData cube();
MeshData sphere(int segments = 24, int rings = 16);
MeshData capsule(int segments = 16, int capRings = 6);
MeshData cylinder(int segments = 20);
MeshData plane(int cells = 10);
MeshData quad();
// By the editor's name: "Cube", "Sphere", "Capsule", "Cylinder", "Plane", "Quad"; and coarser
// versions for crowds of small parts: "Low Sphere", "Low Capsule", "Low Cylinder".
std::optional<MeshData> byName(const std::string& name);
// The coarser version of a primitive is its name after this; the renderer draws it where the
// full one's detail would not show.
inline constexpr const char* kLowDetailPrefix = "Low ";
// Whether the named primitive is a closed surface (the plane and the quad are not).
bool isClosed(const std::string& name);
}  // namespace Primitives

// Positions, texture coordinates, normals and polygon faces (fanned into triangles). OBJ files are
// right-handed, so x is mirrored into our left-handed world and the winding turned. Returns nothing
// (and a reason in `error`) for a missing file or bad face indices.
std::optional<MeshData> loadObj(const std::string& path, std::string* error = nullptr);
std::optional<MeshData> parseObj(const std::string& text, std::string* error = nullptr);

}  // namespace bs

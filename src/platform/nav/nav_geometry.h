#pragma once
// The static ground a navmesh is built from: one triangle soup in world space. A triangle faces
// up when cross(b - a, c - a) points up; only up-facing triangles no steeper than the agents'
// slope limit become walkable, everything else is an obstacle.
#include <cstdint>
#include <vector>

#include "platform/core/math.h"

namespace bs {

struct NavGeometry {
  std::vector<float> vertices;  // x, y, z per vertex, metres
  std::vector<int> triangles;   // three vertex indices per triangle

  int vertexCount() const { return int(vertices.size() / 3); }
  int triangleCount() const { return int(triangles.size() / 3); }
  bool empty() const { return triangles.empty(); }

  void addTriangle(Vec3 a, Vec3 b, Vec3 c);
  // An indexed mesh placed by `transform` (local to world). Indices are into `meshVertices`.
  void addMesh(const std::vector<Vec3>& meshVertices, const std::vector<uint32_t>& meshIndices,
               const Mat4& transform);
  // A solid box of half size `halfExtents` centred on `center`, turned by `rotation`.
  void addBox(Vec3 center, Vec3 halfExtents, Quat rotation = Quat(1, 0, 0, 0));
  void append(const NavGeometry& other);

  // Axis-aligned bounds of every vertex; both zero when empty.
  Vec3 boundsMin() const;
  Vec3 boundsMax() const;
};

}  // namespace bs

/*
 * Appends triangles, indexed meshes, boxes and other soups to one shared vertex and index list.
 * Vertices are not merged: each call pushes its own at the end and shifts its indices by the
 * vertex count it found on entry, so earlier triangles stay correct. Index order is carried
 * through as given, since it decides which way a triangle faces.
 */
#include "platform/nav/nav_geometry.h"

#include <algorithm>

namespace bs {

namespace {

int pushVertex(std::vector<float>& vertices, Vec3 v) {
  vertices.insert(vertices.end(), {v.x, v.y, v.z});
  return int(vertices.size() / 3) - 1;
}

Vec3 vertexAt(const std::vector<float>& vertices, int index) {
  return Vec3(vertices[index * 3], vertices[index * 3 + 1], vertices[index * 3 + 2]);
}

}  // namespace

void NavGeometry::addTriangle(Vec3 a, Vec3 b, Vec3 c) {
  const int ia = pushVertex(vertices, a);
  const int ib = pushVertex(vertices, b);
  const int ic = pushVertex(vertices, c);
  triangles.insert(triangles.end(), {ia, ib, ic});
}

void NavGeometry::addMesh(const std::vector<Vec3>& meshVertices,
                          const std::vector<uint32_t>& meshIndices, const Mat4& transform) {
  // Read before the loop below grows the list: with 5 vertices already stored, mesh index 2
  // becomes 7.
  const int base = vertexCount();
  for (Vec3 v : meshVertices) pushVertex(vertices, Vec3(transform * Vec4(v, 1.0f)));
  for (uint32_t index : meshIndices) triangles.push_back(base + int(index));
}

void NavGeometry::addBox(Vec3 center, Vec3 halfExtents, Quat rotation) {
  const int base = vertexCount();
  // Corner i has +x when bit 0 is set, +y for bit 1, +z for bit 2.
  for (int i = 0; i < 8; ++i) {
    // Corner 5 (binary 101) gets the signs (+1, -1, +1). The half extents are applied before the
    // rotation, so they are measured along the box's own axes.
    const Vec3 sign((i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? 1.0f : -1.0f);
    pushVertex(vertices, center + rotation * (sign * halfExtents));
  }
  // Two triangles per face, each wound so that cross(b - a, c - a) points out of the box.
  static constexpr int kFaces[12][3] = {
      {2, 6, 7}, {2, 7, 3},  // +y
      {0, 1, 5}, {0, 5, 4},  // -y
      {1, 3, 7}, {1, 7, 5},  // +x
      {0, 4, 6}, {0, 6, 2},  // -x
      {4, 5, 7}, {4, 7, 6},  // +z
      {0, 2, 3}, {0, 3, 1},  // -z
  };
  for (const auto& face : kFaces)
    triangles.insert(triangles.end(), {base + face[0], base + face[1], base + face[2]});
}

void NavGeometry::append(const NavGeometry& other) {
  const int base = vertexCount();
  vertices.insert(vertices.end(), other.vertices.begin(), other.vertices.end());
  for (int index : other.triangles) triangles.push_back(base + index);
}

Vec3 NavGeometry::boundsMin() const {
  if (vertices.empty()) return Vec3(0);
  // Starts from a real vertex, because starting from zero would pull the origin into the bounds:
  // for x from 5 to 8 the minimum must be 5.
  Vec3 result = vertexAt(vertices, 0);
  for (int i = 1; i < vertexCount(); ++i) result = glm::min(result, vertexAt(vertices, i));
  return result;
}

Vec3 NavGeometry::boundsMax() const {
  if (vertices.empty()) return Vec3(0);
  Vec3 result = vertexAt(vertices, 0);
  for (int i = 1; i < vertexCount(); ++i) result = glm::max(result, vertexAt(vertices, i));
  return result;
}

}  // namespace bs

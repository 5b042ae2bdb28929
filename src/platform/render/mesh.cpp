/*
 * Builds the named primitive shapes and reads OBJ text, both into indexed triangle lists. Round
 * shapes are profiles swept about y by revolve, with addDisc closing the cylinder; the flat ones
 * lay out their own vertices. For the primitives, a triangle (a, b, c) is wound so that cross(b -
 * a, c - a) points to the side its normals face, and any new shape must keep to that. The OBJ path
 * mirrors x and reverses the winding to match.
 */
#include "platform/render/mesh.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <tuple>

namespace bs {
namespace {

constexpr float kPi = 3.14159265358979f;

// The corners must go round the face in winding order; the quad is split along the diagonal a-c.
void addQuad(MeshData& m, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  m.indices.insert(m.indices.end(), {a, b, c, a, c, d});
}

// A ring-by-ring surface of revolution about y. `profile(t)` gives (radius, height, normal in the
// radial/vertical plane) for t from 0 (bottom) to 1 (top).
struct ProfilePoint {
  float radius, y;
  Vec2 normal;  // (radial, vertical)
  float v;
};

// Appends to whatever the mesh already holds, hence `base`. Each profile point becomes a row of
// segments + 1 vertices: the last repeats the first one's place with u = 1 instead of 0, so a
// texture doesn't run backwards across the closing segment.
void revolve(MeshData& m, const std::vector<ProfilePoint>& profile, int segments) {
  const uint32_t base = uint32_t(m.vertices.size());
  for (const ProfilePoint& p : profile)
    for (int s = 0; s <= segments; ++s) {
      const float u = float(s) / segments;
      // Going from +z toward +x keeps the outward winding below.
      const float a = u * 2 * kPi;
      const Vec3 radial(std::sin(a), 0, std::cos(a));
      Vertex v;
      v.position = radial * p.radius + Vec3(0, p.y, 0);
      // The normal comes from the profile and not from the radius, so it is still valid at a pole
      // where the radius is 0.
      v.normal = glm::normalize(radial * p.normal.x + Vec3(0, p.normal.y, 0));
      v.uv = {u, p.v};
      m.vertices.push_back(v);
    }
  const uint32_t row = uint32_t(segments + 1);
  for (uint32_t r = 0; r + 1 < profile.size(); ++r)
    for (uint32_t s = 0; s < uint32_t(segments); ++s) {
      // a and b are neighbours on the lower row, c and d lie above them. With 8 segments a row is
      // 9 wide, so r = 1, s = 2 gives a = 11, b = 12, c = 21, d = 20.
      const uint32_t a = base + r * row + s, b = a + 1, c = a + row + 1, d = a + row;
      addQuad(m, a, b, c, d);
    }
}

// The disc gets its own rim vertices, because its normals are vertical and can't be shared with a
// side wall.
void addDisc(MeshData& m, float y, float radius, bool up, int segments) {
  const uint32_t centre = uint32_t(m.vertices.size());
  m.vertices.push_back({{0, y, 0}, {0, up ? 1.0f : -1.0f, 0}, {0.5f, 0.5f}});
  for (int s = 0; s <= segments; ++s) {
    const float a = float(s) / segments * 2 * kPi;
    m.vertices.push_back({{std::sin(a) * radius, y, std::cos(a) * radius},
                          {0, up ? 1.0f : -1.0f, 0},
                          {0.5f + 0.5f * std::sin(a), 0.5f + 0.5f * std::cos(a)}});
  }
  for (int s = 0; s < segments; ++s) {
    const uint32_t a = centre + 1 + s, b = a + 1;
    // Angles run from +z toward +x, which is counter-clockwise seen from above, so a disc facing
    // down needs the reverse order.
    if (up) m.indices.insert(m.indices.end(), {centre, a, b});
    else m.indices.insert(m.indices.end(), {centre, b, a});
  }
}

}  // namespace

Vec3 MeshData::boundsMin() const {
  Vec3 lo(0);
  // Starting from a real vertex keeps the origin out of the box of a mesh that lies away from it;
  // an empty mesh gives zero.
  if (!vertices.empty()) lo = vertices[0].position;
  for (const Vertex& v : vertices) lo = glm::min(lo, v.position);
  return lo;
}
Vec3 MeshData::boundsMax() const {
  Vec3 hi(0);
  if (!vertices.empty()) hi = vertices[0].position;
  for (const Vertex& v : vertices) hi = glm::max(hi, v.position);
  return hi;
}
// Measured from the mesh's origin, not from the middle of its bounds: the unit cube gives about
// 0.866.
float MeshData::boundingRadius() const {
  float r = 0;
  for (const Vertex& v : vertices) r = std::max(r, glm::length(v.position));
  return r;
}

namespace Primitives {

MeshData cube() {
  MeshData m;
  const Vec3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (Vec3 n : normals) {
    // Two axes across the face with t x s = n, so the corners below wind outward.
    const Vec3 s = std::abs(n.y) > 0.5f ? Vec3(1, 0, 0) : Vec3(0, 1, 0);
    // The top and bottom take x as s because y is parallel to their normals and the cross product
    // would vanish.
    const Vec3 t = glm::cross(s, n);
    const uint32_t b = uint32_t(m.vertices.size());
    const Vec2 uvs[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const Vec3 corners[4] = {-s - t, -s + t, s + t, s - t};
    // Each face has four vertices of its own so that its normal stays flat. For n = +x, s is +y
    // and t is -z, so the first corner is (0.5, -0.5, 0.5).
    for (int i = 0; i < 4; ++i) m.vertices.push_back({(n + corners[i]) * 0.5f, n, uvs[i]});
    addQuad(m, b, b + 1, b + 2, b + 3);
  }
  return m;
}

MeshData sphere(int segments, int rings) {
  MeshData m;
  std::vector<ProfilePoint> profile;
  for (int r = 0; r <= rings; ++r) {
    // Runs from -90 to 90 degrees, bottom to top, as the winding in revolve expects.
    const float phi = -kPi / 2 + kPi * r / rings;
    const float ring = (r == 0 || r == rings) ? 0.0f : 0.5f * std::cos(phi);  // exact poles, no slivers
    profile.push_back({ring, 0.5f * std::sin(phi), {std::cos(phi), std::sin(phi)}, float(r) / rings});
  }
  revolve(m, profile, segments);
  return m;
}

// The lower cap ends at y = -0.5 and the upper one starts at 0.5 with the same radius, so the band
// revolve puts between those two rows is the cylinder part. With capRings = 3 there are 8 rows and
// 7 bands.
MeshData capsule(int segments, int capRings) {
  MeshData m;
  std::vector<ProfilePoint> profile;
  const float radius = 0.5f, half = 0.5f;  // cylinder part from -0.5 to 0.5, caps to +-1
  for (int r = 0; r <= capRings; ++r) {
    const float phi = -kPi / 2 + (kPi / 2) * r / capRings;
    const float y = -half + radius * std::sin(phi);
    // Exactly 0 at the pole (cos gives ~1e-8), so the pole fan collapses instead of leaving slivers.
    const float ring = r == 0 ? 0.0f : radius * std::cos(phi);
    profile.push_back({ring, y, {std::cos(phi), std::sin(phi)}, (y + 1) / 2});
  }
  for (int r = 0; r <= capRings; ++r) {
    const float phi = (kPi / 2) * r / capRings;
    const float y = half + radius * std::sin(phi);
    const float ring = r == capRings ? 0.0f : radius * std::cos(phi);
    profile.push_back({ring, y, {std::cos(phi), std::sin(phi)}, (y + 1) / 2});
  }
  revolve(m, profile, segments);
  return m;
}

MeshData cylinder(int segments) {
  MeshData m;
  revolve(m, {{0.5f, -1, {1, 0}, 0}, {0.5f, 1, {1, 0}, 1}}, segments);
  addDisc(m, 1, 0.5f, true, segments);
  addDisc(m, -1, 0.5f, false, segments);
  return m;
}

MeshData plane(int cells) {
  MeshData m;
  // At least one cell, since the coordinates are divided by the count.
  cells = std::max(1, cells);
  for (int z = 0; z <= cells; ++z)
    for (int x = 0; x <= cells; ++x) {
      const float u = float(x) / cells, v = float(z) / cells;
      m.vertices.push_back({{(u - 0.5f) * 10, 0, (v - 0.5f) * 10}, {0, 1, 0}, {u, v}});
    }
  const uint32_t row = uint32_t(cells + 1);
  for (uint32_t z = 0; z < uint32_t(cells); ++z)
    for (uint32_t x = 0; x < uint32_t(cells); ++x) {
      const uint32_t a = z * row + x;
      addQuad(m, a, a + row, a + row + 1, a + 1);
    }
  return m;
}

MeshData quad() {
  MeshData m;
  const Vec3 n(0, 0, -1);
  m.vertices = {{{-0.5f, -0.5f, 0}, n, {0, 0}},
                {{0.5f, -0.5f, 0}, n, {1, 0}},
                {{0.5f, 0.5f, 0}, n, {1, 1}},
                {{-0.5f, 0.5f, 0}, n, {0, 1}}};
  // The quad faces -z, so its corners are taken in the order 0, 3, 2, 1.
  addQuad(m, 0, 3, 2, 1);
  return m;
}

std::optional<MeshData> byName(const std::string& name) {
  if (name == "Cube") return cube();
  if (name == "Sphere") return sphere();
  if (name == "Capsule") return capsule();
  if (name == "Cylinder") return cylinder();
  if (name == "Plane") return plane();
  if (name == "Quad") return quad();
  // Crowds: a quarter of the triangles, the same sizes.
  if (name == "Low Sphere") return sphere(12, 8);
  if (name == "Low Capsule") return capsule(8, 3);
  if (name == "Low Cylinder") return cylinder(8);
  return std::nullopt;
}

// Unknown names count as not closed; the mesh is built just to learn whether the name exists.
bool isClosed(const std::string& name) { return name != "Plane" && name != "Quad" && byName(name).has_value(); }

}  // namespace Primitives

// Reads the v, vn, vt and f lines and skips all others. Faces may refer only to data that appears
// above them, as indices are checked against what has been read so far.
std::optional<MeshData> parseObj(const std::string& text, std::string* error) {
  std::vector<Vec3> positions, normals;
  std::vector<Vec2> uvs;
  MeshData m;
  // Maps a (position, uv, normal) triple to its vertex, so corners that agree in all three share
  // one, and a hard edge or uv seam splits it.
  std::map<std::tuple<int, int, int>, uint32_t> seen;
  std::istringstream in(text);
  std::string line;
  int lineNo = 0;
  auto fail = [&](const std::string& why) {
    if (error) *error = "line " + std::to_string(lineNo) + ": " + why;
    return std::nullopt;
  };
  // OBJ counts from 1, and negative indices count back from the latest entry: with 8 positions, 3
  // becomes 2 and -1 becomes 7. A position index of 0 becomes 8, which the range check rejects.
  auto resolve = [](int i, size_t count) { return i > 0 ? i - 1 : int(count) + i; };
  while (std::getline(in, line)) {
    ++lineNo;
    std::istringstream ls(line);
    std::string tag;
    ls >> tag;
    if (tag == "v") {
      Vec3 p;
      ls >> p.x >> p.y >> p.z;
      positions.push_back({-p.x, p.y, p.z});
    } else if (tag == "vn") {
      Vec3 n;
      ls >> n.x >> n.y >> n.z;
      normals.push_back({-n.x, n.y, n.z});
    } else if (tag == "vt") {
      Vec2 t;
      ls >> t.x >> t.y;
      uvs.push_back(t);
    } else if (tag == "f") {
      std::vector<uint32_t> face;
      std::string corner;
      while (ls >> corner) {
        int vi = 0, ti = 0, ni = 0;
        // The patterns go from the fullest to the barest, since a plain "%d" would also match the
        // start of "5//7" and lose the normal.
        if (std::sscanf(corner.c_str(), "%d/%d/%d", &vi, &ti, &ni) != 3 &&
            std::sscanf(corner.c_str(), "%d//%d", &vi, &ni) != 2 &&
            std::sscanf(corner.c_str(), "%d/%d", &vi, &ti) != 2 && std::sscanf(corner.c_str(), "%d", &vi) != 1)
          return fail("bad face corner '" + corner + "'");
        const int p = resolve(vi, positions.size());
        const int t = ti ? resolve(ti, uvs.size()) : -1;
        const int n = ni ? resolve(ni, normals.size()) : -1;
        // -1 also marks an absent uv or normal, so a negative t or n is an error only when the
        // corner gave an index.
        if (p < 0 || p >= int(positions.size()) || t >= int(uvs.size()) || n >= int(normals.size()) ||
            (ti && t < 0) || (ni && n < 0))
          return fail("face index out of range in '" + corner + "'");
        auto [it, added] = seen.try_emplace({p, t, n}, uint32_t(m.vertices.size()));
        if (added) m.vertices.push_back({positions[p], n >= 0 ? normals[n] : Vec3(0), t >= 0 ? uvs[t] : Vec2(0)});
        face.push_back(it->second);
      }
      // A face of n corners becomes n - 2 triangles: 0 1 2 3 gives (0, 2, 1) and (0, 3, 2).
      if (face.size() < 3) return fail("a face needs three corners");
      // Mirroring x turns the winding, so fan the other way round.
      for (size_t i = 1; i + 1 < face.size(); ++i) m.indices.insert(m.indices.end(), {face[0], face[i + 1], face[i]});
    }
  }
  if (m.indices.empty()) return fail("no faces");
  if (normals.empty()) {
    // Smooth normals from the faces when the file has none.
    for (size_t i = 0; i < m.indices.size(); i += 3) {
      Vertex &a = m.vertices[m.indices[i]], &b = m.vertices[m.indices[i + 1]], &c = m.vertices[m.indices[i + 2]];
      // Left unnormalised, its length is twice the triangle's area, so larger faces weigh more in
      // the sum.
      const Vec3 n = glm::cross(b.position - a.position, c.position - a.position);
      a.normal += n;
      b.normal += n;
      c.normal += n;
    }
    // Vertices whose sum is practically zero are skipped to avoid dividing by zero.
    for (Vertex& v : m.vertices)
      if (glm::length(v.normal) > 1e-12f) v.normal = glm::normalize(v.normal);
  }
  return m;
}

std::optional<MeshData> loadObj(const std::string& path, std::string* error) {
  std::ifstream f(path);
  if (!f) {
    if (error) *error = "cannot open " + path;
    return std::nullopt;
  }
  std::stringstream ss;
  ss << f.rdbuf();
  auto m = parseObj(ss.str(), error);
  if (!m && error) *error = path + ": " + *error;
  return m;
}

}  // namespace bs

#pragma once
// A tiled Detour navmesh built with Recast from static ground. Tiles keep a battle map's build
// well under a second and leave room for maps of a kilometre or more.
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/core/math.h"
#include "platform/nav/nav_geometry.h"

class dtNavMesh;
class dtNavMeshQuery;

namespace bs {

struct NavMeshSettings {
  // The largest agent the mesh is carved for.
  float agentRadius = 0.5f;     // m; walls and drops are kept this far from the walkable area
  float agentHeight = 2.0f;     // m; lower clearances are not walkable
  float agentMaxClimb = 0.4f;   // m; higher steps are walls
  float agentMaxSlope = 45.0f;  // degrees from horizontal

  float cellSize = 0.25f;    // m, horizontal voxel; half the agent radius keeps erosion exact
  float cellHeight = 0.1f;   // m, vertical voxel
  int tileSize = 128;        // voxels per tile side (32 m at 0.25 m)
  float minRegionArea = 4.0f;     // m²; walkable islands smaller than this are dropped
  float mergeRegionArea = 25.0f;  // m²; regions smaller than this merge into neighbours
  float maxEdgeLength = 12.0f;    // m; longer outline edges are split
  float maxEdgeError = 1.3f;      // voxels an outline may stray from the voxel border
  float detailSampleDistance = 1.5f;  // m; 0 skips the height detail
  float detailMaxError = 0.1f;        // m
};

// A point on the mesh and the Detour polygon (dtPolyRef) it lies in.
struct NavMeshPoint {
  Vec3 position{0};
  uint32_t polygon = 0;
};

class NavMesh {
 public:
  // Builds the mesh; null (with an error logged) when the geometry is empty or nothing is
  // walkable.
  static std::unique_ptr<NavMesh> build(const NavGeometry& geometry,
                                        const NavMeshSettings& settings = {});
  ~NavMesh();
  NavMesh(const NavMesh&) = delete;
  NavMesh& operator=(const NavMesh&) = delete;

  const NavMeshSettings& settings() const { return settings_; }
  int tileCount() const;
  int polygonCount() const;

  // The nearest point on the mesh, searched in a box that widens from a few metres to the
  // whole map; none only for an empty mesh. The nearest-point searches use none of the query's
  // scratch space, so any thread may ask them while another does.
  std::optional<Vec3> nearestPoint(Vec3 point) const;
  // The nearest point within `halfExtents` of `point`, or none.
  std::optional<Vec3> nearestPoint(Vec3 point, Vec3 halfExtents) const;
  std::optional<NavMeshPoint> nearestMeshPoint(Vec3 point) const;
  std::optional<NavMeshPoint> nearestMeshPoint(Vec3 point, Vec3 halfExtents) const;
  // Length (m) of the shortest walk between the mesh points nearest to `from` and `to`; none
  // when the two are not connected.
  std::optional<float> pathLength(Vec3 from, Vec3 to) const;

  // The Detour objects, for the crowd and for benchmarks against the raw library.
  dtNavMesh* detourMesh() const { return mesh_; }
  dtNavMeshQuery* detourQuery() const { return query_; }
  // A query of its own for another thread (path searches need one each), with detourQuery()'s
  // node budget, so that it finds the same paths.
  struct QueryDeleter {
    void operator()(dtNavMeshQuery* query) const;
  };
  std::unique_ptr<dtNavMeshQuery, QueryDeleter> newDetourQuery() const;

 private:
  NavMesh(dtNavMesh* mesh, const NavMeshSettings& settings, Vec3 boundsMin, Vec3 boundsMax);

  dtNavMesh* mesh_ = nullptr;
  dtNavMeshQuery* query_ = nullptr;
  NavMeshSettings settings_;
  Vec3 boundsMin_, boundsMax_;  // of the geometry the mesh was built from
};

}  // namespace bs

/*
 * Turns the scene's static triangles into a tiled Detour navmesh with Recast, and answers
 * nearest-point and path-length questions on it. A build marks the triangles gentle enough to walk
 * on, sorts them into square tiles, and takes each tile through voxels, regions, outlines and
 * polygons to a data block that the Detour mesh takes over. A tile that yields nothing leaves a
 * hole, and the build fails only when no tile gives a polygon. The finished NavMesh owns the
 * Detour mesh and one query object, which its own lookups share; newDetourQuery hands out further
 * ones.
 */
#include "platform/nav/navmesh.h"

#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/core/log.h"

namespace bs {

namespace {

// Detour's default query filter passes a polygon only if it has at least one flag set, so this bit
// is what makes a polygon visible to the queries below.
constexpr unsigned short kWalkableFlag = 1;
// Search nodes a query can hold; a path search that runs out of them ends with a partial path,
// which pathLength reports as no path.
constexpr int kQueryNodes = 4096;
// The longest polygon corridor pathLength can hold. A longer one is cut off before its end polygon
// and so counts as unreachable.
constexpr int kMaxPathPolys = 256;
constexpr int kVertsPerPoly = 6;

// Recast reports its failures through the context; only errors are worth a log line.
class RecastContext : public rcContext {
 public:
  // The base constructor switches on both logging and timers; only the logging is wanted.
  RecastContext() : rcContext(true) { enableTimer(false); }

 protected:
  void doLog(const rcLogCategory category, const char* message, const int length) override {
    if (category == RC_LOG_ERROR) Log::error("navmesh: " + std::string(message, size_t(length)));
  }
};

// The free function is part of the type, so the deleter holds no state and the owning pointers
// below stay as small as raw ones.
template <auto Free>
struct RecastDeleter {
  template <class T>
  void operator()(T* p) const { Free(p); }
};
using Heightfield = std::unique_ptr<rcHeightfield, RecastDeleter<rcFreeHeightField>>;
using CompactHeightfield =
    std::unique_ptr<rcCompactHeightfield, RecastDeleter<rcFreeCompactHeightfield>>;
using ContourSet = std::unique_ptr<rcContourSet, RecastDeleter<rcFreeContourSet>>;
using PolyMesh = std::unique_ptr<rcPolyMesh, RecastDeleter<rcFreePolyMesh>>;
using PolyMeshDetail = std::unique_ptr<rcPolyMeshDetail, RecastDeleter<rcFreePolyMeshDetail>>;

// The map cut into square tiles starting at the geometry's lower corner.
struct TileGrid {
  Vec3 boundsMin, boundsMax;
  float tileWorldSize = 0;  // m
  int columns = 0, rows = 0;
};

TileGrid makeTileGrid(const NavGeometry& geometry, const NavMeshSettings& settings) {
  TileGrid grid;
  grid.boundsMin = geometry.boundsMin();
  grid.boundsMax = geometry.boundsMax();
  grid.tileWorldSize = float(settings.tileSize) * settings.cellSize;
  const Vec3 size = grid.boundsMax - grid.boundsMin;
  // Rounded up so that a partly filled last tile still exists, and at least 1 so that ground
  // without extent on an axis gets a tile. With 64 cells of 0.25 m a tile is 16 m, and a 100 m map
  // needs 7 columns (6.25 rounded up).
  grid.columns = std::max(1, int(std::ceil(size.x / grid.tileWorldSize)));
  grid.rows = std::max(1, int(std::ceil(size.z / grid.tileWorldSize)));
  return grid;
}

// Recast's settings for one tile, with lengths turned from metres into whole cells. Rounding goes
// to the cautious side: height and radius up, climb down. With cells of 0.25 m, a height of 1.9 m
// becomes 8 cells, a radius of 0.6 m becomes 3, and a climb of 0.4 m becomes 1.
rcConfig tileConfig(const NavMeshSettings& s, const TileGrid& grid, int tx, int tz) {
  rcConfig cfg{};
  cfg.cs = s.cellSize;
  cfg.ch = s.cellHeight;
  cfg.walkableSlopeAngle = s.agentMaxSlope;
  cfg.walkableHeight = int(std::ceil(s.agentHeight / s.cellHeight));
  cfg.walkableClimb = int(std::floor(s.agentMaxClimb / s.cellHeight));
  cfg.walkableRadius = int(std::ceil(s.agentRadius / s.cellSize));
  cfg.maxEdgeLen = int(s.maxEdgeLength / s.cellSize);
  cfg.maxSimplificationError = s.maxEdgeError;
  // Areas are counted in cells: 8 m² at a cell size of 0.25 m is 8 / 0.0625 = 128 cells.
  cfg.minRegionArea = int(s.minRegionArea / (s.cellSize * s.cellSize));
  cfg.mergeRegionArea = int(s.mergeRegionArea / (s.cellSize * s.cellSize));
  cfg.maxVertsPerPoly = kVertsPerPoly;
  cfg.tileSize = s.tileSize;
  // The border lets erosion and region building see past the tile edge, so tiles meet cleanly.
  cfg.borderSize = cfg.walkableRadius + 3;
  // The voxel field covers the tile and a border on both sides: 64 cells with a border of 6 make
  // 76.
  cfg.width = cfg.tileSize + cfg.borderSize * 2;
  cfg.height = cfg.width;
  // Zero turns off height sampling along edges and inside polygons; spacing finer than about a
  // cell would find nothing the voxels don't already hold.
  cfg.detailSampleDist = s.detailSampleDistance < 0.9f * s.cellSize ? 0 : s.detailSampleDistance;
  cfg.detailSampleMaxError = s.detailMaxError;

  const float border = float(cfg.borderSize) * cfg.cs;
  // The box reaches past the tile by the border on each side. With 16 m tiles and a 1.5 m border,
  // column 1 spans 14.5 m to 33.5 m from the lower corner, overlapping its neighbours.
  cfg.bmin[0] = grid.boundsMin.x + float(tx) * grid.tileWorldSize - border;
  // Half a cell low: see lowerToTheGround.
  cfg.bmin[1] = grid.boundsMin.y - 0.5f * cfg.ch;
  cfg.bmin[2] = grid.boundsMin.z + float(tz) * grid.tileWorldSize - border;
  cfg.bmax[0] = grid.boundsMin.x + float(tx + 1) * grid.tileWorldSize + border;
  cfg.bmax[1] = grid.boundsMax.y;
  cfg.bmax[2] = grid.boundsMin.z + float(tz + 1) * grid.tileWorldSize + border;
  return cfg;
}

// Each tile's triangles: those whose horizontal bounds reach into the tile or its border.
std::vector<std::vector<int>> bucketTriangles(const NavGeometry& geometry, const TileGrid& grid,
                                              float border) {
  // Row by row: tile (x, z) is at z * columns + x, the same index NavMesh::build reads with.
  std::vector<std::vector<int>> buckets(size_t(grid.columns * grid.rows));
  const float* v = geometry.vertices.data();
  for (int t = 0; t < geometry.triangleCount(); ++t) {
    const int* tri = &geometry.triangles[size_t(t) * 3];
    float minX = v[tri[0] * 3], maxX = minX, minZ = v[tri[0] * 3 + 2], maxZ = minZ;
    for (int k = 1; k < 3; ++k) {
      minX = std::min(minX, v[tri[k] * 3]);
      maxX = std::max(maxX, v[tri[k] * 3]);
      minZ = std::min(minZ, v[tri[k] * 3 + 2]);
      maxZ = std::max(maxZ, v[tri[k] * 3 + 2]);
    }
    // The clamp keeps reaches beyond the map in the outermost tiles. A vertex exactly on the far
    // edge needs it too: at 32 m with 16 m tiles the division gives column 2, while the last one
    // is 1.
    auto tileOf = [&](float world, float origin, int count) {
      return std::clamp(int(std::floor((world - origin) / grid.tileWorldSize)), 0, count - 1);
    };
    // Widening the triangle by the border is the same as widening each tile, so one near a seam
    // lands in the buckets on both sides.
    const int x0 = tileOf(minX - border, grid.boundsMin.x, grid.columns);
    const int x1 = tileOf(maxX + border, grid.boundsMin.x, grid.columns);
    const int z0 = tileOf(minZ - border, grid.boundsMin.z, grid.rows);
    const int z1 = tileOf(maxZ + border, grid.boundsMin.z, grid.rows);
    for (int z = z0; z <= z1; ++z)
      for (int x = x0; x <= x1; ++x) buckets[size_t(z * grid.columns + x)].push_back(t);
  }
  return buckets;
}

// Voxelizes the tile's triangles and keeps the spans an agent can stand on.
CompactHeightfield voxelize(rcContext& ctx, const rcConfig& cfg, const NavGeometry& geometry,
                            const std::vector<unsigned char>& areas,
                            const std::vector<int>& tileTriangles) {
  Heightfield solid(rcAllocHeightfield());
  if (!solid || !rcCreateHeightfield(&ctx, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax,
                                     cfg.cs, cfg.ch))
    return nullptr;
  std::vector<int> tris;
  std::vector<unsigned char> triAreas;
  tris.reserve(tileTriangles.size() * 3);
  triAreas.reserve(tileTriangles.size());
  for (int t : tileTriangles) {
    // Only the indices are picked out per tile; they still point into the whole geometry's vertex
    // array. The area list grows in step with them, one entry per triangle.
    tris.insert(tris.end(), &geometry.triangles[size_t(t) * 3], &geometry.triangles[size_t(t) * 3] + 3);
    triAreas.push_back(areas[size_t(t)]);
  }
  // Steep triangles are rasterized too, as unwalkable spans, so they still block the way and limit
  // headroom. Where spans merge, tops within the climb height of each other keep the walkable
  // mark.
  if (!rcRasterizeTriangles(&ctx, geometry.vertices.data(), geometry.vertexCount(), tris.data(),
                            triAreas.data(), int(triAreas.size()), *solid, cfg.walkableClimb))
    return nullptr;
  // The order matters: this first filter makes low obstacles such as kerbs walkable again, and run
  // after the ledge filter it could bring back spans that one had removed. The last filter drops
  // spans with too little headroom.
  rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *solid);
  rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid);
  rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *solid);

  // The compact field describes the open space above the spans. Erosion then takes the agent's
  // radius off every edge, so the mesh holds places for an agent's centre and later steps need no
  // distance to walls.
  CompactHeightfield compact(rcAllocCompactHeightfield());
  if (!compact ||
      !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid, *compact) ||
      !rcErodeWalkableArea(&ctx, cfg.walkableRadius, *compact))
    return nullptr;
  return compact;
}

struct TileMeshes {
  PolyMesh polys;
  PolyMeshDetail detail;
};

// Regions (watershed: the best polygons for open fields), outlines, then convex polygons.
std::optional<TileMeshes> polygonize(rcContext& ctx, const rcConfig& cfg,
                                     rcCompactHeightfield& compact) {
  // The watershed grows regions out of the distance field, so that has to be built first. Passing
  // the border size keeps border cells out of the regions: they have done their work in filtering
  // and erosion, and the neighbouring tile covers that ground.
  if (!rcBuildDistanceField(&ctx, compact) ||
      !rcBuildRegions(&ctx, compact, cfg.borderSize, cfg.minRegionArea, cfg.mergeRegionArea))
    return std::nullopt;
  ContourSet contours(rcAllocContourSet());
  if (!contours || !rcBuildContours(&ctx, compact, cfg.maxSimplificationError, cfg.maxEdgeLen,
                                    *contours))
    return std::nullopt;
  // Triangles without room to stand on end up here, for instance when erosion has eaten the whole
  // surface. It is an ordinary empty tile, so nothing is logged.
  if (contours->nconts == 0) return std::nullopt;
  TileMeshes meshes{PolyMesh(rcAllocPolyMesh()), PolyMeshDetail(rcAllocPolyMeshDetail())};
  if (!meshes.polys || !meshes.detail ||
      !rcBuildPolyMesh(&ctx, *contours, cfg.maxVertsPerPoly, *meshes.polys) ||
      !rcBuildPolyMeshDetail(&ctx, *meshes.polys, compact, cfg.detailSampleDist,
                             cfg.detailSampleMaxError, *meshes.detail))
    return std::nullopt;
  if (meshes.polys->npolys == 0) return std::nullopt;
  return meshes;
}

// Recast stands the mesh on top of the voxel a surface falls in: a flat surface is raised by
// up to a cell height (a whole cell when it lies on a voxel boundary, since a span is at least
// one cell tall), and the detail mesh's own vertices by one more. With the voxel grid started
// half a cell low, surfaces at whole cells above the ground's lowest point (boxes of round
// sizes: most level geometry) come out exactly half a cell high; this takes that half cell and
// the detail lift off, so agents stand on the ground instead of 0.1-0.2 m above it.
void lowerToTheGround(TileMeshes& meshes, float cellHeight) {
  // Polygon vertices are whole cells counted from bmin, so moving the bounds moves them all;
  // detail vertices are world positions and move one by one. With 0.2 m cells, a floor 1.0 m above
  // the lowest point is 5.5 cells up in the lowered grid and rounds to 6, which is 1.1 m. Its
  // detail vertices stand at 1.3 m. Taking off 0.1 m and 0.3 m brings both to 1.0 m.
  meshes.polys->bmin[1] -= 0.5f * cellHeight;
  meshes.polys->bmax[1] -= 0.5f * cellHeight;
  rcPolyMeshDetail& detail = *meshes.detail;
  for (int i = 0; i < detail.nverts; ++i) detail.verts[i * 3 + 1] -= 1.5f * cellHeight;
}

// Null data means that the tile has nothing to add.
struct TileData {
  unsigned char* data = nullptr;  // dtAlloc'ed; the navmesh frees it once added
  int size = 0;
};

TileData toDetourTile(const rcConfig& cfg, const NavMeshSettings& s, TileMeshes& meshes, int tx,
                      int tz) {
  rcPolyMesh& pm = *meshes.polys;
  // Recast leaves the flags at zero, and the default filter would then reject every polygon.
  for (int i = 0; i < pm.npolys; ++i) pm.flags[i] = pm.areas[i] == RC_WALKABLE_AREA ? kWalkableFlag : 0;
  dtNavMeshCreateParams params{};
  params.verts = pm.verts;
  params.vertCount = pm.nverts;
  params.polys = pm.polys;
  params.polyAreas = pm.areas;
  params.polyFlags = pm.flags;
  params.polyCount = pm.npolys;
  params.nvp = pm.nvp;
  params.detailMeshes = meshes.detail->meshes;
  params.detailVerts = meshes.detail->verts;
  params.detailVertsCount = meshes.detail->nverts;
  params.detailTris = meshes.detail->tris;
  params.detailTriCount = meshes.detail->ntris;
  // These three are in metres, unlike their namesakes in rcConfig, which count cells.
  params.walkableHeight = s.agentHeight;
  params.walkableRadius = s.agentRadius;
  params.walkableClimb = s.agentMaxClimb;
  params.tileX = tx;
  // Detour calls the second grid axis y; here it runs along world z.
  params.tileY = tz;
  // These are the bounds lowerToTheGround has shifted, so that step has to come before this one.
  rcVcopy(params.bmin, pm.bmin);
  rcVcopy(params.bmax, pm.bmax);
  params.cs = cfg.cs;
  params.ch = cfg.ch;
  params.buildBvTree = true;
  TileData tile;
  // The arrays are copied into one new block, so the Recast meshes can be freed once this returns.
  if (!dtCreateNavMeshData(&params, &tile.data, &tile.size)) return {};
  return tile;
}

TileData buildTile(rcContext& ctx, const NavMeshSettings& settings, const TileGrid& grid,
                   const NavGeometry& geometry, const std::vector<unsigned char>& areas,
                   const std::vector<int>& tileTriangles, int tx, int tz) {
  if (tileTriangles.empty()) return {};
  const rcConfig cfg = tileConfig(settings, grid, tx, tz);
  CompactHeightfield compact = voxelize(ctx, cfg, geometry, areas, tileTriangles);
  if (!compact) return {};
  std::optional<TileMeshes> meshes = polygonize(ctx, cfg, *compact);
  if (!meshes) return {};
  lowerToTheGround(*meshes, cfg.ch);
  return toDetourTile(cfg, settings, *meshes, tx, tz);
}

// The smallest power of two not below v: 35 gives 64, 64 stays 64, and 0 gives 1.
unsigned nextPowerOfTwo(unsigned v) {
  unsigned p = 1;
  while (p < v) p <<= 1;
  return p;
}

// The position of the highest set bit: 64 gives 6, and both 1 and 0 give 0.
int log2Floor(unsigned v) {
  int bits = 0;
  while (v >>= 1) ++bits;
  return bits;
}

dtNavMesh* createTiledMesh(const TileGrid& grid) {
  // Poly refs are 32 bits: tile bits + polygon bits must leave at least 10 bits of salt.
  const int tileBits = std::min(log2Floor(nextPowerOfTwo(unsigned(grid.columns * grid.rows))), 14);
  // 35 tiles round up to 64 and take 6 bits, leaving 16 for up to 65536 polygons in a tile. At the
  // limit of 16384 tiles, 14 bits go to tiles and 8 remain, for 256 polygons each. Bigger tiles
  // therefore leave more polygon room in two ways: fewer tiles and wider indices.
  const int polyBits = 22 - tileBits;
  dtNavMeshParams params{};
  // The same corner and tile size as TileGrid, so a tile's coordinates mean the same square to
  // Detour as they did to the build.
  params.orig[0] = grid.boundsMin.x;
  params.orig[1] = grid.boundsMin.y;
  params.orig[2] = grid.boundsMin.z;
  params.tileWidth = grid.tileWorldSize;
  params.tileHeight = grid.tileWorldSize;
  params.maxTiles = 1 << tileBits;
  params.maxPolys = 1 << polyBits;
  dtNavMesh* mesh = dtAllocNavMesh();
  if (mesh && dtStatusFailed(mesh->init(&params))) {
    dtFreeNavMesh(mesh);
    return nullptr;
  }
  return mesh;
}

}  // namespace

std::unique_ptr<NavMesh> NavMesh::build(const NavGeometry& geometry,
                                        const NavMeshSettings& settings) {
  if (geometry.empty()) {
    Log::error("navmesh: no static ground to build from");
    return nullptr;
  }
  const TileGrid grid = makeTileGrid(geometry, settings);
  // 1 << 14 is the most tiles createTiledMesh can give indices to.
  if (grid.columns * grid.rows > (1 << 14)) {
    Log::error("navmesh: the map needs " + std::to_string(grid.columns * grid.rows) +
               " tiles, more than 16384; raise tileSize");
    return nullptr;
  }
  dtNavMesh* mesh = createTiledMesh(grid);
  if (!mesh) {
    Log::error("navmesh: Detour could not set up the tiled mesh");
    return nullptr;
  }
  // From here on the result owns the Detour mesh, so the early return below frees it; the raw
  // pointer is only used to add tiles.
  std::unique_ptr<NavMesh> result(new NavMesh(mesh, settings, grid.boundsMin, grid.boundsMax));

  RecastContext ctx;
  // Marking only ever sets the walkable area, so triangles that are too steep, or whose winding
  // faces them downward, keep the null area given here.
  std::vector<unsigned char> areas(size_t(geometry.triangleCount()), RC_NULL_AREA);
  rcMarkWalkableTriangles(&ctx, settings.agentMaxSlope, geometry.vertices.data(),
                          geometry.vertexCount(), geometry.triangles.data(),
                          geometry.triangleCount(), areas.data());
  // Has to match borderSize in tileConfig. With a narrower margin here, tiles would miss triangles
  // inside their border and erode differently from their neighbours along the seam.
  const int borderCells = int(std::ceil(settings.agentRadius / settings.cellSize)) + 3;
  const auto buckets = bucketTriangles(geometry, grid, float(borderCells) * settings.cellSize);
  for (int tz = 0; tz < grid.rows; ++tz) {
    for (int tx = 0; tx < grid.columns; ++tx) {
      const TileData tile = buildTile(ctx, settings, grid, geometry, areas,
                                      buckets[size_t(tz * grid.columns + tx)], tx, tz);
      if (!tile.data) continue;
      // With this flag the mesh frees the block itself, but only if it has accepted the tile;
      // after a failure the block is still ours to free.
      if (dtStatusFailed(mesh->addTile(tile.data, tile.size, DT_TILE_FREE_DATA, 0, nullptr)))
        dtFree(tile.data);
    }
  }
  if (result->polygonCount() == 0) {
    Log::error("navmesh: the static ground has no walkable surface");
    return nullptr;
  }
  return result;
}

// Takes ownership of the Detour mesh.
NavMesh::NavMesh(dtNavMesh* mesh, const NavMeshSettings& settings, Vec3 boundsMin,
                 Vec3 boundsMax)
    : mesh_(mesh),
      query_(dtAllocNavMeshQuery()),
      settings_(settings),
      boundsMin_(boundsMin),
      boundsMax_(boundsMax) {
  query_->init(mesh_, kQueryNodes);
}

NavMesh::~NavMesh() {
  // The query refers to the mesh, so it goes first.
  dtFreeNavMeshQuery(query_);
  dtFreeNavMesh(mesh_);
}

void NavMesh::QueryDeleter::operator()(dtNavMeshQuery* query) const { dtFreeNavMeshQuery(query); }

// A query keeps its search state inside itself, so each concurrent user needs its own. It refers
// to this mesh and must be gone before the NavMesh is.
std::unique_ptr<dtNavMeshQuery, NavMesh::QueryDeleter> NavMesh::newDetourQuery() const {
  std::unique_ptr<dtNavMeshQuery, QueryDeleter> query(dtAllocNavMeshQuery());
  query->init(mesh_, kQueryNodes);
  return query;
}

int NavMesh::tileCount() const {
  // The const pointer is needed: Detour's getTile is public only in its const form.
  const dtNavMesh* mesh = mesh_;
  int count = 0;
  // This walks every slot, and there are as many as the rounded-up power of two; a slot without a
  // tile has no header.
  for (int i = 0; i < mesh->getMaxTiles(); ++i)
    if (mesh->getTile(i)->header) ++count;
  return count;
}

int NavMesh::polygonCount() const {
  const dtNavMesh* mesh = mesh_;
  int count = 0;
  for (int i = 0; i < mesh->getMaxTiles(); ++i)
    if (const dtMeshHeader* header = mesh->getTile(i)->header) count += header->polyCount;
  return count;
}

// Detour writes its reference straight into NavMeshPoint::polygon, so a Detour built with 64-bit
// references would write past the field.
static_assert(sizeof(dtPolyRef) == sizeof(uint32_t), "NavMeshPoint stores 32-bit poly refs");

std::optional<NavMeshPoint> NavMesh::nearestMeshPoint(Vec3 point, Vec3 halfExtents) const {
  const dtQueryFilter filter;
  NavMeshPoint found;
  // Vectors go to Detour as a pointer to x, which relies on x, y and z lying next to each other.
  // Polygon 0 is Detour's null reference.
  query_->findNearestPoly(&point.x, &halfExtents.x, &filter, &found.polygon, &found.position.x);
  if (!found.polygon) return std::nullopt;
  return found;
}

std::optional<NavMeshPoint> NavMesh::nearestMeshPoint(Vec3 point) const {
  // Widen the box fourfold until it finds the mesh or holds the whole map.
  const Vec3 farthest = glm::max(glm::abs(point - boundsMin_), glm::abs(point - boundsMax_));
  // The distance to the farther side of the map on its longest axis, with a metre to spare: a box
  // this large around the point holds the whole map, so a miss there is final.
  const float reach = std::max({farthest.x, farthest.y, farthest.z}) + 1.0f;
  // With a reach of 101 m the half sizes are 2, 8, 32 and then 101. Small boxes come first because
  // a search costs more the more polygons its box touches. The height never falls below two agent
  // heights, so a point somewhat above the floor is found early.
  for (float half = 2.0f;; half *= 4.0f) {
    const float h = std::min(half, reach);
    if (auto found = nearestMeshPoint(point, Vec3(h, std::max(h, 2.0f * settings_.agentHeight), h)))
      return found;
    if (h >= reach) return std::nullopt;
  }
}

std::optional<Vec3> NavMesh::nearestPoint(Vec3 point, Vec3 halfExtents) const {
  if (auto found = nearestMeshPoint(point, halfExtents)) return found->position;
  return std::nullopt;
}

std::optional<Vec3> NavMesh::nearestPoint(Vec3 point) const {
  if (auto found = nearestMeshPoint(point)) return found->position;
  return std::nullopt;
}

// Both ends are first moved to the mesh, at most a few metres away; no answer if either finds none
// or no complete path joins them. Although const, this writes to the shared query's search state,
// so other threads should search with a query from newDetourQuery.
std::optional<float> NavMesh::pathLength(Vec3 from, Vec3 to) const {
  const dtQueryFilter filter;
  const Vec3 extents(2.0f, 2.0f * settings_.agentHeight, 2.0f);
  dtPolyRef startRef = 0, endRef = 0;
  Vec3 start, end;
  query_->findNearestPoly(&from.x, &extents.x, &filter, &startRef, &start.x);
  query_->findNearestPoly(&to.x, &extents.x, &filter, &endRef, &end.x);
  if (!startRef || !endRef) return std::nullopt;
  dtPolyRef path[kMaxPathPolys];
  int pathCount = 0;
  query_->findPath(startRef, endRef, &start.x, &end.x, &filter, path, &pathCount, kMaxPathPolys);
  // When the end can't be reached, Detour still returns a path to the polygon nearest to it, so
  // only the last polygon tells whether the path is complete.
  if (pathCount == 0 || path[pathCount - 1] != endRef) return std::nullopt;
  float corners[kMaxPathPolys * 3];
  int cornerCount = 0;
  query_->findStraightPath(&start.x, &end.x, path, pathCount, corners, nullptr, nullptr,
                           &cornerCount, kMaxPathPolys);
  float length = 0;
  // The corners include both ends, so two points in one polygon give a single straight piece.
  // Slopes between corners are measured as straight lines, and a lone corner gives 0.
  for (int i = 1; i < cornerCount; ++i)
    length += glm::length(Vec3(corners[i * 3], corners[i * 3 + 1], corners[i * 3 + 2]) -
                          Vec3(corners[i * 3 - 3], corners[i * 3 - 2], corners[i * 3 - 1]));
  return length;
}

}  // namespace bs

#include "combat/UnitIndex.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "combat/GameManager.h"
#include "platform/core/time.h"
#include "platform/core/worker_pool.h"
#include "platform/core/world.h"

namespace bs {

namespace {
constexpr const char* kKnight = "Knight";
constexpr const char* kEnemy = "Enemy";
// Rounding of a computed distance, relative: a ring is skipped only when it lies farther than
// the best distance by more than this.
constexpr float kDistanceSlack = 1e-5f;
// A look at an object's flag and tag: fewer are not worth another thread.
constexpr int kObjectsPerChunk = 512;
}  // namespace

void TagGrid::begin(std::string_view tag) {
  tag_ = std::string(tag);
  objects_.clear();
  added_.clear();
}

void TagGrid::finish() {
  entries_.clear();
  if (added_.empty()) {
    columns_ = rows_ = 0;
    cellStart_.assign(1, 0);
    return;
  }
  float maxX = -std::numeric_limits<float>::infinity(), maxZ = maxX;
  minX_ = minZ_ = std::numeric_limits<float>::infinity();
  for (const Entry& e : added_) {
    minX_ = std::min(minX_, e.position.x);
    minZ_ = std::min(minZ_, e.position.z);
    maxX = std::max(maxX, e.position.x);
    maxZ = std::max(maxZ, e.position.z);
  }
  if (!(maxX >= minX_)) minX_ = maxX = 0;  // no finite position at all
  if (!(maxZ >= minZ_)) minZ_ = maxZ = 0;
  cell_ = kCellSize;
  auto span = [&](float extent) { return static_cast<int>(std::min(extent / cell_, float(kMaxCells))) + 1; };
  while (static_cast<int64_t>(span(maxX - minX_)) * span(maxZ - minZ_) > kMaxCells) cell_ *= 2;
  columns_ = span(maxX - minX_);
  rows_ = span(maxZ - minZ_);
  // Counting sort by cell keeps the query order inside each cell.
  cellStart_.assign(static_cast<size_t>(columns_ * rows_) + 1, 0);
  auto cellOf = [&](const Entry& e) { return cellZ(e.position.z) * columns_ + cellX(e.position.x); };
  for (const Entry& e : added_) cellStart_[static_cast<size_t>(cellOf(e)) + 1]++;
  for (size_t c = 1; c < cellStart_.size(); c++) cellStart_[c] += cellStart_[c - 1];
  entries_.resize(added_.size());
  fill_.assign(cellStart_.begin(), cellStart_.end() - 1);
  for (const Entry& e : added_) entries_[static_cast<size_t>(fill_[static_cast<size_t>(cellOf(e))]++)] = e;
}

namespace {
// The cell of a coordinate, on the grid; a non-finite one (never anybody's nearest) goes to 0.
int cellIndex(float offset, float cell, int count) {
  const float c = offset / cell;
  if (!(c >= 0)) return 0;
  return c >= static_cast<float>(count) ? count - 1 : static_cast<int>(c);
}
}  // namespace

int TagGrid::cellX(float x) const { return cellIndex(x - minX_, cell_, columns_); }
int TagGrid::cellZ(float z) const { return cellIndex(z - minZ_, cell_, rows_); }

bool TagGrid::valid(int index) const {
  const Object* o = objects_[static_cast<size_t>(index)];
  return o->activeInHierarchy() && o->compareTag(tag_);
}

bool TagGrid::anyValid() const {
  for (int i = 0; i < static_cast<int>(objects_.size()); i++) {
    if (valid(i)) return true;
  }
  return false;
}

// The cells at Chebyshev distance `ring` from (cx, cz) that lie on the grid.
template <class Visit>
void TagGrid::visitRing(int cx, int cz, int ring, Visit&& visit) const {
  auto cell = [&](int x, int z) {
    if (x < 0 || z < 0 || x >= columns_ || z >= rows_) return;
    const size_t c = static_cast<size_t>(z * columns_ + x);
    for (int k = cellStart_[c]; k < cellStart_[c + 1]; k++) visit(entries_[static_cast<size_t>(k)]);
  };
  if (ring == 0) {
    cell(cx, cz);
    return;
  }
  for (int x = cx - ring; x <= cx + ring; x++) {
    cell(x, cz - ring);
    cell(x, cz + ring);
  }
  for (int z = cz - ring + 1; z <= cz + ring - 1; z++) {
    cell(cx - ring, z);
    cell(cx + ring, z);
  }
}

int TagGrid::nearest(Vec3 from, const std::vector<char>* excluded) const {
  if (entries_.empty()) return -1;
  const int cx = cellX(from.x), cz = cellZ(from.z);
  const int rings = std::max(columns_, rows_);
  int best = -1;
  float bestDistance = std::numeric_limits<float>::infinity();
  for (int ring = 0; ring <= rings; ring++) {
    visitRing(cx, cz, ring, [&](const Entry& e) {
      if (excluded && (*excluded)[static_cast<size_t>(e.index)]) return;
      if (!valid(e.index)) return;
      const float d = distance(from, e.position);
      if (d < bestDistance || (d == bestDistance && e.index < best)) {
        bestDistance = d;
        best = e.index;
      }
    });
    // Every cell of the next ring lies at least `ring` whole cells away along x or z.
    if (best >= 0 && bestDistance < static_cast<float>(ring) * cell_ * (1 - kDistanceSlack)) break;
  }
  return best;
}

bool TagGrid::anyWithin(Vec3 from, float radius) const {
  if (entries_.empty()) return false;
  const int cx = cellX(from.x), cz = cellZ(from.z);
  const int rings = std::min(std::max(columns_, rows_), static_cast<int>(radius / cell_) + 1);
  bool found = false;
  for (int ring = 0; ring <= rings && !found; ring++) {
    visitRing(cx, cz, ring, [&](const Entry& e) {
      if (!found && distance(from, e.position) <= radius && valid(e.index)) found = true;
    });
  }
  return found;
}

// The scan over every object of the world is spread over the workers, each marking the side of
// its own objects and reading where those with a side stand; they are then gathered in the
// world's order.
void UnitIndex::rebuild(const World& world) {
  workers_ = &world.engine().setting<WorkerPool>();
  const std::vector<Object*>& all = world.allObjects();
  sides_.resize(all.size());
  positions_.resize(all.size());
  Object* const* objects = all.data();
  Side* sides = sides_.data();
  Vec3* positions = positions_.data();
  workers_->forEach(static_cast<int>(all.size()), kObjectsPerChunk, [objects, sides, positions](int begin, int end) {
    for (int i = begin; i < end; i++) {
      const Object& o = *objects[i];
      Side side = kNoSide;
      if (o.activeInHierarchy()) side = o.compareTag(kKnight) ? kKnightSide : o.compareTag(kEnemy) ? kEnemySide : kNoSide;
      sides[i] = side;
      if (side != kNoSide) positions[i] = o.transform().position();
    }
  });
  knights_.begin(kKnight);
  enemies_.begin(kEnemy);
  for (size_t i = 0; i < all.size(); i++) {
    if (sides_[i] == kKnightSide) knights_.add(all[i], positions_[i]);
    else if (sides_[i] == kEnemySide) enemies_.add(all[i], positions_[i]);
  }
  knights_.finish();
  enemies_.finish();
  builtAt_ = Time::time();
  built_ = Time::inFixedStep();
}

const TagGrid* UnitIndex::grid(std::string_view tag) const {
  if (!built_ || !Time::inFixedStep() || Time::time() != builtAt_) return nullptr;
  if (tag == kKnight) return &knights_;
  if (tag == kEnemy) return &enemies_;
  return nullptr;
}

const UnitIndex* UnitIndex::current() {
  const GameManager* manager = GameManager::instance.get();
  return manager ? &manager->units() : nullptr;
}

}  // namespace bs

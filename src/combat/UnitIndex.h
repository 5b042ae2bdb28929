#pragma once
// Where the fighters stand, once per fixed step: the objects tagged "Knight" and "Enemy" in a
// uniform grid each, so that the nearest-opponent search and the level-of-detail check look at
// the units around a point instead of every object of the world.
//
// The answers are the plain rule's answers: the candidates are the side's tagged, active objects
// in the tag query's order (creation order); the nearest is the one at the smallest straight-line
// distance, and of equal distances the first in that order. An object that lost its tag or went
// inactive since the build is skipped. Positions are those at the build, at the start of the
// step's behaviour phase, where nothing moves a unit (navigation and physics come after it).
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/core/object.h"

namespace bs {

class World;
class WorkerPool;

class TagGrid {
 public:
  static constexpr float kCellSize = 4.0f;  // m; about two units' reach
  static constexpr int kMaxCells = 1 << 16;  // a far-flung object widens the cells instead

  // Empties the grid for a build of `tag`: add() the objects in query order with their positions
  // as they stand, then finish(). The buffers are kept from step to step.
  void begin(std::string_view tag);
  void add(Object* object, Vec3 position) {
    added_.push_back({position, static_cast<int>(objects_.size())});
    objects_.push_back(object);
  }
  void finish();
  const std::vector<Object*>& objects() const { return objects_; }
  // Where objects()[index] stood at the build.
  Vec3 position(int index) const { return added_[static_cast<size_t>(index)].position; }
  // Still tagged and active: a candidate of the plain rule.
  bool valid(int index) const;
  bool anyValid() const;
  // The index of the nearest valid object not marked in `excluded` (indexed like objects()), or
  // -1 when there is none.
  int nearest(Vec3 from, const std::vector<char>* excluded = nullptr) const;
  // Whether a valid object lies within `radius` of `from`.
  bool anyWithin(Vec3 from, float radius) const;

 private:
  struct Entry {
    Vec3 position;
    int index;
  };
  int cellX(float x) const;
  int cellZ(float z) const;
  template <class Visit>
  void visitRing(int cx, int cz, int ring, Visit&& visit) const;

  std::string tag_;
  std::vector<Object*> objects_;
  std::vector<Entry> added_;    // in query order, as added
  std::vector<Entry> entries_;  // by cell, then in query order
  std::vector<int> cellStart_;  // cells + 1 offsets into entries_
  std::vector<int> fill_;       // finish()'s scratch
  float minX_ = 0, minZ_ = 0;
  float cell_ = kCellSize;
  int columns_ = 0, rows_ = 0;
};

// The two sides' grids, rebuilt by the scene's GameManager at the start of every fixed step.
class UnitIndex {
 public:
  // From the active objects of `world` carrying a side tag, in creation order.
  void rebuild(const World& world);
  // The grid of `tag` if it is a side tag and the index was built in the current fixed step;
  // null otherwise (the caller then asks the world itself).
  const TagGrid* grid(std::string_view tag) const;
  // The index of the scene's GameManager, when it is current.
  static const UnitIndex* current();
  // The threads of the world last built from (its engine's).
  WorkerPool* workers() const { return workers_; }

 private:
  enum Side : uint8_t { kNoSide, kKnightSide, kEnemySide };
  TagGrid knights_, enemies_;
  // The rebuild's scratch, in the world's order: each object's side, and where it stands if it
  // has one (worked out on the workers with the side).
  std::vector<Side> sides_;
  std::vector<Vec3> positions_;
  WorkerPool* workers_ = nullptr;
  double builtAt_ = -1;
  bool built_ = false;
};

}  // namespace bs

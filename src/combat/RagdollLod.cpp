#include "combat/RagdollLod.h"

#include "combat/Unit.h"
#include "platform/core/time.h"
#include "platform/core/worker_pool.h"
#include "platform/ragdoll/ragdoll_controller.h"

namespace bs::RagdollLod {

namespace {
// A unit's decision is a look around the grid: fewer are not worth another thread.
constexpr int kUnitsPerChunk = 16;

// The ragdoll of a started, living, ragdoll-driven unit: the only ones levels of detail look at.
const RagdollController* startedPuppet(const Unit& unit) {
  if (!unit.isUse_Puppet || unit.dead || !unit.isBattleStart) return nullptr;
  return unit.puppet.get();
}

// Up and pinned: what the unit's turn would find when it looks whether the body was thrown.
bool bodyUp(const Unit& unit) {
  const RagdollController* puppet = startedPuppet(unit);
  return puppet && !puppet->isKnockedDown() && puppet->pinWeight() > 0;
}
}  // namespace

Change decide(const Unit& unit, Vec3 here, const TagGrid& opponents) {
  const RagdollController* puppet = startedPuppet(unit);
  if (!puppet) return Change::none;
  const float reach = unit.defaultStoppingDistance;
  if (puppet->isResting()) return opponents.anyWithin(here, reach + kWakeMargin) ? Change::wake : Change::none;
  if (unit.isHitBomd || opponents.anyWithin(here, reach + kRestMargin)) return Change::none;
  return Change::rest;
}

void step(const UnitIndex& index) {
  struct Candidate {
    const TagGrid* side;
    int index;
    Unit* unit = nullptr;
    Change change = Change::none;
  };
  std::vector<Candidate> candidates;
  for (const char* side : {"Knight", "Enemy"}) {
    const TagGrid* own = index.grid(side);
    if (!own) return;
    for (int i = 0; i < static_cast<int>(own->objects().size()); i++) candidates.push_back({own, i});
  }
  const double now = Time::time();
  index.workers()->forEach(static_cast<int>(candidates.size()), kUnitsPerChunk, [&](int begin, int end) {
    for (int i = begin; i < end; i++) {
      Candidate& c = candidates[static_cast<size_t>(i)];
      if (!c.side->valid(c.index)) continue;
      c.unit = c.side->objects()[static_cast<size_t>(c.index)]->getComponent<Unit>();
      if (!c.unit || !c.unit->isActiveAndEnabled()) continue;
      // Where the side's grid read the unit at its build: nothing has moved a unit since (the
      // grid is built at the start of the same behaviour phase).
      if (const TagGrid* opponents = index.grid(c.unit->attackTag)) c.change = decide(*c.unit, c.side->position(c.index), *opponents);
      if (c.change == Change::none && bodyUp(*c.unit)) c.unit->noteBodyUp(now);
    }
  });
  for (const Candidate& c : candidates) {
    if (c.change == Change::wake) c.unit->puppet->wake();
    else if (c.change == Change::rest) c.unit->puppet->rest();
  }
}

}  // namespace bs::RagdollLod

#pragma once
// Levels of detail of the ragdoll-driven units, decided at the start of every fixed step: a unit
// with no enemy near needs no solved ragdoll, so its ragdoll rests (rides its animation
// kinematically, RagdollController::rest); an enemy coming within its reach plus kWakeMargin
// wakes it. The other wakings (any hit by a pusher, bomb or arrow, a fall, death) happen in the
// controller itself at the moment they come, so every blow, push and arrow reaches the unit as
// it would reach a full ragdoll. A unit rests again only when no enemy is within its reach plus
// kRestMargin, it has not been pushed lately and its body has come back onto its animation.
#include "combat/UnitIndex.h"

namespace bs {

class Unit;

namespace RagdollLod {

inline constexpr float kWakeMargin = 3.0f;  // m beyond the unit's reach
inline constexpr float kRestMargin = 5.0f;  // m beyond the unit's reach

enum class Change : char { none, wake, rest };

// What one unit's ragdoll should do, standing at `here`, from the grid of its opponents; reads
// only, so that every unit's is worked out at once on the workers.
Change decide(const Unit& unit, Vec3 here, const TagGrid& opponents);
// Every started, living ragdoll-driven unit of both sides: decided at once, then changed one at
// a time in the sides' order (a change moves bodies in and out of the solver).
void step(const UnitIndex& index);

}  // namespace RagdollLod
}  // namespace bs

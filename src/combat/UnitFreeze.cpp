/*
 * Takes a unit out of play piece by piece and later puts it back. The freeze leaves its record in
 * a component on the unit object itself, which the release reads and empties, so the two calls
 * share nothing else. Components a unit lacks are skipped in both directions.
 */
#include "combat/UnitFreeze.h"

#include "combat/Archer.h"
#include "combat/GameManager.h"
#include "combat/Unit.h"
#include "platform/anim/animator.h"
#include "platform/audio/audio_source.h"
#include "platform/nav/nav_mesh_agent.h"
#include "platform/physics/collider.h"
#include "platform/render/particle_system.h"

namespace bs {

void UnitFreeze::reflect(TypeBuilder<UnitFreeze>&) {}
BS_REFLECT(UnitFreeze);

namespace {

// Looks at direct children only; of several with the same name the first wins, and null means none
// has it.
Object* childNamed(Object& parent, std::string_view name) {
  for (int i = 0; i < parent.transform().childCount(); i++) {
    Object& child = parent.transform().child(i).object();
    if (child.name() == name) return &child;
  }
  return nullptr;
}

void setStart(Object& unit, bool start) {
  for (Animator* animator : unit.getComponentsInChildren<Animator>()) animator->setBool("Start", start);
}

// Precondition: the lookup finds a unit object, as its result is dereferenced at once.
Object& unitObjectOf(Object& unit) { return *GameManager::Ozo_FindChild_Unit_Puppet(&unit); }

}  // namespace

void UnitFreeze::disableUnit(Object& placed, bool spread) {
  Object& unit = unitObjectOf(placed);
  UnitFreeze* freeze = unit.getComponent<UnitFreeze>();
  // A second freeze reuses the component and its list: holders switched off by the first one fail
  // the activeSelf() test below, so they stay listed once.
  if (!freeze) freeze = &unit.addComponent<UnitFreeze>();
  if (auto* agent = unit.getComponent<NavMeshAgent>()) agent->setEnabled(false);
  if (auto* fighter = unit.getComponent<Unit>()) {
    fighter->spread = spread;
    fighter->setEnabled(false);
  }
  if (auto* collider = unit.getComponent<Collider>()) collider->setEnabled(false);
  if (auto* archer = unit.getComponent<Archer>()) archer->setEnabled(false);
  if (Object* health = childNamed(unit, "Health")) health->setActive(false);
  // Collected before any is switched off: a particle object inside another keeps its place.
  for (ParticleSystem* effect : unit.getComponentsInChildren<ParticleSystem>()) {
    Object& holder = effect->object();
    // "Health" is already inactive by now, so effects beneath it are not collected; they come back
    // with it.
    if (!holder.activeSelf()) continue;
    freeze->particleObjects_.emplace_back(holder);
  }
  for (const Ref<Object>& holder : freeze->particleObjects_) {
    if (Object* o = holder.get()) o->setActive(false);
  }
  setStart(unit, false);
  freeze->frozen_ = true;
}

void UnitFreeze::enableUnit(Object& placed) {
  Object& unit = unitObjectOf(placed);
  if (auto* agent = unit.getComponent<NavMeshAgent>()) agent->setEnabled(true);
  if (auto* fighter = unit.getComponent<Unit>()) fighter->setEnabled(true);
  if (auto* collider = unit.getComponent<Collider>()) collider->setEnabled(true);
  if (auto* source = unit.getComponent<AudioSource>()) source->play();
  if (auto* archer = unit.getComponent<Archer>()) archer->setEnabled(true);
  if (Object* health = childNamed(unit, "Health")) health->setActive(true);
  if (UnitFreeze* freeze = unit.getComponent<UnitFreeze>()) {
    for (const Ref<Object>& holder : freeze->particleObjects_) {
      if (Object* o = holder.get()) o->setActive(true);
    }
    // Emptied so that a later freeze starts a new record.
    freeze->particleObjects_.clear();
    freeze->frozen_ = false;
  }
  // Comes after the particle objects are active again, because the search reaches active
  // descendants only.
  setStart(unit, true);
}

}  // namespace bs

/*
 * Holds the scene state that combat code shares and the lookups it uses to get from a hierarchy
 * root to its unit or ragdoll. awake publishes the instance, start creates the parents for blood
 * and dead bodies, and each fixed step refreshes the unit index. Blood first fills a small pool
 * and then reuses its entries in turn.
 */
#include "combat/GameManager.h"

#include "combat/CombatParts.h"
#include "combat/RagdollLod.h"
#include "combat/SandboxMatch.h"
#include "combat/Unit.h"
#include "data/AdRequests.h"
#include "data/GLOBAL_VALUE.h"
#include "platform/core/random.h"
#include "platform/core/scene_manager.h"
#include "platform/core/world.h"
#include "platform/ragdoll/ragdoll_controller.h"

namespace bs {

void GameManager::reflect(TypeBuilder<GameManager>& t) {
  t.field("Blood_Prefabs", &GameManager::Blood_Prefabs)
      .field("BloodGrounds", &GameManager::BloodGrounds)
      .field("isBattleStart", &GameManager::isBattleStart)
      .field("ragdollLevelsOfDetail", &GameManager::ragdollLevelsOfDetail)
      .field("isVolumeMusic_Change", static_cast<bool GameManager::*>(&GameManager::isVolumeMusic_Change))
      .field("isVolumeVoice_Change", static_cast<bool GameManager::*>(&GameManager::isVolumeVoice_Change))
      .staticOperation("Damage_Ratio", &GameManager::Damage_Ratio)
      .operation("Create_Blood_for_Unit", &GameManager::Create_Blood_for_Unit)
      .operation("setLevelsOfDetail", &GameManager::setLevelsOfDetail)
      .instance(&GameManager::instance);
}
BS_REFLECT(GameManager);

void GameManager::awake() {
  instance = this;
  // Objects wake in tree order: the sandbox controller may not have woken yet, so its slot cannot
  // tell; the scene's objects can.
  isSandbox = SandboxMatch::inScene(world());
  // The instance is looked up at each call rather than captured, so the flags are those of the
  // current manager, or null when there is none.
  sceneVolumeFlags = [] { return static_cast<VolumeChangeFlags*>(GameManager::instance.get()); };
}

void GameManager::start() {
  Create_Pool();
  // The menu's banner does not stay over a battle.
  const AdRequests& ads = AdRequests::of(engine());
  // Scene 0 keeps its banner, and hideBanner may be unset, so it is tested before the call.
  if (SceneManager::activeScene().buildIndex != 0 && ads.hideBanner) ads.hideBanner();
}

void GameManager::fixedUpdate() {
  // The index must be rebuilt first, because the level-of-detail step works from it.
  units_.rebuild();
  if (ragdollLevelsOfDetail) RagdollLod::step(units_);
}

void GameManager::setLevelsOfDetail(bool on) {
  ragdollLevelsOfDetail = on;
  if (on) return;
  // Every resting ragdoll is woken: off means full ragdolls everywhere from now on.
  for (const char* side : {"Knight", "Enemy"}) {
    for (Object* o : world().findObjectsWithTag(side)) {
      if (Unit* unit = o->getComponent<Unit>(); unit && unit->puppet) unit->puppet->wake();
    }
  }
}

// With the default 0.2, a draw of -0.2 gives 1.2 and a draw of 0.2 gives 0.8.
float GameManager::Damage_Ratio() { return 1.0f - Random::range(-Damage_Percent, Damage_Percent); }

void GameManager::Create_Pool() {
  objBlood_Pool = Create_Child_Object("Blood_Pool");
  objBlood_Ground = Create_Child_Object("Blood_Ground");
  obj_Dead_Unit = Create_Child_Object("Dead_Unit");
}

Object* GameManager::Create_Child_Object(const std::string& name) { return createObject(name, &transform()); }

void GameManager::Create_Blood_for_Unit(Vec3 position) {
  if (!GLOBAL_VALUE::isBlood) return;
  Object* pool = objBlood_Pool.get();
  if (!pool) return;
  // The spurt hangs at a fixed height over the ground whatever the unit's own height.
  const Vec3 spurtAt(position.x, 1.8f, position.z);
  // While the pool is filling, each call adds a spurt and leaves no stain. With blood_Max 5, the
  // sixth call is the first to recycle.
  if (pool->transform().childCount() < blood_Max) {
    if (Object* spurt = instantiate(Blood_Prefabs, spurtAt, Quat(1, 0, 0, 0))) {
      spurt->transform().setParent(&pool->transform());
      linkPart<ParticlePart>(*spurt);
    }
    return;
  }
  // Keeps child() in range if the index has been set beyond the pool's end.
  if (blood_index >= pool->transform().childCount()) blood_index = 0;
  Object& spurt = pool->transform().child(blood_index).object();
  ParticlePart* effect = partOf<ParticlePart>(&spurt);
  if (effect) effect->stop();
  // Read before the spurt moves, since the stain belongs where the spurt was last shown.
  const Vec3 old = spurt.transform().position();
  if (!BloodGrounds.empty()) {
    // The list's size is passed as the upper bound, so the index is valid only because the integer
    // range excludes that bound.
    const auto& stainTemplate = BloodGrounds[static_cast<size_t>(Random::range(0, static_cast<int>(BloodGrounds.size())))];
    Transform* ground = objBlood_Ground ? &objBlood_Ground->transform() : nullptr;
    // Taking off the same 1.8 that was added to the spurt puts the stain at height 0.
    if (Object* stain = instantiate(stainTemplate, Vec3(old.x, old.y - 1.8f, old.z), Quat(1, 0, 0, 0))) {
      stain->transform().setParent(ground);
    }
  }
  spurt.transform().setPosition(spurtAt);
  if (effect) effect->play();
  // Walks 0, 1, 2, 3, 4 and back to 0 with the default maximum, so the spurt reused is the one
  // placed longest ago.
  blood_index = blood_index + 1 >= blood_Max ? 0 : blood_index + 1;
}

void GameManager::Ragdoll_Add(Object* object) {
  // The parent is created in start; a body added before that keeps its old parent.
  if (!object || !obj_Dead_Unit) return;
  object->transform().setParent(&obj_Dead_Unit->transform(), true);
}

// A non-null result doesn't prove there is a unit: when none is found the object passed in comes
// back, so callers must still check for the Unit. Grandchildren are not searched.
Object* GameManager::Ozo_FindChild_Unit_Puppet(Object* obj) {
  if (!obj) return nullptr;
  if (obj->getComponent<Unit>()) return obj;
  for (int i = 0; i < obj->transform().childCount(); i++) {
    Object& child = obj->transform().child(i).object();
    if (child.getComponent<Unit>()) return &child;
  }
  return obj;
}

Object* GameManager::Ozo_Find_PUPPET(Object* obj) {
  if (!obj) return nullptr;
  for (int i = 0; i < obj->transform().childCount(); i++) {
    Object& child = obj->transform().child(i).object();
    // A child with only a RagdollPart also matches, so a caller that needs the controller has to
    // test for it.
    if (child.getComponent<RagdollPart>() || child.getComponent<RagdollController>()) return &child;
  }
  return nullptr;
}

}  // namespace bs

#pragma once
// The per-scene manager the combat code shares: the battle flag, the sandbox test, the damage
// ratio, a ring of five recycled blood spurts that leave ground stains, the parent of dead
// bodies, the lookups from a hierarchy root to its unit and its ragdoll, and the volume-changed
// flags between the volume sliders and the sound manager.
#include <memory>
#include <string>
#include <vector>

#include "audio/VolumeChangeFlags.h"
#include "combat/UnitIndex.h"
#include "platform/core/reflection.h"
#include "platform/core/template.h"

namespace bs {

// The volume-changed flags (isVolumeMusic_Change, isVolumeVoice_Change) are its own fields through
// VolumeChangeFlags: the volume sliders raise them, the sound manager applies and clears them.
class GameManager : public Component, public VolumeChangeFlags {
 public:
  static inline Ref<GameManager> instance;

  bool isSandbox = false;  // the scene holds the sandbox controller
  // The spurt's root carries a particle effect; it is replayed each time the entry is recycled.
  std::shared_ptr<Template> Blood_Prefabs;
  // At least one once blood is on: every recycle leaves one of them, picked at random.
  std::vector<std::shared_ptr<Template>> BloodGrounds;
  Ref<Object> objBlood_Pool;
  Ref<Object> objBlood_Ground;
  int blood_Max = 5;
  int blood_index = 0;
  Ref<Object> obj_Dead_Unit;
  // Half-width of the damage ratio's range: every ratio lies in [1 - p, 1 + p].
  static inline float Damage_Percent = 0.2f;
  bool isBattleStart = false;
  // Ragdoll levels of detail (combat/RagdollLod.h): on in every battle unless switched off.
  bool ragdollLevelsOfDetail = true;

  void awake() override;
  void start() override;
  // First in every fixed step (the manager is made before the units): where the units stand,
  // and which ragdolls may rest.
  void fixedUpdate() override;
  const UnitIndex& units() const { return units_; }
  void setLevelsOfDetail(bool on);

  static float Damage_Ratio();
  // A spurt over the hurt unit (at the fixed height 1.8) and, once the pool is full, a stain
  // where the recycled spurt was.
  void Create_Blood_for_Unit(Vec3 position);
  void Ragdoll_Add(Object* object);

  // The object of a unit hierarchy holding the Unit: `obj` itself, else its first direct child
  // with one, else `obj` (which then has none).
  static Object* Ozo_FindChild_Unit_Puppet(Object* obj);
  // The first direct child of `obj` holding the ragdoll controller, or null.
  static Object* Ozo_Find_PUPPET(Object* obj);

  static void reflect(TypeBuilder<GameManager>& t);

 private:
  UnitIndex units_;
  void Create_Pool();
  Object* Create_Child_Object(const std::string& name);
};

}  // namespace bs

#pragma once
// What the result screens and the cameras need from a battle scene's controller, and nothing more.
//
// The battle controllers are components that also derive from one of these interfaces (after
// Component), the way UI handlers derive from the event interfaces:
//
//   class CharacterPlacement : public Component, public CampaignBattle { … };
//   class CharacterPlacement_SB : public CharacterPlacement { … };
//
// The screens find them among the scene's active objects, so neither side includes the other.
#include <optional>
#include <string_view>

#include "data/LevelData.h"

#include "platform/anim/animator.h"
#include "platform/core/routine.h"
#include "platform/core/scene_manager.h"
#include "platform/core/world.h"

namespace bs {

// The two panel animators the cameras watch.
class BattlePanels {
 public:
  virtual ~BattlePanels() = default;
  // The placement grid's animator (bool "show"); null when the scene has none.
  virtual Animator* gridAnimator() const = 0;
  // The side panel's animator (bool "hide panel"); null when the scene has none.
  virtual Animator* sidePanelAnimator() const = 0;
  // The centre of the ground the player places units on, for the camera's first framing.
  virtual Vec3 placementArea() const { return Vec3(0); }
};

// The campaign battle controller, as the result screens use it.
class CampaignBattle : public BattlePanels {
 public:
  // Adds placement coins (the coin offer's grant).
  virtual void Ozo_MoreCoin(int amount) = 0;
  // Fades out and loads the level that the stored current level names; the caller runs it as
  // its own routine.
  virtual Routine openLevel() = 0;
};

// What the unlock prompts and the ads rewards need from the roster of either battle controller.
class RosterUnlocks {
 public:
  virtual ~RosterUnlocks() = default;
  // Unlocks and stores the roster button named after GLOBAL_VALUE::Select_Unit.
  virtual void Unlock_Selected_ButtonCharacter() = 0;
  // The unlock code of roster entry `index`; empty when the roster has no such entry.
  virtual std::optional<int> shopCostOf(int index) const = 0;
  virtual void selectTroop(int index) = 0;
  // Re-arms the one-placement-per-press flag once a prompt has gone.
  virtual void rearmPlacementClick() = 0;
};

// The first enabled component of an active object that implements I, in creation order.
template <class I>
Component* findBattleController() {
  for (Object* o : Engine::running().world().allObjects()) {
    if (!o->activeInHierarchy()) continue;
    for (const auto& c : o->components()) {
      if (c->enabled() && dynamic_cast<I*>(c.get())) return c.get();
    }
  }
  return nullptr;
}

// The interface behind a stored controller handle, null once the controller is gone.
template <class I>
I* battleInterface(const Ref<Component>& controller) {
  return dynamic_cast<I*>(controller.get());
}

template <class I>
I* findBattle() {
  return dynamic_cast<I*>(findBattleController<I>());
}

// The roster the unlock flows work on: the scene's battle controller's (the sandbox controller is a
// campaign controller with both sides); null in a scene with neither.
inline RosterUnlocks* sceneRoster() {
  return dynamic_cast<RosterUnlocks*>(findBattleController<CampaignBattle>());
}

// Restarts the active scene (the retry and reset buttons). A scene outside the build list has no
// index to reload by; its name still names it.
inline void reloadActiveScene() {
  const auto& scene = SceneManager::activeScene();
  if (scene.buildIndex >= 0) {
    SceneManager::loadScene(scene.buildIndex);
  } else {
    SceneManager::loadScene(scene.name);
  }
}

// A panel animator's bool, false when there is no animator.
inline bool animatorBool(const Animator* animator, std::string_view parameter) {
  return animator && animator->getBool(parameter);
}

}  // namespace bs

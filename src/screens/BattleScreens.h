#pragma once
// What the result screens, the unlock prompts and the ads rewards need from a battle scene's
// controller, and nothing more: the cameras' BattlePanels (camera/BattlePanels.h), widened.
//
//   class CharacterPlacement : public Component, public CampaignBattle, public RosterUnlocks { … };
//   class CharacterPlacement_SB : public CharacterPlacement { … };
//
// The screens find them among the scene's active objects, so neither side includes the other.
#include <optional>

#include "camera/BattlePanels.h"
#include "data/LevelData.h"

#include "platform/core/routine.h"
#include "platform/core/scene_manager.h"

namespace bs {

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

// The roster the unlock flows work on: the scene's battle controller's (the sandbox controller is a
// campaign controller with both sides); null in a scene with neither.
inline RosterUnlocks* sceneRoster(World& world) {
  return dynamic_cast<RosterUnlocks*>(findBattleController<CampaignBattle>(world));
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

}  // namespace bs

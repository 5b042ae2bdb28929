#pragma once
// The battle half of a battle scene: the placed army frozen until the start, the start that
// releases both sides and switches the camera, the balance bar that watches the fight, and the
// end. The controller decides what the start needs first (an army) and what the end shows.
#include <optional>
#include <vector>

#include "platform/core/object.h"
#include "platform/core/routine.h"

namespace bs {

class Animator;
class Image;
class World;

// The battle's scene objects, wired by the battle UI's content.
struct BattleParts {
  Ref<Animator> leftPanelAnimator;  // bool "hide panel"
  Ref<Animator> buttonsAnimator;    // bool "hide"
  Ref<Animator> gamePanel;          // bool "show"
  Ref<Animator> grid;               // bool "show"
  Ref<Animator> transition;         // trigger "fade"
  Ref<Animator> cameraAnimator;     // trigger "shake"
  Ref<Image> battleIndicator;       // the balance bar: the player's share of the units left
};

// A placed unit stands still, shows no health bar and plays no effect until its battle starts.
// Both take the placed root; `spread` is the catalog's spreadUnits.
void freezeForPlacement(Object& root, bool spread);
void releaseFromPlacement(Object& root);

class PlacementBattle {
 public:
  BattleParts parts;

  // The scene's two cameras: the placing one, and the touch set's children used in battle.
  void findCameras(World& world);
  bool started() const { return started_; }
  // Releases `army` and the enemy formation, switches to the battle camera and marks the battle
  // as begun. The returned routine puts the placing panels away; the controller runs it.
  Routine begin(World& world, const std::vector<Ref<Object>>& army);
  // One frame of the balance bar; the side that won when this frame ends the battle, else nothing
  // ("Knight" first: a frame in which both sides are gone is a game over).
  std::optional<bool> watch(World& world, float dt);
  // Stops the music, the battle and its panel.
  void end(World& world);
  void switchCamera(bool battle) const;

 private:
  Routine hidePlacingPanels();

  bool started_ = false;
  Ref<Object> placingCamera_;
  Ref<Object> touchCameras_;  // "Mobile Manager": its children are the battle's touch cameras
};

}  // namespace bs

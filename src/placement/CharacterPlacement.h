#pragma once
// The controller of a campaign battle scene: a thin component that wires three helpers it holds
// to the scene and to each other.
//   PlacementField   the grid area, its cell panel and border, the spots taken, the ghost;
//   PlacementRoster  the entries, the chosen one, the coins, the roster buttons and statistics;
//   PlacementBattle  the frozen army, the start that releases it, the balance bar, the end.
// What is left here is what ties them: accepting a placement (a spot, an entry, the coins), placing
// and erasing, the pointer, and the scene's small controls. Four sources:
//   CharacterPlacement.cpp           accepting, placing, erasing, the pointer, the reflection;
//   CharacterPlacement_Roster.cpp    choosing an entry and the roster's side of the unlock prompts;
//   CharacterPlacement_Battle.cpp    waking, start-up, battle start and end, the scene controls;
//   CharacterPlacement_Feedback.cpp  refusal messages, the ghost's colour, the erase tint, touch.
// The sandbox controller (CharacterPlacement_SB) is this controller with both sides placeable and
// the same helpers; the protected virtual steps are where the two differ.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/LevelData.h"
#include "placement/PlacementBattle.h"
#include "placement/PlacementField.h"
#include "placement/PlacementRoster.h"
#include "placement/TroopRoster.h"
#include "platform/core/reflection.h"
#include "platform/core/routine.h"
#include "screens/BattleScreens.h"

namespace bs {

// What placing says when it refuses, and the hints that tell how to place.
namespace placement_messages {
inline constexpr const char* kOccupied = "A unit already stands there";
inline constexpr const char* kChooseFirst = "Choose a unit first";
inline constexpr const char* kNoCoins = "Not enough coins";
inline constexpr const char* kOutsideGrid = "Place units inside the grid";
inline constexpr const char* kTooFar = "Too far away: move the camera closer";
inline constexpr const char* kBattleRuns = "The battle has begun";
inline constexpr const char* kEnemySide = "Place units on your side of the field";
inline constexpr const char* kJustChosen = "Unit chosen: click again to place it";
inline constexpr const char* kNoArmy = "Place at least one unit before you start";
inline constexpr const char* kNotYours = "Only your own units can be erased";
inline constexpr const char* kEraseHint = "Erase: click one of your units to remove it";
inline constexpr const char* kGridView = "Grid view";
inline constexpr const char* k3DView = "3D view";
inline constexpr const char* kTapHint = "Tap a grid cell to place the chosen unit; tap it again to remove it.";
}  // namespace placement_messages

class Dropdown;
class Image;
class Text;

// The controller's own controls and texts, wired by the battle UI's content.
struct ControlParts {
  Ref<Text> messageText;  // says for a moment why a placement, an erase or the start was refused
  Ref<Text> hintText;     // how to place; speaks of taps on touch devices
  Ref<Object> characterStatsPanel, topDownMapPanel;  // the side panel's two pages
  Ref<Image> eraseButton, statsButton, topDownButton;
  Ref<Text> levelInfo, gridButtonText;
  Ref<Dropdown> speedSetting;
};

class CharacterPlacement : public Component, public CampaignBattle, public RosterUnlocks {
 public:
  // The controller of the current scene, set when it wakes.
  static inline Ref<CharacterPlacement> instance;

  void awake() override;
  void start() override;
  void update() override;
  void onDestroy() override;

  // The scene's controls, bound to its buttons and reachable from scripts by name.
  void placeUnit(Vec3 position, bool placingGridCell);
  // Erases the controller-placed unit near `position` and refunds it. `clearing` erases quietly
  // and keeps the placed list for the caller; `erasingGridCell` erases under the UI (a cell).
  void eraseUnit(Vec3 position, bool clearing, bool erasingGridCell);
  // A cell of the grid view clicked: erases the unit it shows, else places there.
  void gridClick(int clickedIndex, Object* cell);
  // The campaign's erase control: switches erase mode, tinting the control while it is on.
  void erasingMode();
  void startBattle();
  // Ends the battle: the music, the battle panel and the touch joystick go.
  void endGame();
  void clear();
  void menu();
  void setSpeed();
  void showGrid();
  void showHideLeftPanel();
  void switchPanelContent(bool statsButtonActive);
  // A category tab pressed: its buttons under the tab row.
  Routine addCharacterButtons2(UnitTabs tab);

  // What the screens, the ads rewards and the unlock prompts use (BattleScreens.h).
  void Ozo_MoreCoin(int amount) override;
  Routine openLevel() override;
  void selectTroop(int index) override;
  void Unlock_Selected_ButtonCharacter() override;
  std::optional<int> shopCostOf(int index) const override;
  void rearmPlacementClick() override { pressArmed_ = true; }
  Animator* gridAnimator() const override { return battle_.parts.grid.get(); }
  Animator* sidePanelAnimator() const override { return battle_.parts.leftPanelAnimator.get(); }
  Vec3 placementArea() const override { return field_.area().center(); }

  // The helpers, for the scene's other components and for tests.
  PlacementField& field() { return field_; }
  const PlacementField& field() const { return field_; }
  PlacementRoster& roster() { return roster_; }
  const PlacementRoster& roster() const { return roster_; }
  const PlacementBattle& battle() const { return battle_; }
  const ControlParts& controls() const { return controls_; }
  // The catalog this scene plays by (shared with every scene that loads it).
  LevelData& level() const { return *levelData_; }
  // Set up for touch: the grid view stays up and placing is by cell only.
  bool onTouch() const { return mobile_; }
  bool erasing() const { return erasing_; }

  static void reflect(TypeBuilder<CharacterPlacement>& t);

 protected:
  // Where the campaign and the sandbox differ. The template that placing roster entry `entry` for a side instantiates.
  virtual std::shared_ptr<Template> deployable(int entry, bool red) const;
  // Shows the end of the battle: knightsWon is true when the "Enemy" side has no unit left.
  virtual void announceResult(bool knightsWon);
  virtual void refreshCoins();
  // Shows the picture of roster entry `entry` for a side in the cell panel cell under a placed
  // point; an entry of -1 hides it.
  virtual void showCellUnit(Vec3 position, int entry, bool red);
  // Whether a press at this ground point would place (the side's half, the field's edges).
  virtual bool pressPlaces(Vec3 position) const;
  virtual bool withinGrid(Vec3 position) const;
  // Whether erasing may remove this unit body; the campaign keeps the enemy's.
  virtual bool mayErase(const Object& unitObject) const;
  virtual void updateRotation(Object& unit) const;
  // The pointer on the ground this frame, on desktop before and during the battle.
  virtual void handlePointer();
  // What erase mode says when it comes on: which units it removes.
  virtual const char* eraseHint() const { return placement_messages::kEraseHint; }

  // Shared by both controllers.
  void detectTouchCamera();
  // Places roster entry `entry` at a point already accepted: instantiated, frozen, turned, paid
  // and marked with its entry. Null when the entry has no template.
  Object* placeTroop(int entry, Vec3 position, bool red);
  // Why a placement at `position` is refused, as the player reads it; null when it is accepted,
  // "" for a refusal that needs no words (the pointer is over the UI).
  const char* placementRefusal(Vec3 position, bool placingGridCell) const;
  Object* unitsInRange(Vec3 position) const;
  // The pointer on the ground: the battle-ground point under it (snapped when the level asks).
  std::optional<Vec3> getPosition() const;
  // Shows a short message in messageText for a few seconds.
  void say(std::string_view message);
  // Whether a held press may place now: one placement per press, none just after a choice (said
  // on the press itself). A press that may place is used up until the button goes up.
  bool takePress(bool pressed);
  void releasePress() { pressArmed_ = true; }
  Routine waitToPlace(float seconds);
  // The shared start-up: the side panel (with the map first, or the statistics), the first entry's
  // statistics, the two cameras.
  void startPanels(bool mapFirst);
  // Placement feedback (CharacterPlacement_Feedback.cpp).
  void createFeedback();
  void updateGhost();
  void updateMessage();

  ControlParts controls_;
  PlacementField field_;
  PlacementRoster roster_;
  PlacementBattle battle_;
  std::shared_ptr<LevelData> levelData_;
  bool mobile_ = false;
  int rotation_ = -90;  // yaw of every placed unit
  bool erasing_ = false;
  bool characterStats_ = true;  // the statistics (not the map) fill the side panel
  Ref<Object> border_;          // the 3D grid border, removed at the battle start

 private:
  void setEraseTint(bool on);
  void speakOfTaps();
  void fitGridForTouch();
  void hideJoystick();
  bool levelInRange() const;

  bool pressArmed_ = true;  // one placement attempt per press
  bool placeReady_ = true;  // cleared for 0.5 s after each roster choice
  int ghostFor_ = -1;       // the roster entry whose height the ghost has
  float ghostHeight_ = 0;   // metres
  float messageLeft_ = 0;   // seconds the message stays, real time
  Color eraseIdleColor_{0.45f, 0.45f, 0.5f, 1};
};

}  // namespace bs

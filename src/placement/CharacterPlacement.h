#pragma once
// The controller of a campaign battle scene. One component, three concerns, four sources:
//   CharacterPlacement.cpp         the placement half: pointing at the ground, the grid and its cell
//                                  panel and border, accepting, placing and erasing units, freezing;
//   CharacterPlacement_Roster.cpp  the roster of unit kinds, flat or by tabs, statistics, demo button;
//   CharacterPlacement_Battle.cpp  waking, start-up, the balance bar, battle start and end, the small
//                                  scene controls (speed, grid view, panels, clear, menu, next level);
//   CharacterPlacement_Feedback.cpp  what placing answers: the ghost under the pointer, refusal
//                                  messages, the erase control's tint, tab colours, touch hints.
// The sandbox controller (CharacterPlacement_SB) is this controller with both sides placeable; the
// virtual steps are where the two differ.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/LevelData.h"
#include "placement/PlacementGrid.h"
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

class Animator;
class Dropdown;
class Image;
class Text;

class CharacterPlacement : public Component, public CampaignBattle, public RosterUnlocks {
 public:
  // The controller of the current scene, set when it wakes.
  static inline Ref<CharacterPlacement> instance;

  // --- placement (scene fields and state) ---
  std::shared_ptr<LevelData> levelData;
  bool mobile = false;
  int gridSize = 0;  // cells per side, also the half side of the grid area in metres
  Vec3 gridCenter{0};
  std::vector<Troop> troops;
  int selected = 0;
  int rotation = -90;  // yaw of every placed unit
  std::vector<Ref<Object>> placedUnits;
  int coins = 0;
  Ref<Text> coinsText;
  bool erasing = false;
  bool isSoundClick_Unit_Enable = true;  // one placement attempt per press
  bool isPlaceUnitEnable = true;         // cleared for 0.5 s after each roster selection
  bool battleStarted = false;
  Ref<Object> gridPanel;
  std::shared_ptr<Template> gridCell;
  Ref<Object> gridArrow;
  Ref<Object> border;
  std::shared_ptr<Template> indicator;
  Ref<Text> messageText;  // says for a moment why a placement, an erase or the start was refused
  Ref<Text> hintText;     // how to place; speaks of taps on touch devices

  // --- roster ---
  std::vector<std::shared_ptr<Template>> knights;
  EnemyArmyLevel enemyArmyLevel;
  int indexGame = 0;
  bool isTabsEnable = false;
  bool isFirst = true;
  Ref<Object> characterPanel;
  Ref<Object> CharacterPanel2;
  std::shared_ptr<Template> button;
  std::shared_ptr<Template> buttonTabs;
  Ref<Object> buttonDemo;
  Ref<Text> statsName, statsDamage, statsHealth, statsRange, statsSpeed;

  // --- battle ---
  Ref<Animator> leftPanelAnimator;  // bool "hide panel"
  Ref<Animator> buttonsAnimator;    // bool "hide"
  Ref<Animator> gamePanel;          // bool "show"
  Ref<Animator> grid;               // bool "show"
  Ref<Animator> transition;         // trigger "fade"
  Ref<Animator> cameraAnimator;     // trigger "shake"
  Ref<Object> characterStatsPanel, topDownMapPanel;
  Ref<Image> eraseButton, statsButton, topDownButton;
  Ref<Image> battleIndicator;
  Ref<Text> levelInfo, gridButtonText;
  Ref<Dropdown> speedSetting;
  bool characterStats = true;
  Ref<Object> NomalCamera;
  Ref<Object> Mobile_Manager;

  void awake() override;
  void start() override;
  void update() override;
  void onDestroy() override;

  // Placement.
  // The battle-ground point under the pointer (snapped when the level asks), or nothing while the
  // pointer is over the UI or off the ground.
  std::optional<Vec3> getPosition() const;
  virtual bool withinGrid(Vec3 position) const;
  int positionToGridIndex(Vec3 position) const;
  Vec3 gridIndexToPosition(int index) const;
  void initializeGrid();
  void createBorder();
  void gridClick(int clickedIndex, Object* cell);
  bool canPlace(Vec3 position, bool placingGridCell) const;
  // Why canPlace refuses, as the player reads it; null when it accepts, "" for a refusal that
  // needs no words (the pointer is over the UI).
  const char* placementRefusal(Vec3 position, bool placingGridCell) const;
  // Shows a short message in messageText for a few seconds.
  void say(std::string_view message);
  // The campaign's erase control: switches erase mode, tinting the control while it is on.
  void erasingMode();
  void placeUnit(Vec3 position, bool placingGridCell);
  void eraseUnit(Vec3 position, bool clearing, bool erasingGridCell);
  // Whether erasing may remove this unit body; the campaign keeps the enemy's.
  virtual bool mayErase(const Object& unitObject) const;
  Object* unitsInRange(Vec3 position) const;
  // The roster entry a placed unit came from; -1 for a unit no controller placed.
  int unitIndex(const Object& unit) const;
  virtual void updateRotation(Object& unit) const;
  void disableUnit(Object& unit) const;
  void enableUnit(Object& unit) const;
  void Ozo_MoreCoin(int amount) override;
  Routine WaitToActive_PlaceUnit(float timer);
  Object* newTile(Color color);

  // Roster.
  void Ozo_XacDinhTroops_Knight_From_LevelData_VARN();
  Routine addCharacterButtons();
  Routine addCharacterTabsButton();
  bool checkTabs_Have_Unit(UnitTabs tab) const;
  Routine addCharacterButtons2(UnitTabs tab);
  void removeAll_CharacterButtons();
  void removeAll_CharacterButtons2();
  void selectTroop(int index) override;
  void Unlock_Selected_ButtonCharacter() override;
  std::optional<int> shopCostOf(int index) const override;
  void rearmPlacementClick() override { isSoundClick_Unit_Enable = true; }
  void setStats(int index);
  void setStats_ButtonDemo(int index);

  // Battle.
  float BattleStatus() const;
  void startBattle();
  void endGame();
  Routine openLevel() override;
  void menu();
  void clear();
  void setSpeed();
  void showGrid();
  void showHideLeftPanel();
  void switchPanelContent(bool statsButtonActive);
  void Ozo_Switch_Camera_When_Battle(bool isBattle);
  Routine battleUI();

  // What the result screens and the cameras watch.
  Animator* gridAnimator() const override { return grid.get(); }
  Animator* sidePanelAnimator() const override { return leftPanelAnimator.get(); }
  Vec3 placementArea() const override { return gridCenter; }

  static void reflect(TypeBuilder<CharacterPlacement>& t);

 protected:
  // The template that placing roster entry `entry` for a side instantiates.
  virtual std::shared_ptr<Template> deployable(int entry, bool red) const;
  // Places roster entry `entry` at a point already accepted: instantiated, frozen, turned, paid
  // and marked with its entry. Null when the entry has no template.
  Object* placeTroop(int entry, Vec3 position, bool red);
  // Shows the end of the battle: knightsWon is true when the "Enemy" side has no unit left.
  virtual void announceResult(bool knightsWon);
  PlacementGrid placementGrid() const { return PlacementGrid(gridSize, gridCenter); }
  const Troop* selectedTroop() const;
  virtual void refreshCoins();
  // Shows (or, with no troop, hides) the unit picture of the cell panel cell under a placed point.
  virtual void showCellUnit(Vec3 position, const Troop* troop);
  // The point of the "Battle ground" straight below (x, z), through any unit; empty over none.
  std::optional<Vec3> battleGroundBelow(float x, float z) const;
  // The ground point at the centre of a grid cell; the zero vector where there is no ground.
  Vec3 cellPosition(const PlacementGrid& cells, int index) const;
  void showCellUnitIn(Object* panel, const PlacementGrid& cells, Vec3 position, const Troop* troop);
  void Ozo_OnUpdate_Click_To_PlaceUnit();
  void Ozo_OnUpdate_battleIndicator_Image_Fill();
  void detectTouchCamera();
  // Fills a cell panel with one cell button per grid cell; a click on cell i calls onCell(i, cell).
  void buildCells(Object& panel, const PlacementGrid& grid, std::function<void(int, Object*)> onCell);
  // Whether a press at this ground point would place (the side's half, the field's edges).
  virtual bool pressPlaces(Vec3 position) const;

  // Placement feedback (CharacterPlacement_Feedback.cpp), shared by both controllers.
  void createFeedback();
  void updateGhost();
  void updateMessage();

 private:
  void createGhost();
  void setEraseTint(bool on);
  void speakOfTaps();
  void fitGridForTouch();
  void hideJoystick();
  void colourTabs(UnitTabs active);
  Ref<Object> ghost_;      // the chosen unit's silhouette under the pointer
  int ghostFor_ = -1;      // the roster entry whose height the ghost has
  float ghostHeight_ = 0;  // metres
  float messageLeft_ = 0;  // seconds the message stays, real time
  Color eraseIdleColor_{0.45f, 0.45f, 0.5f, 1};
  Object* addRosterButton(Object& panel, const Troop& troop, int name);
  bool levelInRange() const;
};

}  // namespace bs

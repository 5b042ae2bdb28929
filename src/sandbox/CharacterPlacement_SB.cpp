/*
 * Runs unit placement for a sandbox match in which both sides are set up on one field: red where x
 * is above zero, blue where it is below. awake() loads the level data and sizes the field, and
 * start() builds the roster, panels, cells and borders from it before placing a waiting layout.
 * Pointer presses and cell clicks meet in placeUnit(), which asks for a refusal and then places
 * the selected entry. TroopSBs_, blueImages_ and the roster's entries share one index, so they
 * must be filled together.
 */
#include "sandbox/CharacterPlacement_SB.h"

#include <algorithm>
#include <cstdio>

#include "camera/CamJoystick.h"
#include "combat/GameManager.h"
#include "data/GLOBAL_VALUE.h"
#include "placement/GroundLook.h"
#include "placement/TroopRoster.h"
#include "platform/core/log.h"
#include "platform/core/resources.h"
#include "platform/core/time.h"
#include "platform/core/world.h"
#include "platform/input/input.h"
#include "platform/render/camera_component.h"
#include "platform/ui/graphic.h"
#include "platform/ui/dropdown.h"
#include "platform/ui/grid_layout_group.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text.h"
#include "sandbox/Ozo_MenuManager_SB.h"

namespace bs {

namespace {

// Presses beyond these edges of the field place nothing, on either half.
constexpr float kNearEdgeZ = -25;
// These two limits cut off a corner only together: a press at x -14, z 14 is refused, one at x
// -14, z 12 is not.
constexpr float kCornerX = -13;
constexpr float kCornerZ = 13;
constexpr int kBlueYawOffset = 180;
// The side hint is drawn on its own dark plate (the sky and the ground behind it change with the
// camera), so the side colours are light enough to read on that plate.
const Color kRed(1, 0.48f, 0.42f, 1);
const Color kBlue(0.5f, 0.72f, 1, 1);
const Color kNeutral(1, 1, 1, 1);
constexpr const char* kMiddleLine = "Red on the right half, blue on the left";
constexpr const char* kOffField = "Place units inside the field";
// Beside each catalog unit picture, the folder that holds the blue side's picture of that unit.
constexpr const char* kBlueFolder = "Blue";

// Catalog lists may be shorter than the list of units, so an index past the end gives the fallback
// instead of reading out of bounds.
template <class List, class T>
T entryOr(const List& list, size_t i, T fallback) {
  return i < list.size() ? T(list[i]) : fallback;
}

void fitCellsToPanel(Object* panel, int cellsPerSide) {
  auto* layout = panel ? panel->getComponent<GridLayoutGroup>() : nullptr;
  auto* rect = panel ? panel->getComponent<RectTransform>() : nullptr;
  if (!layout || !rect || cellsPerSide < 1) return;
  // Each cell gets an equal share of the panel less the spacing: a panel 300 wide with 10 cells
  // and spacing 2 gives cells 28 wide. If the spacing leaves nothing, the old cell size stays.
  const Vec2 cell = rect->sizeDelta / float(cellsPerSide) - layout->spacing;
  if (cell.x > 0 && cell.y > 0) layout->cellSize = cell;
  // One line of cells a side, whichever way the content fills the panel.
  layout->constraintCount = cellsPerSide;
}

// A negative index or one past the end counts as a flag that is off.
bool flagAt(const std::vector<bool>& list, int i) { return i >= 0 && size_t(i) < list.size() && list[size_t(i)]; }

}  // namespace

// Zero and kMaxBudget are both accepted. The default replaces an out-of-range number only in the
// answer; the stored number is not rewritten here.
int CharacterPlacement_SB::storedBudget() {
  const int stored = GLOBAL_VALUE::coins_SB();
  if (stored >= 0 && stored <= kMaxBudget) return stored;
  Log::warning("The stored sandbox budget " + std::to_string(stored) + " is out of range; the match uses " +
               std::to_string(GLOBAL_VALUE::coins_SB_Default));
  return GLOBAL_VALUE::coins_SB_Default;
}

void CharacterPlacement_SB::awake() {
  instance = this;
  SandboxMatch::woke(*this);
  // Later steps, from setArea() below to start() and loadRoster(), use levelData_ without a null
  // check, so it has to be loaded here first.
  levelData_ = LevelData::load();
  detectTouchCamera();
  field_.setArea(2 * levelData_->gridSize, kGridCenter);
}

void CharacterPlacement_SB::start() {
  detectTouchCamera();
  // The per-game lists are read one place above chosenGame: a chosenGame of 0 reads entry 1.
  const int game = int(levelData_->chosenGame) + 1;
  roster_.setCatalog(levelData_, game, flagAt(levelData_->list_TabsEnable, game));
  roster_.setCoins(storedBudget());
  if (Ozo_MenuManager_SB::instance) Ozo_MenuManager_SB::instance->UpdateCoin_SB(roster_.coins(), roster_.coins());
  // Needs setCatalog() to have run, since it reads the game back from the roster, and must precede
  // the tab buttons and any layout, which work on the entries it fills.
  loadRoster();
  // The sandbox roster is always tabbed, whatever the catalog's tab flag says.
  startRoutine(roster_.tabButtons());
  startPanels(true);
  if (levelData_->grid || mobile_) initializeGrids();
  createBorders();
  createFeedback();
  if (startLayout) {
    // Moved out and cleared before placing, so the waiting layout is applied once. It comes last
    // because the roster has to be filled by then; a non-empty answer is an error text.
    const PendingLayout pending = std::move(*startLayout);
    startLayout.reset();
    if (std::string error = placeLayout(pending.layout, pending.source); !error.empty()) report(error);
  }
}

// Mirrors the red square across x = 0, with the same number of cells a side. It is built afresh on
// each call, so it follows the field's current area.
PlacementGrid CharacterPlacement_SB::blueGrid() const {
  return PlacementGrid(field_.area().cellsPerSide(), Vec3(-kGridCenter.x, kGridCenter.y, kGridCenter.z));
}

// Each square has its cell panel: a click on an empty cell places that square's side, a click on
// a cell that shows a unit erases it.
void CharacterPlacement_SB::initializeGrids() {
  // The cells keep these handlers after this method returns, so they hold a Ref and test it: a
  // click does nothing once the controller is gone.
  Ref<CharacterPlacement_SB> self(this);
  field_.buildCells([self](int index, Object* cell) {
    if (self) self->gridClick(index, cell);
  });
  if (!gridPanelBlue) return;
  const PlacementGrid blue = blueGrid();
  // `blue` is captured by value, because the local grid ends with this method while the handler
  // still needs it to turn an index into a position.
  field_.buildCells(*gridPanelBlue, blue, [self, blue](int index, Object* cell) {
    CharacterPlacement_SB* controller = self.get();
    if (!controller) return;
    const Vec3 position = PlacementField::cellPosition(blue, index);
    if (PlacementField::cellShowsUnit(cell)) controller->eraseUnit(position, false, true);
    else controller->placeUnit(position, true, false);
  });
  // The two squares share the grid view: each panel's cells fill that panel.
  for (Object* panel : {field_.parts.gridPanel.get(), gridPanelBlue.get()}) fitCellsToPanel(panel, field_.area().cellsPerSide());
}

// A red cell shows the roster's (red) picture; a blue cell the blue side's picture of the entry.
void CharacterPlacement_SB::showCellUnit(Vec3 position, int entry, bool red) {
  // The position decides which panel is used; `red` is merely passed on to the base class.
  if (position.x >= 0) {
    CharacterPlacement::showCellUnit(position, entry, red);
    return;
  }
  if (!levelData_ || !levelData_->grid) return;
  // An entry outside the list, such as -1, hands on a null picture rather than indexing
  // blueImages_.
  const bool known = entry >= 0 && size_t(entry) < blueImages_.size();
  PlacementField::showCellUnit(gridPanelBlue.get(), blueGrid(), position, known ? &blueImages_[size_t(entry)] : nullptr);
}

// Puts the blue folder between the picture's folder and its name: "Units/Archer" with the name
// "Archer" becomes "Units/Blue/Archer", and a path without a slash becomes "Blue/Archer". A
// missing or unloadable blue picture falls back to the red one with a warning, and null stays
// null.
std::shared_ptr<Picture> CharacterPlacement_SB::bluePictureOf(const std::shared_ptr<Picture>& red) {
  if (!red) return red;
  const std::string& path = red->resourcePath();
  const size_t slash = path.rfind('/');
  const std::string blue = (slash == std::string::npos ? "" : path.substr(0, slash + 1)) + kBlueFolder + "/" + red->name();
  if (Resources::exists(blue))
    if (auto picture = Resources::load<Picture>(blue)) return picture;
  Log::warning("No blue picture " + blue + " for the sandbox's blue cells; they show " + path);
  return red;
}

// The campaign border frames one square; the blue square gets a second frame, parented to the
// first so that the battle start removes both.
void CharacterPlacement_SB::createBorders() {
  const Color color = GroundLook::borderColorIn(world(), levelData_->borderColor);
  Object* blue = PlacementField::createBorder(world(), blueGrid(), color);
  Object* red = PlacementField::createBorder(world(), field_.area(), color);
  blue->transform().setParent(&red->transform());
  border_ = red;
}

void CharacterPlacement_SB::loadRoster() {
  knights_ = Resources::loadAll<Template>("Knights");
  // Red and blue templates are paired by position, not by name: the third in one folder fights as
  // the third in the other. Adding or renaming a template in one folder can therefore shift the
  // pairs.
  const auto enemies = Resources::loadAll<Template>("Enemies");
  const int game = roster_.game();
  const auto& enables = flagAt(levelData_->list_UnitLevel_Sandbox, game) ? levelData_->listEnable_LV_Select(game)
                                                                         : levelData_->listEnable_Select(game);
  const bool localShopCosts = flagAt(levelData_->list_LocalShopCostEnable, game);
  const auto& localCosts = levelData_->list_localShopCost_Select(game);
  TroopSBs_.clear();
  blueImages_.clear();
  for (size_t i = 0; i < knights_.size(); i++) {
    // Skipped units make the entry index differ from `i`: with units 0 and 2 enabled, entry 1 is
    // unit 2. Catalog lists are read with `i`, while TroopSBs_ and blueImages_ are read by entry.
    if (!flagAt(enables, int(i))) continue;
    if (i >= enemies.size()) {
      Log::error("Enemies/ has no blue template for " + knights_[i]->name() + "; the sandbox leaves it out");
      continue;
    }
    TroopSB troop;
    troop.deployableKnights = Resources::load<Template>("Knights/" + knights_[i]->name());
    troop.deployableEnemies = Resources::load<Template>("Enemies/" + enemies[i]->name());
    troop.troopCosts = entryOr(levelData_->list_charCosts, i, 0);
    const auto picture = entryOr(levelData_->list_CharacterImages, i, std::shared_ptr<Picture>());
    troop.buttonImage = catalogSprite(picture);
    // Added in the same pass as the troop, after both skips, so the two lists keep equal length.
    blueImages_.push_back(catalogSprite(bluePictureOf(picture)));
    troop.shopCosts = localShopCosts ? entryOr(localCosts, i, 0) : entryOr(levelData_->list_ShopCosts, i, 0);
    troop.unitTabs = entryOr(levelData_->list_unitTabs, i, UnitTabs::Basic);
    TroopSBs_.push_back(std::move(troop));
  }
  // The roster receives only the red templates; deployable() finds the blue one under the same
  // entry index.
  std::vector<Troop> red;
  for (const TroopSB& entry : TroopSBs_) {
    Troop troop;
    troop.deployableTroops = entry.deployableKnights;
    // Disabled units were already left out above.
    troop.isEnable = true;
    troop.troopCosts = entry.troopCosts;
    troop.buttonImage = entry.buttonImage;
    troop.shopCosts = entry.shopCosts;
    troop.unitTabs = entry.unitTabs;
    red.push_back(std::move(troop));
  }
  roster_.setEntries(std::move(red));
}

void CharacterPlacement_SB::onDestroy() {
  // A newer controller may have taken `instance` in its awake(), and destroying the older one must
  // not clear that.
  if (instance.get() == this) instance = nullptr;
}

// The near edge itself still places, at z = -25, while x = 0 belongs to neither side.
bool CharacterPlacement_SB::pressPlaces(Vec3 position) const {
  return position.x != 0 && position.z >= kNearEdgeZ && !(position.x < kCornerX && position.z > kCornerZ);
}

void CharacterPlacement_SB::handlePointer() {
  // Read once, so the side hint and the placement of this frame agree on the same point.
  const std::optional<Vec3> pointed = getPosition();
  const bool held = Input::getMouseButton(0);
  showNextSide(pointed);
  // Erase mode returns before the placing code, so one hold cannot both erase and place.
  if (erasing_) {
    if (held && pointed) eraseUnit(*pointed, false, false);
    return;
  }
  const bool pressed = Input::getMouseButtonDown(0);
  // Tied to the frame the button goes down, so holding it does not repeat the message.
  if (pressed && pointed && !pressPlaces(*pointed)) say(pointed->x == 0 ? kMiddleLine : kOffField);
  if (held && pointed) {
    const Vec3 position = *pointed;
    // The limits of pressPlaces() without its midline test. That test follows takePress() below,
    // so a press on the midline is still taken, though it places nothing.
    if (position.z < kNearEdgeZ || (position.x < kCornerX && position.z > kCornerZ)) return;
    // The midline is neither side's.
    if (takePress(pressed) && position.x != 0) placeUnit(position, false, position.x > 0);
  }
  if (Input::getMouseButtonUp(0)) releasePress();
}

// The first matching case wins: a started or finished battle blanks the hint even in erase mode,
// and erase mode hides the side. No pointed position, or one exactly on the midline, shows the
// general rule.
void CharacterPlacement_SB::showNextSide(std::optional<Vec3> pointed) {
  Text* label = sideText.get();
  if (!label) return;
  const bool finished = Ozo_MenuManager_SB::instance && Ozo_MenuManager_SB::instance->isGameFinished;
  if (battle_.started() || finished) {
    label->text = "";
  } else if (erasing_) {
    label->text = "Erasing: hold on a unit of either side";
    label->color = kNeutral;
  } else if (pointed && pointed->x > 0) {
    label->text = "Click places RED";
    label->color = kRed;
  } else if (pointed && pointed->x < 0) {
    label->text = "Click places BLUE";
    label->color = kBlue;
  } else {
    label->text = kMiddleLine;
    label->color = kNeutral;
  }
  // The plate goes with its words.
  if (auto* plate = label->getComponent<Image>()) plate->setEnabled(!label->text.empty());
}

// The refusal is either null or the text to show. The side comes from _isKnight; this method does
// not derive it from the position.
void CharacterPlacement_SB::placeUnit(Vec3 position, bool placingGridCell, bool _isKnight) {
  if (const char* refusal = placementRefusal(position, placingGridCell)) {
    say(refusal);
    return;
  }
  placeTroop(roster_.selected(), position, _isKnight);
}

// Gives null for an entry outside the list.
std::shared_ptr<Template> CharacterPlacement_SB::deployable(int entry, bool red) const {
  if (entry < 0 || entry >= int(TroopSBs_.size())) return nullptr;
  return red ? TroopSBs_[size_t(entry)].deployableKnights : TroopSBs_[size_t(entry)].deployableEnemies;
}

// Matches the red template's name, so a blue unit is also looked up by its red counterpart. Gives
// -1 when no entry fits.
int CharacterPlacement_SB::entryOfKind(const std::string& kind) const {
  for (int i = 0; i < int(TroopSBs_.size()); i++)
    if (TroopSBs_[size_t(i)].deployableKnights && TroopSBs_[size_t(i)].deployableKnights->name() == kind) return i;
  return -1;
}

bool CharacterPlacement_SB::withinGrid(Vec3 position) const {
  if (!levelData_ || !levelData_->grid) return true;
  const PlacementGrid& area = field_.area();
  // Flipping x tests a blue position against the red square: (-5, 0, 3) is checked as (5, 0, 3).
  // This agrees with blueGrid() because that square is the mirror image.
  return area.contains(position) || area.contains(Vec3(-position.x, position.y, position.z));
}

void CharacterPlacement_SB::updateRotation(Object& unit) const {
  const Object* body = GameManager::Ozo_FindChild_Unit_Puppet(&unit);
  // A unit without a tagged body is turned as blue.
  const bool red = body && body->compareTag("Knight");
  Vec3 angles = unit.transform().localEulerAngles();
  // The sides face opposite ways: with rotation_ at 90, red gets 90 and blue gets -90. The other
  // two angles are kept.
  angles.y = float(red ? rotation_ : rotation_ - kBlueYawOffset);
  unit.transform().setLocalEulerAngles(angles);
}

void CharacterPlacement_SB::Ozo_MoreCoin(int amount) {
  // Stored before grantCoins(), which reads the budget back for the display. With 500 stored, 200
  // left and 100 added, the menu is given 300 and 600.
  GLOBAL_VALUE::setCoins_SB(storedBudget() + amount);
  grantCoins(amount);
}

void CharacterPlacement_SB::grantCoins(int amount) {
  roster_.addCoins(amount);
  if (Ozo_MenuManager_SB::instance) Ozo_MenuManager_SB::instance->UpdateCoin_SB(roster_.coins(), storedBudget());
}

void CharacterPlacement_SB::refreshCoins() {
  if (Ozo_MenuManager_SB::instance) Ozo_MenuManager_SB::instance->UpdateCoin_SB(roster_.coins(), -1);
}

void CharacterPlacement_SB::announceResult(bool knightsWon) {
  // One line per match: what a replay check compares.
  char line[96];
  std::snprintf(line, sizeof line, "Sandbox match over: %s at t=%.2f", knightsWon ? "Red Win" : "Blue Win", double(Time::time()));
  // Logged before the menu is told, and also when there is no menu manager.
  Log::info(line);
  if (Ozo_MenuManager_SB::instance) Ozo_MenuManager_SB::instance->GameFinished(knightsWon);
}

void CharacterPlacement_SB::reflect(TypeBuilder<CharacterPlacement_SB>& t) {
  t.base<CharacterPlacement>();
  // Lets content calls that name this type without a target path reach the current controller.
  t.instance(&instance);
  t.field("sideText", &CharacterPlacement_SB::sideText);
  t.field("gridPanelBlue", &CharacterPlacement_SB::gridPanelBlue);
  t.field("layoutSlot", &CharacterPlacement_SB::layoutSlot);
  t.operation("btnSaveLayout", &CharacterPlacement_SB::btnSaveLayout);
  t.operation("btnLoadLayout", &CharacterPlacement_SB::btnLoadLayout);
  t.operation("placeUnit", &CharacterPlacement_SB::placeUnit);
  t.operation("Ozo_MoreCoin", &CharacterPlacement_SB::Ozo_MoreCoin);
}
BS_REFLECT(CharacterPlacement_SB);

}  // namespace bs

// The placement half of the campaign controller: accepting a spot, placing and erasing units, the
// pointer on the ground, and the reflection that wires the helpers' scene parts.
#include "placement/CharacterPlacement.h"

#include "audio/SoundManager.h"
#include "combat/GameManager.h"
#include "combat/Unit.h"
#include "placement/PlacedTroop.h"
#include "platform/anim/animator.h"
#include "platform/core/world.h"
#include "platform/input/input.h"
#include "platform/render/camera_component.h"
#include "platform/ui/dropdown.h"
#include "platform/ui/events.h"
#include "platform/ui/graphic.h"
#include "platform/ui/text.h"

#include <glm/geometric.hpp>

namespace bs {

namespace {

// Pointer placements stop short of the field's near edge on the player's half.
constexpr float kFieldEdgeZ = -25;
constexpr float kDefaultCheckRange = 0.9f;  // metres between two units, without a catalog
constexpr float kDefaultPlaceRange = 200;   // metres from the camera, without a catalog
constexpr int kNoEntry = -1;                // a cell that shows no unit

}  // namespace

void CharacterPlacement::refreshCoins() { roster_.showCoins(); }

std::optional<Vec3> CharacterPlacement::getPosition() const { return PlacementField::pointedGround(levelData_.get()); }

// Without a catalog, or while its grid is off, every point counts as inside; only with the grid on
// does the area limit placement.
bool CharacterPlacement::withinGrid(Vec3 position) const {
  return !levelData_ || !levelData_->grid || field_.area().contains(position);
}

// The picture in the cell decides between erasing and placing. Both calls pass true for the grid
// cell flag, because the pointer is over the UI during such a click and the checks for that would
// otherwise reject it.
void CharacterPlacement::gridClick(int clickedIndex, Object* cell) {
  const Vec3 position = PlacementField::cellPosition(field_.area(), clickedIndex);
  if (PlacementField::cellShowsUnit(cell)) eraseUnit(position, false, true);
  else placeUnit(position, true);
}

// The same distance serves placing and erasing: a unit close enough to block a new one is also
// close enough to be erased from that point.
Object* CharacterPlacement::unitsInRange(Vec3 position) const {
  return PlacementField::unitNear(world(), position, levelData_ ? levelData_->checkRange : kDefaultCheckRange);
}

// The tests run in a fixed order and the first that fails supplies the message, so an occupied
// spot is reported even when the coins are short as well.
const char* CharacterPlacement::placementRefusal(Vec3 position, bool placingGridCell) const {
  if (unitsInRange(position)) return placement_messages::kOccupied;
  if (!roster_.selectedTroop()) return placement_messages::kChooseFirst;
  if (!roster_.affords(roster_.selected())) return placement_messages::kNoCoins;
  if (!withinGrid(position)) return placement_messages::kOutsideGrid;
  // A cell click ends here: it happens over the UI, and the camera's distance does not matter in
  // the grid view.
  if (placingGridCell) return battle_.started() ? placement_messages::kBattleRuns : nullptr;
  // The empty text is still a non-null pointer, so placeUnit refuses the placement just as it does
  // for a worded reason.
  if (EventSystem::isPointerOverUI()) return "";
  Camera* camera = Camera::main();
  const float placeRange = levelData_ ? float(levelData_->placeRange) : kDefaultPlaceRange;
  // Without a main camera the distance test is skipped, not failed.
  if (camera && glm::distance(camera->transform().position(), position) > placeRange) return placement_messages::kTooFar;
  return battle_.started() ? placement_messages::kBattleRuns : nullptr;
}

// The side is ignored here. An entry that has no troop, such as kNoEntry, passes a null picture,
// which is how eraseUnit empties a cell.
void CharacterPlacement::showCellUnit(Vec3 position, int entry, bool) {
  if (!levelData_ || !levelData_->grid) return;
  const Troop* troop = roster_.entry(entry);
  PlacementField::showCellUnit(field_.parts.gridPanel.get(), field_.area(), position, troop ? &troop->buttonImage : nullptr);
}

void CharacterPlacement::placeUnit(Vec3 position, bool placingGridCell) {
  if (const char* refusal = placementRefusal(position, placingGridCell)) {
    say(refusal);
    return;
  }
  placeTroop(roster_.selected(), position, true);
}

// Does not test the spot or the coins itself; placeUnit does that through placementRefusal first.
// The template is looked up before anything is created or paid, so an entry without one costs
// nothing and leaves the scene unchanged.
Object* CharacterPlacement::placeTroop(int entry, Vec3 position, bool red) {
  const Troop* troop = roster_.entry(entry);
  const std::shared_ptr<Template> deployed = troop ? deployable(entry, red) : nullptr;
  if (!deployed) return nullptr;
  Object* unit = deployed->instantiate(position, Quat(1, 0, 0, 0));
  // The mark goes on the root object, where eraseUnit looks for it to learn which entry to refund.
  auto& placed = unit->addComponent<PlacedTroop>();
  placed.entry = entry;
  placed.red = red;
  if (Object* unitObject = GameManager::Ozo_FindChild_Unit_Puppet(unit))
    if (auto* u = unitObject->getComponent<Unit>()) u->SoundHello();
  freezeForPlacement(*unit, levelData_ && levelData_->spreadUnits);
  updateRotation(*unit);
  // From here on the unit is in the placed list, which startBattle hands to the battle and clear
  // walks through.
  field_.track(*unit);
  roster_.pay(entry);
  refreshCoins();
  showCellUnit(position, entry, red);
  return unit;
}

// Finds the unit by distance, checks that it may go, then undoes what placeTroop did: the list
// entry, the object, the coins and the cell picture.
void CharacterPlacement::eraseUnit(Vec3 position, bool clearing, bool erasingGridCell) {
  Object* found = unitsInRange(position);
  if (!found) return;
  // The object found may be a part of the unit, so the search climbs to the root, which carries
  // the PlacedTroop mark and is what gets destroyed.
  Object& unit = found->transform().root()->object();
  Object* unitObject = GameManager::Ozo_FindChild_Unit_Puppet(&unit);
  if (unitObject && !mayErase(*unitObject)) {
    if (!clearing) say(placement_messages::kNotYours);
    return;
  }
  // Only what a controller placed is erased, and refunded by its own entry.
  const auto* placed = unit.getComponent<PlacedTroop>();
  if (!placed || placed->entry < 0) return;
  // A click on a button must not erase the unit behind it. Clearing and cell clicks are exempt,
  // since both can come from the UI itself.
  if (EventSystem::isPointerOverUI() && !clearing && !erasingGridCell) return;
  // While clearing, the caller is looping over the placed list, so removing an element here would
  // disturb that loop; clear empties the list afterwards.
  if (!clearing) field_.forget(unit);
  // Copied before the destroy call, because the mark belongs to the unit being destroyed and the
  // refund still needs its entry.
  const int entry = placed->entry;
  world().destroy(&unit);
  roster_.refund(entry);
  refreshCoins();
  showCellUnit(position, kNoEntry, true);
}

// The side makes no difference here: an entry has one template, and an unknown entry gives null,
// which placeTroop treats as nothing to place.
std::shared_ptr<Template> CharacterPlacement::deployable(int entry, bool) const {
  const Troop* troop = roster_.entry(entry);
  return troop ? troop->deployableTroops : nullptr;
}

bool CharacterPlacement::mayErase(const Object& unitObject) const { return !unitObject.compareTag("Enemy"); }

// Replaces only the yaw; the pitch and roll that the template came with are kept.
void CharacterPlacement::updateRotation(Object& unit) const {
  Vec3 angles = unit.transform().localEulerAngles();
  angles.y = float(rotation_);
  unit.transform().setLocalEulerAngles(angles);
}

void CharacterPlacement::Ozo_MoreCoin(int amount) {
  roster_.addCoins(amount);
  refreshCoins();
}

// Only ends the pause after a roster choice; placeReady_ has to be cleared before the routine
// starts for takePress to hold anything back.
Routine CharacterPlacement::waitToPlace(float seconds) {
  co_await wait(seconds);
  placeReady_ = true;
}

// A press that comes too early is not used up. If the player clicks 0.3 s after a choice and keeps
// holding, the message appears, and once placeReady_ is set the same press places the unit.
bool CharacterPlacement::takePress(bool pressed) {
  if (pressed && pressArmed_ && !placeReady_) say(placement_messages::kJustChosen);
  if (!pressArmed_ || !placeReady_) return false;
  pressArmed_ = false;
  return true;
}

void CharacterPlacement::handlePointer() {
  const std::optional<Vec3> pointed = getPosition();
  const bool held = Input::getMouseButton(0);
  // Erase mode takes over the pointer. It acts on every frame the button is held, so dragging
  // across several units removes them one after another.
  if (erasing_) {
    if (held && pointed) eraseUnit(*pointed, false, false);
    return;
  }
  const bool pressed = Input::getMouseButtonDown(0);
  if (pointed) {
    const Vec3 position = *pointed;
    // Tied to the frame of the press, so holding the button on the wrong side does not repeat the
    // message.
    if (pressed && !pressPlaces(position)) say(placement_messages::kEnemySide);
    // Tests the held state, not the press: a press begun at x = -2 and dragged to x = 1 still
    // places a unit there.
    if (held && position.x > 0) {
      if (position.z < kFieldEdgeZ) return;
      // Uses the press up before placeUnit runs, so a refused attempt is not repeated on each
      // frame until the button is released.
      if (takePress(pressed)) {
        if (SoundManager::instance) SoundManager::instance->soundDoubeClick();
        placeUnit(position, false);
      }
    }
  }
  if (Input::getMouseButtonUp(0)) releasePress();
}

// Must match the bounds in handlePointer, or the player would be told off for a spot that accepts
// units. The edge itself counts: z = -25 places, z = -25.1 does not.
bool CharacterPlacement::pressPlaces(Vec3 position) const { return position.x > 0 && position.z >= kFieldEdgeZ; }

// The strings are the names that content and scripts use, so renaming one breaks whatever refers
// to it, while the C++ members can be renamed freely. Each fieldAt path leads from the controller
// through a helper to the part inside it.
void CharacterPlacement::reflect(TypeBuilder<CharacterPlacement>& t) {
  using C = CharacterPlacement;
  t.instance(&instance);
  t.fieldAt("coinsText", &C::roster_, &PlacementRoster::parts, &RosterParts::coinsText);
  t.field("isPlaceUnitEnable", &C::placeReady_);
  t.fieldAt("gridPanel", &C::field_, &PlacementField::parts, &FieldParts::gridPanel);
  t.fieldAt("gridCell", &C::field_, &PlacementField::parts, &FieldParts::gridCell);
  t.fieldAt("gridArrow", &C::field_, &PlacementField::parts, &FieldParts::gridArrow);
  t.fieldAt("messageText", &C::controls_, &ControlParts::messageText);
  t.fieldAt("hintText", &C::controls_, &ControlParts::hintText);
  t.fieldAt("characterPanel", &C::roster_, &PlacementRoster::parts, &RosterParts::characterPanel);
  t.fieldAt("CharacterPanel2", &C::roster_, &PlacementRoster::parts, &RosterParts::CharacterPanel2);
  t.fieldAt("button", &C::roster_, &PlacementRoster::parts, &RosterParts::button);
  t.fieldAt("buttonTabs", &C::roster_, &PlacementRoster::parts, &RosterParts::buttonTabs);
  t.fieldAt("buttonDemo", &C::roster_, &PlacementRoster::parts, &RosterParts::buttonDemo);
  t.fieldAt("statsName", &C::roster_, &PlacementRoster::parts, &RosterParts::statsName);
  t.fieldAt("statsDamage", &C::roster_, &PlacementRoster::parts, &RosterParts::statsDamage);
  t.fieldAt("statsHealth", &C::roster_, &PlacementRoster::parts, &RosterParts::statsHealth);
  t.fieldAt("statsRange", &C::roster_, &PlacementRoster::parts, &RosterParts::statsRange);
  t.fieldAt("statsSpeed", &C::roster_, &PlacementRoster::parts, &RosterParts::statsSpeed);
  t.fieldAt("leftPanelAnimator", &C::battle_, &PlacementBattle::parts, &BattleParts::leftPanelAnimator);
  t.fieldAt("buttonsAnimator", &C::battle_, &PlacementBattle::parts, &BattleParts::buttonsAnimator);
  t.fieldAt("gamePanel", &C::battle_, &PlacementBattle::parts, &BattleParts::gamePanel);
  t.fieldAt("grid", &C::battle_, &PlacementBattle::parts, &BattleParts::grid);
  t.fieldAt("transition", &C::battle_, &PlacementBattle::parts, &BattleParts::transition);
  t.fieldAt("cameraAnimator", &C::battle_, &PlacementBattle::parts, &BattleParts::cameraAnimator);
  t.fieldAt("battleIndicator", &C::battle_, &PlacementBattle::parts, &BattleParts::battleIndicator);
  t.fieldAt("characterStatsPanel", &C::controls_, &ControlParts::characterStatsPanel);
  t.fieldAt("topDownMapPanel", &C::controls_, &ControlParts::topDownMapPanel);
  t.fieldAt("eraseButton", &C::controls_, &ControlParts::eraseButton);
  t.fieldAt("statsButton", &C::controls_, &ControlParts::statsButton);
  t.fieldAt("topDownButton", &C::controls_, &ControlParts::topDownButton);
  t.fieldAt("levelInfo", &C::controls_, &ControlParts::levelInfo);
  t.fieldAt("gridButtonText", &C::controls_, &ControlParts::gridButtonText);
  t.fieldAt("speedSetting", &C::controls_, &ControlParts::speedSetting);
  // Operations are called by name from buttons and scripts. Cell clicks are not listed, because
  // start connects them to gridClick in code.
  t.operation("startBattle", &C::startBattle);
  t.operation("clear", &C::clear);
  t.operation("menu", &C::menu);
  t.operation("openLevel", &C::openLevel);
  t.operation("setSpeed", &C::setSpeed);
  t.operation("showGrid", &C::showGrid);
  t.operation("showHideLeftPanel", &C::showHideLeftPanel);
  t.operation("switchPanelContent", &C::switchPanelContent);
  t.operation("selectTroop", &C::selectTroop);
  t.operation("Ozo_MoreCoin", &C::Ozo_MoreCoin);
  t.operation("placeUnit", &C::placeUnit);
  t.operation("eraseUnit", &C::eraseUnit);
  t.operation("erasingMode", &C::erasingMode);
}
BS_REFLECT(CharacterPlacement);

}  // namespace bs

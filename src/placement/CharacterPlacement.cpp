// The placement half of the campaign controller: the pointer on the ground, the grid, and placing,
// erasing and freezing the player's units.
#include "placement/CharacterPlacement.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include <glm/geometric.hpp>

#include "audio/SoundManager.h"
#include "combat/GameManager.h"
#include "combat/Unit.h"
#include "combat/UnitFreeze.h"
#include "placement/PlacedTroop.h"
#include "platform/core/world.h"
#include "platform/input/input.h"
#include "platform/physics/physics.h"
#include "platform/render/camera_component.h"
#include "platform/render/mesh_renderer.h"
#include "platform/ui/button.h"
#include "platform/ui/events.h"
#include "platform/ui/graphic.h"
#include "platform/ui/grid_layout_group.h"
#include "platform/ui/text.h"
#include "platform/anim/animator.h"
#include "platform/ui/dropdown.h"

namespace bs {

namespace {

constexpr const char* kUnlitFade = "Unlit/UnlitAlphaWithFade";
// Pointer placements stop short of the field's near edge on the player's half.
constexpr float kFieldEdgeZ = -25;

// Rays for the ground pass through the units' ragdolls: pointing at a placed unit (or at a cell
// that shows one) finds the ground it stands on, so the ghost, erasing and the cells work on the
// unit's body and not only beside it.
constexpr physics::LayerMask kThroughUnits =
    physics::kDefaultRaycastLayers & ~physics::layerBit(physics::kRagdollLayer) & ~physics::layerBit(physics::kDeadBodyLayer);

std::optional<Vec3> groundBelow(Vec3 from) {
  auto hit = Physics::raycast(from, Vec3(0, -1, 0), Physics::kInfinity, kThroughUnits);
  if (!hit) return std::nullopt;
  return hit->point;
}

void paintUnlit(Object& object, Color color) {
  for (MeshRenderer* r : object.getComponentsInChildren<MeshRenderer>(true)) {
    r->shader = kUnlitFade;
    r->color = color;
  }
}

}  // namespace

const Troop* CharacterPlacement::selectedTroop() const {
  return selected >= 0 && selected < int(troops.size()) ? &troops[size_t(selected)] : nullptr;
}

void CharacterPlacement::refreshCoins() {
  if (coinsText) coinsText->text = std::to_string(coins);
}

std::optional<Vec3> CharacterPlacement::getPosition() const {
  Camera* camera = Camera::main();
  if (!camera || EventSystem::isPointerOverUI()) return std::nullopt;
  const auto ray = camera->screenPointToRay(Vec3(Input::mousePosition(), 0));
  auto hit = Physics::raycast(ray, Physics::kInfinity, kThroughUnits);
  if (!hit || !hit->collider || !hit->collider->compareTag("Battle ground")) return std::nullopt;
  if (levelData && (levelData->grid || Input::getKey(levelData->snappingKey))) return snapToLattice(hit->point);
  return hit->point;
}

bool CharacterPlacement::withinGrid(Vec3 position) const {
  return !levelData || !levelData->grid || placementGrid().contains(position);
}

int CharacterPlacement::positionToGridIndex(Vec3 position) const { return placementGrid().indexOf(position); }

std::optional<Vec3> CharacterPlacement::battleGroundBelow(float x, float z) const {
  constexpr float kRayHeight = 100;
  const auto hit = Physics::raycast(Vec3(x, kRayHeight, z), Vec3(0, -1, 0), Physics::kInfinity, kThroughUnits);
  if (!hit || !hit->collider || !hit->collider->compareTag("Battle ground")) return std::nullopt;
  return hit->point;
}

Vec3 CharacterPlacement::gridIndexToPosition(int index) const { return cellPosition(placementGrid(), index); }

Vec3 CharacterPlacement::cellPosition(const PlacementGrid& cells, int index) const {
  const Vec3 centre = cells.cellCenter(index);
  return groundBelow(centre + Vec3(0, 100, 0)).value_or(Vec3(0));
}

void CharacterPlacement::initializeGrid() {
  if (!gridPanel) return;
  Ref<CharacterPlacement> self(this);
  buildCells(*gridPanel, placementGrid(), [self](int index, Object* cell) {
    if (self) self->gridClick(index, cell);
  });
  if (gridArrow) gridArrow->transform().setSiblingIndex(placementGrid().cellCount());
}

void CharacterPlacement::buildCells(Object& panel, const PlacementGrid& g, std::function<void(int, Object*)> onCell) {
  if (!gridCell) return;
  if (auto* layout = panel.getComponent<GridLayoutGroup>()) {
    layout->cellSize = g.panelCellSize();
    layout->spacing = g.panelSpacing();
  }
  for (int i = 0; i < g.cellCount(); i++) {
    Object* cell = gridCell->instantiate(&panel.transform());
    if (cell->transform().childCount() > 0) cell->transform().child(0).object().setActive(false);
    // The name lets a script click a cell; the click itself knows its index.
    cell->setName(std::to_string(i));
    if (auto* b = cell->getComponent<Button>()) {
      Ref<Object> cellRef(cell);
      b->onClick.addListener([onCell, cellRef, i] {
        if (cellRef) onCell(i, cellRef.get());
      });
    }
  }
}

namespace {

// A border post on bright ground (snow, ice, sand) would vanish in the catalog's light colour:
// each post sits on a wider, darker one, so the border reads on every ground.
constexpr float kPostShadowWiden = 1.8f;
constexpr float kPostShadowHeight = 0.5f;
const Color kPostShadow(0.05f, 0.05f, 0.08f, 0.6f);

void addPost(Transform& frame, Vec3 at, Vec3 scale, Color color) {
  Object* cube = frame.object().world().createObject("Cube");
  cube->transform().setParent(&frame);
  cube->transform().setPosition(at);
  cube->transform().setLocalScale(scale);
  auto& renderer = cube->addComponent<MeshRenderer>();
  renderer.mesh = "Cube";
  renderer.castShadows = false;
  renderer.shader = kUnlitFade;
  renderer.color = color;
}

}  // namespace

void CharacterPlacement::createBorder() {
  Object* frame = world().createObject("3D grid Border");
  frame->transform().setPosition(gridCenter);
  border = frame;
  const Color color = levelData ? levelData->borderColor : Color(1, 1, 1, 0.8f);
  for (const BorderPost& post : placementGrid().borderPosts()) {
    auto ground = groundBelow(Vec3(post.xz.x, gridCenter.y + 100, post.xz.y));
    if (!ground) continue;
    addPost(frame->transform(), *ground, post.scale, color);
    const Vec3 shadow(post.scale.x * kPostShadowWiden, post.scale.y * kPostShadowHeight, post.scale.z * kPostShadowWiden);
    addPost(frame->transform(), *ground - Vec3(0, post.scale.y * 0.3f, 0), shadow, kPostShadow);
  }
}

void CharacterPlacement::gridClick(int clickedIndex, Object* cell) {
  const Vec3 position = gridIndexToPosition(clickedIndex);
  const bool showsUnit = cell && cell->transform().childCount() > 0 && cell->transform().child(0).object().activeSelf();
  if (showsUnit) eraseUnit(position, false, true);
  else placeUnit(position, true);
}

Object* CharacterPlacement::unitsInRange(Vec3 position) const {
  const float range = levelData ? levelData->checkRange : 0.9f;
  for (Unit* unit : world().findObjectsOfType<Unit>()) {
    // A unit erased this frame has given its spot back already.
    if (unit->transform().root()->object().isBeingDestroyed()) continue;
    if (glm::distance(unit->transform().position(), position) < range) return &unit->object();
  }
  return nullptr;
}

const char* CharacterPlacement::placementRefusal(Vec3 position, bool placingGridCell) const {
  if (unitsInRange(position)) return placement_messages::kOccupied;
  const Troop* troop = selectedTroop();
  if (!troop) return placement_messages::kChooseFirst;
  if (coins < troop->troopCosts) return placement_messages::kNoCoins;
  if (!withinGrid(position)) return placement_messages::kOutsideGrid;
  if (placingGridCell) return battleStarted ? placement_messages::kBattleRuns : nullptr;
  if (EventSystem::isPointerOverUI()) return "";
  Camera* camera = Camera::main();
  const float placeRange = levelData ? float(levelData->placeRange) : 200.0f;
  if (camera && glm::distance(camera->transform().position(), position) > placeRange) return placement_messages::kTooFar;
  return battleStarted ? placement_messages::kBattleRuns : nullptr;
}

bool CharacterPlacement::canPlace(Vec3 position, bool placingGridCell) const {
  return placementRefusal(position, placingGridCell) == nullptr;
}

void CharacterPlacement::showCellUnit(Vec3 position, const Troop* troop) {
  showCellUnitIn(gridPanel.get(), placementGrid(), position, troop);
}

void CharacterPlacement::showCellUnitIn(Object* panel, const PlacementGrid& cells, Vec3 position, const Troop* troop) {
  if (!levelData || !levelData->grid || !panel) return;
  const int index = cells.indexOf(position);
  if (index < 0 || index >= cells.cellCount() || index >= panel->transform().childCount()) return;
  Transform& cell = panel->transform().child(index);
  if (cell.childCount() == 0) return;
  Object& picture = cell.child(0).object();
  picture.setActive(troop != nullptr);
  if (troop)
    if (auto* image = picture.getComponent<Image>()) image->sprite = troop->buttonImage;
}

void CharacterPlacement::placeUnit(Vec3 position, bool placingGridCell) {
  if (const char* refusal = placementRefusal(position, placingGridCell)) {
    say(refusal);
    return;
  }
  placeTroop(selected, position, true);
}

Object* CharacterPlacement::placeTroop(int entry, Vec3 position, bool red) {
  if (entry < 0 || entry >= int(troops.size())) return nullptr;
  const Troop& troop = troops[size_t(entry)];
  const std::shared_ptr<Template> deployed = deployable(entry, red);
  if (!deployed) return nullptr;
  Object* unit = deployed->instantiate(position, Quat(1, 0, 0, 0));
  auto& placed = unit->addComponent<PlacedTroop>();
  placed.entry = entry;
  placed.red = red;
  if (Object* unitObject = GameManager::Ozo_FindChild_Unit_Puppet(unit))
    if (auto* u = unitObject->getComponent<Unit>()) u->SoundHello();
  disableUnit(*unit);
  updateRotation(*unit);
  placedUnits.emplace_back(unit);
  coins -= troop.troopCosts;
  refreshCoins();
  showCellUnit(position, &troop);
  return unit;
}

int CharacterPlacement::unitIndex(const Object& unit) const {
  const auto* placed = unit.getComponent<PlacedTroop>();
  return placed ? placed->entry : -1;
}

void CharacterPlacement::eraseUnit(Vec3 position, bool clearing, bool erasingGridCell) {
  Object* found = unitsInRange(position);
  if (!found) return;
  Object& unit = found->transform().root()->object();
  Object* unitObject = GameManager::Ozo_FindChild_Unit_Puppet(&unit);
  if (unitObject && !mayErase(*unitObject)) {
    if (!clearing) say(placement_messages::kNotYours);
    return;
  }
  // Only what a controller placed is erased and refunded.
  if (unitIndex(unit) < 0) return;
  if (EventSystem::isPointerOverUI() && !clearing && !erasingGridCell) return;
  if (!clearing) std::erase_if(placedUnits, [&](const Ref<Object>& r) { return r.get() == &unit; });
  const int index = unitIndex(unit);
  world().destroy(&unit);
  if (index >= 0 && index < int(troops.size())) coins += troops[size_t(index)].troopCosts;
  refreshCoins();
  showCellUnit(position, nullptr);
}

std::shared_ptr<Template> CharacterPlacement::deployable(int entry, bool) const {
  return entry >= 0 && entry < int(troops.size()) ? troops[size_t(entry)].deployableTroops : nullptr;
}

bool CharacterPlacement::mayErase(const Object& unitObject) const { return !unitObject.compareTag("Enemy"); }

void CharacterPlacement::updateRotation(Object& unit) const {
  Vec3 angles = unit.transform().localEulerAngles();
  angles.y = float(rotation);
  unit.transform().setLocalEulerAngles(angles);
}

void CharacterPlacement::disableUnit(Object& unit) const {
  if (Object* u = GameManager::Ozo_FindChild_Unit_Puppet(&unit)) UnitFreeze::disableUnit(*u, levelData && levelData->spreadUnits);
}

void CharacterPlacement::enableUnit(Object& unit) const {
  if (Object* u = GameManager::Ozo_FindChild_Unit_Puppet(&unit)) UnitFreeze::enableUnit(*u);
}

void CharacterPlacement::Ozo_MoreCoin(int amount) {
  // The purse saturates at the range of int: a large reward never wraps it negative.
  coins = static_cast<int>(std::clamp<int64_t>(int64_t{coins} + amount, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
  refreshCoins();
}

Routine CharacterPlacement::WaitToActive_PlaceUnit(float timer) {
  co_await wait(timer);
  isPlaceUnitEnable = true;
}

void CharacterPlacement::Ozo_OnUpdate_Click_To_PlaceUnit() {
  const std::optional<Vec3> pointed = getPosition();
  const bool held = Input::getMouseButton(0);
  if (erasing) {
    if (held && pointed) eraseUnit(*pointed, false, false);
    return;
  }
  const bool pressed = Input::getMouseButtonDown(0);
  if (pointed) {
    const Vec3 position = *pointed;
    if (pressed && !pressPlaces(position)) say(placement_messages::kEnemySide);
    if (held && position.x > 0) {
      if (position.z < kFieldEdgeZ) return;
      if (pressed && isSoundClick_Unit_Enable && !isPlaceUnitEnable) say(placement_messages::kJustChosen);
      if (isSoundClick_Unit_Enable && isPlaceUnitEnable) {
        isSoundClick_Unit_Enable = false;
        if (SoundManager::instance) SoundManager::instance->soundDoubeClick();
        placeUnit(position, false);
      }
    }
  }
  if (Input::getMouseButtonUp(0)) isSoundClick_Unit_Enable = true;
}

bool CharacterPlacement::pressPlaces(Vec3 position) const { return position.x > 0 && position.z >= kFieldEdgeZ; }

Object* CharacterPlacement::newTile(Color color) {
  if (!indicator) return nullptr;
  Object* tile = indicator->instantiate();
  tile->transform().setLocalScale(Vec3(2, 0.1f, 2));
  paintUnlit(*tile, color);
  if (erasing && tile->transform().childCount() > 0) world().destroy(&tile->transform().child(0).object());
  return tile;
}

void CharacterPlacement::reflect(TypeBuilder<CharacterPlacement>& t) {
  t.instance(&instance);
  t.field("coinsText", &CharacterPlacement::coinsText);
  t.field("isPlaceUnitEnable", &CharacterPlacement::isPlaceUnitEnable);
  t.field("gridPanel", &CharacterPlacement::gridPanel);
  t.field("gridCell", &CharacterPlacement::gridCell);
  t.field("gridArrow", &CharacterPlacement::gridArrow);
  t.field("indicator", &CharacterPlacement::indicator);
  t.field("messageText", &CharacterPlacement::messageText);
  t.field("hintText", &CharacterPlacement::hintText);
  t.field("characterPanel", &CharacterPlacement::characterPanel);
  t.field("CharacterPanel2", &CharacterPlacement::CharacterPanel2);
  t.field("button", &CharacterPlacement::button);
  t.field("buttonTabs", &CharacterPlacement::buttonTabs);
  t.field("buttonDemo", &CharacterPlacement::buttonDemo);
  t.field("statsName", &CharacterPlacement::statsName);
  t.field("statsDamage", &CharacterPlacement::statsDamage);
  t.field("statsHealth", &CharacterPlacement::statsHealth);
  t.field("statsRange", &CharacterPlacement::statsRange);
  t.field("statsSpeed", &CharacterPlacement::statsSpeed);
  t.field("leftPanelAnimator", &CharacterPlacement::leftPanelAnimator);
  t.field("buttonsAnimator", &CharacterPlacement::buttonsAnimator);
  t.field("gamePanel", &CharacterPlacement::gamePanel);
  t.field("grid", &CharacterPlacement::grid);
  t.field("transition", &CharacterPlacement::transition);
  t.field("cameraAnimator", &CharacterPlacement::cameraAnimator);
  t.field("characterStatsPanel", &CharacterPlacement::characterStatsPanel);
  t.field("topDownMapPanel", &CharacterPlacement::topDownMapPanel);
  t.field("eraseButton", &CharacterPlacement::eraseButton);
  t.field("statsButton", &CharacterPlacement::statsButton);
  t.field("topDownButton", &CharacterPlacement::topDownButton);
  t.field("battleIndicator", &CharacterPlacement::battleIndicator);
  t.field("levelInfo", &CharacterPlacement::levelInfo);
  t.field("gridButtonText", &CharacterPlacement::gridButtonText);
  t.field("speedSetting", &CharacterPlacement::speedSetting);
  t.operation("startBattle", &CharacterPlacement::startBattle);
  t.operation("clear", &CharacterPlacement::clear);
  t.operation("menu", &CharacterPlacement::menu);
  t.operation("openLevel", &CharacterPlacement::openLevel);
  t.operation("setSpeed", &CharacterPlacement::setSpeed);
  t.operation("showGrid", &CharacterPlacement::showGrid);
  t.operation("showHideLeftPanel", &CharacterPlacement::showHideLeftPanel);
  t.operation("switchPanelContent", &CharacterPlacement::switchPanelContent);
  t.operation("selectTroop", &CharacterPlacement::selectTroop);
  t.operation("Ozo_MoreCoin", &CharacterPlacement::Ozo_MoreCoin);
  t.operation("placeUnit", &CharacterPlacement::placeUnit);
  t.operation("eraseUnit", &CharacterPlacement::eraseUnit);
  t.operation("erasingMode", &CharacterPlacement::erasingMode);
}
BS_REFLECT(CharacterPlacement);

}  // namespace bs

// The placement half of the campaign controller: the pointer on the ground, the grid, and placing,
// erasing and freezing the player's units.
#include "placement/CharacterPlacement.h"

#include <glm/geometric.hpp>

#include "audio/SoundManager.h"
#include "combat/GameManager.h"
#include "combat/Unit.h"
#include "combat/UnitFreeze.h"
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
constexpr size_t kCloneSuffix = 7;  // "(Clone)"

std::optional<Vec3> groundBelow(Vec3 from) {
  auto hit = Physics::raycast(from, Vec3(0, -1, 0));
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

Vec3 CharacterPlacement::getPosition() const {
  Camera* camera = Camera::main();
  if (!camera || EventSystem::isPointerOverUI()) return Vec3(0);
  auto hit = Physics::raycast(camera->screenPointToRay(Vec3(Input::mousePosition(), 0)));
  if (!hit || !hit->collider || !hit->collider->compareTag("Battle ground")) return Vec3(0);
  if (levelData && (levelData->grid || Input::getKey(levelData->snappingKey))) return snapToLattice(hit->point);
  return hit->point;
}

bool CharacterPlacement::withinGrid(Vec3 position) const {
  return !levelData || !levelData->grid || placementGrid().contains(position);
}

int CharacterPlacement::positionToGridIndex(Vec3 position) const { return placementGrid().indexOf(position); }

Vec3 CharacterPlacement::gridIndexToPosition(int index) const {
  const Vec3 centre = placementGrid().cellCenter(index);
  return groundBelow(centre + Vec3(0, 100, 0)).value_or(Vec3(0));
}

void CharacterPlacement::initializeGrid() {
  if (!gridPanel || !gridCell) return;
  const PlacementGrid g = placementGrid();
  if (auto* layout = gridPanel->getComponent<GridLayoutGroup>()) {
    layout->cellSize = g.panelCellSize();
    layout->spacing = g.panelSpacing();
  }
  for (int i = 0; i < g.cellCount(); i++) {
    Object* cell = gridCell->instantiate(&gridPanel->transform());
    if (cell->transform().childCount() > 0) cell->transform().child(0).object().setActive(false);
    cell->setName(std::to_string(i));
    if (auto* b = cell->getComponent<Button>()) {
      Ref<Object> cellRef(cell);
      Ref<CharacterPlacement> self(this);
      b->onClick.addListener([self, cellRef] {
        if (self && cellRef) self->gridClick(std::stoi(cellRef->name()), cellRef.get());
      });
    }
  }
  if (gridArrow) gridArrow->transform().setSiblingIndex(g.cellCount());
}

void CharacterPlacement::createBorder() {
  Object* frame = World::get().createObject("3D grid Border");
  frame->transform().setPosition(gridCenter);
  border = frame;
  const Color color = levelData ? levelData->borderColor : Color(1, 1, 1, 0.8f);
  for (const BorderPost& post : placementGrid().borderPosts()) {
    auto ground = groundBelow(Vec3(post.xz.x, gridCenter.y + 100, post.xz.y));
    if (!ground) continue;
    Object* cube = World::get().createObject("Cube");
    cube->transform().setParent(&frame->transform());
    cube->transform().setPosition(*ground);
    cube->transform().setLocalScale(post.scale);
    auto& renderer = cube->addComponent<MeshRenderer>();
    renderer.mesh = "Cube";
    renderer.castShadows = false;
    renderer.shader = kUnlitFade;
    renderer.color = color;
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
  for (Unit* unit : World::get().findObjectsOfType<Unit>()) {
    if (glm::distance(unit->transform().position(), position) < range) return &unit->object();
  }
  return nullptr;
}

bool CharacterPlacement::canPlace(Vec3 position, bool placingGridCell) const {
  if (unitsInRange(position)) return false;
  const Troop* troop = selectedTroop();
  if (!troop || coins < troop->troopCosts) return false;
  if (!withinGrid(position)) return false;
  if (placingGridCell) return !battleStarted;
  if (EventSystem::isPointerOverUI()) return false;
  Camera* camera = Camera::main();
  const float placeRange = levelData ? float(levelData->placeRange) : 200.0f;
  if (camera && glm::distance(camera->transform().position(), position) > placeRange) return false;
  return !battleStarted;
}

void CharacterPlacement::showCellUnit(Vec3 position, const Troop* troop) {
  if (!levelData || !levelData->grid || !gridPanel) return;
  const int index = positionToGridIndex(position);
  if (index < 0 || index >= gridPanel->transform().childCount()) return;
  Transform& cell = gridPanel->transform().child(index);
  if (cell.childCount() == 0) return;
  Object& picture = cell.child(0).object();
  picture.setActive(troop != nullptr);
  if (troop)
    if (auto* image = picture.getComponent<Image>()) image->sprite = troop->buttonImage;
}

void CharacterPlacement::placeUnit(Vec3 position, bool placingGridCell) {
  if (!canPlace(position, placingGridCell)) return;
  const Troop& troop = *selectedTroop();
  const std::shared_ptr<Template> deployed = deployable(troop);
  if (!deployed) return;
  Object* unit = deployed->instantiate(position, Quat(1, 0, 0, 0));
  if (Object* unitObject = GameManager::Ozo_FindChild_Unit_Puppet(unit))
    if (auto* u = unitObject->getComponent<Unit>()) u->SoundHello();
  disableUnit(*unit);
  updateRotation(*unit);
  placedUnits.emplace_back(unit);
  coins -= troop.troopCosts;
  refreshCoins();
  showCellUnit(position, &troop);
}

int CharacterPlacement::unitIndex(const Object& unit) const {
  const std::string& name = unit.name();
  const std::string templateName = name.size() > kCloneSuffix ? name.substr(0, name.size() - kCloneSuffix) : std::string();
  for (int i = 0; i < int(troops.size()); i++) {
    const auto& t = troops[size_t(i)].deployableTroops;
    if (t && t->name() == templateName) return i;
  }
  return 0;
}

void CharacterPlacement::eraseUnit(Vec3 position, bool clearing, bool erasingGridCell) {
  Object* found = unitsInRange(position);
  if (!found) return;
  Object& unit = found->transform().root()->object();
  if (unit.name().size() <= kCloneSuffix) return;
  Object* unitObject = GameManager::Ozo_FindChild_Unit_Puppet(&unit);
  if (unitObject && !mayErase(*unitObject)) return;
  if (EventSystem::isPointerOverUI() && !clearing && !erasingGridCell) return;
  if (!clearing) std::erase_if(placedUnits, [&](const Ref<Object>& r) { return r.get() == &unit; });
  const int index = unitIndex(unit);
  World::get().destroy(&unit);
  if (index < int(troops.size())) coins += troops[size_t(index)].troopCosts;
  refreshCoins();
  showCellUnit(position, nullptr);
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
  coins += amount;
  refreshCoins();
}

Routine CharacterPlacement::WaitToActive_PlaceUnit(float timer) {
  co_await wait(timer);
  isPlaceUnitEnable = true;
}

void CharacterPlacement::Ozo_OnUpdate_Click_To_PlaceUnit() {
  const Vec3 position = getPosition();
  const bool held = Input::getMouseButton(0);
  if (erasing) {
    if (held) eraseUnit(position, false, false);
    return;
  }
  if (held && position.x > 0) {
    if (position.z < -25) return;
    if (isSoundClick_Unit_Enable && isPlaceUnitEnable) {
      isSoundClick_Unit_Enable = false;
      if (SoundManager::instance) SoundManager::instance->soundDoubeClick();
      placeUnit(position, false);
    }
  }
  if (Input::getMouseButtonUp(0)) isSoundClick_Unit_Enable = true;
}

Object* CharacterPlacement::newTile(Color color) {
  if (!indicator) return nullptr;
  Object* tile = indicator->instantiate();
  tile->transform().setLocalScale(Vec3(2, 0.1f, 2));
  paintUnlit(*tile, color);
  if (erasing && tile->transform().childCount() > 0) World::get().destroy(&tile->transform().child(0).object());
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
}
BS_REFLECT(CharacterPlacement);

}  // namespace bs

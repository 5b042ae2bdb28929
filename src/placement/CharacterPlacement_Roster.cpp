// The roster half of the campaign controller: which unit kinds the level offers, their buttons
// (flat, or by category tabs), the statistics panel and the demo button.
#include <algorithm>
#include <cstdio>

#include "audio/SoundManager.h"
#include "combat/GameManager.h"
#include "combat/Unit.h"
#include "data/GLOBAL_VALUE.h"
#include "placement/CharacterPlacement.h"
#include "placement/CharacterSelector_SB.h"
#include "placement/Character_Tabs_Selector_SB.h"
#include "platform/core/resources.h"
#include "platform/core/world.h"
#include "platform/nav/nav_mesh_agent.h"
#include "platform/ui/graphic.h"
#include "platform/ui/grid_layout_group.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text.h"

namespace bs {

namespace {

// A roster grid of fixed columns holds every button only while its rows fit the panel: the open
// tab's units sit under the tab row, the statistics under the flat roster. With more buttons than
// fit, the cells shrink and the columns grow until they do.
void fitCells(Object& panel, int count, int maxRows) {
  auto* grid = panel.getComponent<GridLayoutGroup>();
  auto* rect = panel.getComponent<RectTransform>();
  if (!grid || !rect || grid->constraint != GridConstraint::fixedColumnCount || maxRows < 1) return;
  const float width = rect->sizeDelta.x - grid->padding.left - grid->padding.right;
  for (int columns = std::max(grid->constraintCount, 1); columns <= count; columns++) {
    if ((count + columns - 1) / columns > maxRows) continue;
    if (columns == grid->constraintCount) return;
    const float cell = std::min(grid->cellSize.x, (width - grid->spacing.x * float(columns - 1)) / float(columns));
    if (cell <= 0) return;
    grid->constraintCount = columns;
    grid->cellSize = {cell, cell};
    return;
  }
}

// The rows of the grid's own cell size that the panel's height holds.
int rowsThatFit(const Object& panel) {
  const auto* grid = panel.getComponent<GridLayoutGroup>();
  const auto* rect = panel.getComponent<RectTransform>();
  if (!grid || !rect) return 0;
  const float height = rect->sizeDelta.y - grid->padding.top - grid->padding.bottom;
  return std::max(1, int((height + grid->spacing.y) / (grid->cellSize.y + grid->spacing.y)));
}

// General decimal notation with up to 7 significant digits: 10, 2.5, 0.3333333.
std::string shortNumber(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.7g", double(value));
  return text;
}

void destroyChildren(Object* panel) {
  if (!panel) return;
  for (int i = 0; i < panel->transform().childCount(); i++) panel->world().destroy(&panel->transform().child(i).object());
}

void setOutline(Object* button, bool on) {
  if (!button) return;
  if (auto* outline = button->getComponent<Outline>()) outline->setEnabled(on);
}

Text* firstText(Object& object) { return object.getComponentInChildren<Text>(true); }

}  // namespace

void CharacterPlacement::Ozo_XacDinhTroops_Knight_From_LevelData_VARN() {
  auto& levels = levelData->game_select(indexGame);
  const int current = GLOBAL_VALUE::CurrentLevel();
  if (current >= 0 && current < int(levels.size())) enemyArmyLevel = levels[size_t(current)];
  knights = Resources::loadAll<Template>("Knights");
  troops.clear();
  const auto& enables = isTabsEnable ? levelData->listEnable_Select(indexGame) : enemyArmyLevel.list_knightEnable;
  const bool localShopCosts = indexGame < int(levelData->list_LocalShopCostEnable.size()) &&
                              levelData->list_LocalShopCostEnable[size_t(indexGame)];
  const auto& localCosts = levelData->list_localShopCost_Select(indexGame);
  auto entry = [](const auto& list, size_t i, auto fallback) { return i < list.size() ? list[i] : fallback; };
  for (size_t i = 0; i < knights.size(); i++) {
    if (!entry(enables, i, false)) continue;
    Troop troop;
    troop.deployableTroops = Resources::load<Template>("Knights/" + knights[i]->name());
    troop.isEnable = true;
    troop.troopCosts = entry(levelData->list_charCosts, i, 0);
    troop.buttonImage = catalogSprite(entry(levelData->list_CharacterImages, i, std::shared_ptr<Picture>()));
    troop.shopCosts = localShopCosts ? entry(localCosts, i, 0) : entry(levelData->list_ShopCosts, i, 0);
    troop.unitTabs = entry(levelData->list_unitTabs, i, UnitTabs::Basic);
    troops.push_back(std::move(troop));
  }
}

Object* CharacterPlacement::addRosterButton(Object& panel, const Troop& troop, int name) {
  Object* b = button->instantiate(&panel.transform());
  if (auto* outline = b->getComponent<Outline>()) outline->effectColor = levelData->buttonHighlight;
  if (auto* image = b->getComponent<Image>()) image->sprite = troop.buttonImage;
  b->setName(std::to_string(name));
  for (int i = 0; i < b->transform().childCount(); i++)
    if (auto* caption = b->transform().child(i).object().getComponent<Text>()) caption->text = std::to_string(troop.troopCosts);
  return b;
}

Routine CharacterPlacement::addCharacterButtons() {
  removeAll_CharacterButtons();
  removeAll_CharacterButtons2();
  orderFlatRoster(troops);
  const int count = int(troops.size());
  if (characterPanel) fitCells(*characterPanel, count, rowsThatFit(*characterPanel));
  for (int i = 0; i < count; i++) {
    if (!characterPanel || !button || i >= int(troops.size())) co_return;
    Object* b = addRosterButton(*characterPanel, troops[size_t(i)], i);
    setOutline(b, isFirst);
    if (isFirst) {
      setStats_ButtonDemo(i);
      isFirst = false;
    }
    troops[size_t(i)].button = b;
    co_await wait(levelData->buttonEffectTime / float(count));
  }
}

bool CharacterPlacement::checkTabs_Have_Unit(UnitTabs tab) const {
  for (const Troop& t : troops)
    if (t.unitTabs == tab) return true;
  return false;
}

Routine CharacterPlacement::addCharacterTabsButton() {
  removeAll_CharacterButtons();
  int tabCount = 0;
  for (int t = 0; t < int(levelData->list_unitTabsImage.size()); t++) tabCount += checkTabs_Have_Unit(UnitTabs(t));
  if (characterPanel) fitCells(*characterPanel, tabCount, 1);
  for (int t = 0; t < int(levelData->list_unitTabsImage.size()); t++) {
    const auto tab = UnitTabs(t);
    if (!checkTabs_Have_Unit(tab) || !characterPanel || !buttonTabs) continue;
    Object* b = buttonTabs->instantiate(&characterPanel->transform());
    // Named by its category's number, so that a script can tell the tabs apart.
    b->setName("Tab " + std::to_string(t));
    if (auto* outline = b->getComponent<Outline>()) outline->effectColor = levelData->buttonHighlight;
    if (auto* selector = b->getComponent<Character_Tabs_Selector_SB>()) {
      selector->myUnitTabs = tab;
      if (tab == UnitTabs::Basic) selector->btnSelect();
    }
  }
  co_await nextFixedStep();
}

Routine CharacterPlacement::addCharacterButtons2(UnitTabs tab) {
  removeAll_CharacterButtons2();
  colourTabs(tab);
  for (Troop& t : troops) t.isEnable = t.unitTabs == tab;
  const std::vector<int> entries = tabEntries(troops, tab);
  for (size_t k = 0; k < entries.size() && CharacterPanel2 && button; k++) {
    Troop& troop = troops[size_t(entries[k])];
    int name = entries[k];
    for (int i = 0; i < int(troops.size()); i++) {
      if (troops[size_t(i)].deployableTroops == troop.deployableTroops) {
        name = i;
        break;
      }
    }
    Object* b = addRosterButton(*CharacterPanel2, troop, name);
    setOutline(b, k == 0);
    if (k == 0) setStats_ButtonDemo(0);
    if (auto* lock = b->getComponent<CharacterSelector_SB>()) lock->ShowLock(troop.shopCosts);
    troop.isEnable = true;
    troop.button = b;
  }
  co_await nextFixedStep();
}

void CharacterPlacement::removeAll_CharacterButtons() { destroyChildren(characterPanel.get()); }
void CharacterPlacement::removeAll_CharacterButtons2() { destroyChildren(CharacterPanel2.get()); }

void CharacterPlacement::selectTroop(int index) {
  if (index < 0 || index >= int(troops.size())) return;
  isPlaceUnitEnable = false;
  startRoutine(WaitToActive_PlaceUnit(0.5f));
  troops[size_t(index)].isEnable = true;
  if (!isTabsEnable) {
    for (Troop& t : troops) setOutline(t.button.get(), false);
    setOutline(troops[size_t(index)].button.get(), true);
  }
  erasing = false;
  selected = index;
  // The idle tint, not white: the control's caption is white.
  setEraseTint(false);
  setStats_ButtonDemo(index);
  setStats(index);
  removeAll_CharacterButtons2();
}

void CharacterPlacement::Unlock_Selected_ButtonCharacter() {
  const std::string name = std::to_string(GLOBAL_VALUE::Select_Unit);
  if (Object* panel = CharacterPanel2.get()) {
    for (int i = 0; i < panel->transform().childCount(); i++) {
      Object& b = panel->transform().child(i).object();
      auto* lock = b.getComponent<CharacterSelector_SB>();
      if (b.name() != name || !lock) continue;
      lock->Unclock_me();
      return;
    }
  }
  // The tab was closed meanwhile: the unlock is paid for, so it is stored all the same.
  GLOBAL_VALUE::Bought(name);
}

std::optional<int> CharacterPlacement::shopCostOf(int index) const {
  if (index < 0 || index >= int(troops.size())) return std::nullopt;
  return troops[size_t(index)].shopCosts;
}

void CharacterPlacement::setStats(int index) {
  if (index < 0 || index >= int(troops.size()) || !troops[size_t(index)].deployableTroops) return;
  const Template& t = *troops[size_t(index)].deployableTroops;
  if (statsName) statsName->text = TroopName_Fix(t.name());
  t.inspect([&](const Object& root) {
    const Object* unitObject = GameManager::Ozo_FindChild_Unit_Puppet(const_cast<Object*>(&root));
    if (!unitObject) return;
    if (auto* unit = unitObject->getComponent<Unit>()) {
      if (statsDamage) statsDamage->text = shortNumber(unit->damage);
      if (statsHealth) statsHealth->text = shortNumber(unit->lives);
    }
    if (auto* agent = unitObject->getComponent<NavMeshAgent>()) {
      if (statsRange) statsRange->text = shortNumber(agent->stoppingDistance());
      if (statsSpeed) statsSpeed->text = shortNumber(agent->speed());
    }
  });
}

void CharacterPlacement::setStats_ButtonDemo(int index) {
  if (!buttonDemo || index < 0 || index >= int(troops.size())) return;
  if (auto* image = buttonDemo->getComponent<Image>()) image->sprite = troops[size_t(index)].buttonImage;
  if (Text* caption = firstText(*buttonDemo)) caption->text = std::to_string(troops[size_t(index)].troopCosts);
}

}  // namespace bs

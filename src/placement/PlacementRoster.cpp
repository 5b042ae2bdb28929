/*
 * Keeps the entries that can be placed, the chosen index and the coins, and mirrors them into
 * buttons and text. loadCampaign() and the button builders read the catalog, so setCatalog() has
 * to come before them. The buttons are built either flat by flatButtons(), or by category through
 * tabButtons() and then openTab(). Choosing, paying, refunding and the statistics go through
 * entry(), whose range check makes an unknown index a call without effect. The builders are
 * routines, and flatButtons() waits between its buttons, so the scene and the entries can change
 * while it runs.
 */
#include "placement/PlacementRoster.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "combat/GameManager.h"
#include "combat/Unit.h"
#include "data/GLOBAL_VALUE.h"
#include "placement/CharacterSelector_SB.h"
#include "placement/Character_Tabs_Selector_SB.h"
#include "placement/TroopRoster.h"
#include "platform/core/resources.h"
#include "platform/core/world.h"
#include "platform/nav/nav_mesh_agent.h"
#include "platform/ui/graphic.h"
#include "platform/ui/grid_layout_group.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text.h"

namespace bs {

namespace {

const Color kInactiveTab(0.5f, 0.5f, 0.55f, 1);
const Color kActiveTab(1, 1, 1, 1);

// A roster grid of fixed columns holds every button only while its rows fit the panel: the open
// tab's units sit under the tab row, the statistics under the flat roster. With more buttons than
// fit, the cells shrink and the columns grow until they do.
void fitCells(Object& panel, int count, int maxRows) {
  auto* grid = panel.getComponent<GridLayoutGroup>();
  auto* rect = panel.getComponent<RectTransform>();
  if (!grid || !rect || grid->constraint != GridConstraint::fixedColumnCount || maxRows < 1) return;
  const float width = rect->sizeDelta.x - grid->padding.left - grid->padding.right;
  // Tries column counts upwards from the present one and stops at the first whose rows fit. With
  // 10 buttons, 2 rows and 4 columns, 4 would need 3 rows and 5 needs 2, so 5 is taken. If the
  // present count already fits, or exceeds the number of buttons, the grid stays as it is.
  for (int columns = std::max(grid->constraintCount, 1); columns <= count; columns++) {
    if ((count + columns - 1) / columns > maxRows) continue;
    if (columns == grid->constraintCount) return;
    // The gaps between columns come off the width before it is shared out: 500 wide with 5 columns
    // and a spacing of 10 gives (500 - 40) / 5 = 92. The minimum keeps cells from ever growing, so
    // a later call with fewer buttons does not restore the larger size.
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
  // Zero makes fitCells() leave the panel alone, since it refuses fewer than one row.
  if (!grid || !rect) return 0;
  const float height = rect->sizeDelta.y - grid->padding.top - grid->padding.bottom;
  // n rows have only n - 1 gaps, so one spacing is added to the height before dividing: a height
  // of 210 with cells of 60 and a spacing of 15 gives 225 / 75 = 3 rows. A panel too low for a
  // single row still counts as one.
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

// Narrows a 64-bit sum to int by clamping, so a purse at 2147483647 that gains 10 stays there
// instead of overflowing.
int saturated(int64_t value) {
  return static_cast<int>(std::clamp<int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace

void PlacementRoster::setCatalog(std::shared_ptr<LevelData> level, int game, bool tabbed) {
  level_ = std::move(level);
  game_ = game;
  tabbed_ = tabbed;
}

void PlacementRoster::loadCampaign(int levelIndex) {
  LevelData& level = *level_;
  EnemyArmyLevel enemyArmyLevel;
  auto& levels = level.game_select(game_);
  if (levelIndex >= 0 && levelIndex < int(levels.size())) enemyArmyLevel = levels[size_t(levelIndex)];
  const auto knights = Resources::loadAll<Template>("Knights");
  troops_.clear();
  // A tabbed roster takes its enabled kinds from the whole game, a flat one from the chosen level.
  const auto& enables = tabbed_ ? level.listEnable_Select(game_) : enemyArmyLevel.list_knightEnable;
  const bool localShopCosts =
      game_ < int(level.list_LocalShopCostEnable.size()) && level.list_LocalShopCostEnable[size_t(game_)];
  const auto& localCosts = level.list_localShopCost_Select(game_);
  // The catalog's lists run parallel to the loaded templates but may be shorter; a missing element
  // gives the fallback: not enabled, price 0, no picture, or the Basic category.
  auto entryOf = [](const auto& list, size_t i, auto fallback) { return i < list.size() ? list[i] : fallback; };
  for (size_t i = 0; i < knights.size(); i++) {
    // Skipped kinds leave no gap in troops_, so an entry's index differs from its catalog index.
    // If kinds 0 and 2 of three are enabled, they become entries 0 and 1. Catalog values must
    // therefore be read here by i, not later by entry index.
    if (!entryOf(enables, i, false)) continue;
    Troop troop;
    troop.deployableTroops = Resources::load<Template>("Knights/" + knights[i]->name());
    troop.isEnable = true;
    troop.troopCosts = entryOf(level.list_charCosts, i, 0);
    troop.buttonImage = catalogSprite(entryOf(level.list_CharacterImages, i, std::shared_ptr<Picture>()));
    troop.shopCosts = localShopCosts ? entryOf(localCosts, i, 0) : entryOf(level.list_ShopCosts, i, 0);
    troop.unitTabs = entryOf(level.list_unitTabs, i, UnitTabs::Basic);
    troops_.push_back(std::move(troop));
  }
}

const Troop* PlacementRoster::entry(int index) const {
  return index >= 0 && index < int(troops_.size()) ? &troops_[size_t(index)] : nullptr;
}

// The index is checked before anything changes, so a failed choice leaves the old one standing.
// Only the flat roster moves its outline here; the open tab's buttons are removed by closeTab() at
// the end.
bool PlacementRoster::choose(int index) {
  if (!entry(index)) return false;
  troops_[size_t(index)].isEnable = true;
  if (!tabbed_) {
    for (Troop& t : troops_) setOutline(t.button.get(), false);
    setOutline(troops_[size_t(index)].button.get(), true);
  }
  selected_ = index;
  showDemo(index);
  showStats(index);
  closeTab();
  return true;
}

// The sum is formed in 64 bits, because adding two ints first could overflow before saturated()
// sees the result.
void PlacementRoster::addCoins(int amount) { coins_ = saturated(int64_t{coins_} + amount); }

bool PlacementRoster::affords(int index) const {
  const Troop* troop = entry(index);
  return troop && coins_ >= troop->troopCosts;
}

// Does not ask affords(), so a caller that must not let the purse go negative has to ask first. An
// unknown index costs nothing.
void PlacementRoster::pay(int index) {
  if (const Troop* troop = entry(index)) addCoins(-troop->troopCosts);
}

void PlacementRoster::refund(int index) {
  if (const Troop* troop = entry(index)) addCoins(troop->troopCosts);
}

void PlacementRoster::showCoins() const {
  if (parts.coinsText) parts.coinsText->text = std::to_string(coins_);
}

Object* PlacementRoster::addButton(Object& panel, const Troop& troop, int name) const {
  Object* b = parts.button->instantiate(&panel.transform());
  if (auto* outline = b->getComponent<Outline>()) outline->effectColor = level_->buttonHighlight;
  if (auto* image = b->getComponent<Image>()) image->sprite = troop.buttonImage;
  b->setName(std::to_string(name));
  // Each direct child that has a Text shows the price; texts nested deeper keep what the template
  // gave them.
  for (int i = 0; i < b->transform().childCount(); i++)
    if (auto* caption = b->transform().child(i).object().getComponent<Text>()) caption->text = std::to_string(troop.troopCosts);
  return b;
}

Routine PlacementRoster::flatButtons() {
  clearFlat();
  closeTab();
  // Sorting comes before any button is made, because each button is named by its entry's position.
  // Sorting again afterwards would make the names point at other entries.
  orderFlatRoster(troops_);
  const int count = int(troops_.size());
  if (parts.characterPanel) fitCells(*parts.characterPanel, count, rowsThatFit(*parts.characterPanel));
  for (int i = 0; i < count; i++) {
    // Checked on each pass, since during the wait below the panel may go away or setEntries() may
    // install a shorter list.
    if (!parts.characterPanel || !parts.button || i >= int(troops_.size())) co_return;
    Object* b = addButton(*parts.characterPanel, troops_[size_t(i)], i);
    // Only the first button of the first build gets the outline and fills the demo button. On a
    // rebuild firstShown_ is already set, so no button starts outlined and the demo button is left
    // as it was.
    setOutline(b, !firstShown_);
    if (!firstShown_) {
      showDemo(i);
      firstShown_ = true;
    }
    troops_[size_t(i)].button = b;
    // Dividing by the count keeps the whole build at about buttonEffectTime however many entries
    // there are: 2 seconds over 8 entries is 0.25 each. With no entries the loop never runs, so
    // there is no division by zero.
    co_await wait(level_->buttonEffectTime / float(count));
  }
}

bool PlacementRoster::offersTab(UnitTabs tab) const {
  return std::any_of(troops_.begin(), troops_.end(), [tab](const Troop& t) { return t.unitTabs == tab; });
}

Routine PlacementRoster::tabButtons() {
  clearFlat();
  const int tabKinds = int(level_->list_unitTabsImage.size());
  int tabCount = 0;
  // Counts only the categories that have an entry, as the loop below makes tabs for just those;
  // the single row is then fitted to that number.
  for (int t = 0; t < tabKinds; t++) tabCount += offersTab(UnitTabs(t));
  if (parts.characterPanel) fitCells(*parts.characterPanel, tabCount, 1);
  for (int t = 0; t < tabKinds; t++) {
    const auto tab = UnitTabs(t);
    if (!offersTab(tab) || !parts.characterPanel || !parts.buttonTabs) continue;
    Object* b = parts.buttonTabs->instantiate(&parts.characterPanel->transform());
    // Named by its category's number, so that a script can tell the tabs apart.
    b->setName("Tab " + std::to_string(t));
    if (auto* outline = b->getComponent<Outline>()) outline->effectColor = level_->buttonHighlight;
    if (auto* selector = b->getComponent<Character_Tabs_Selector_SB>()) {
      // The category is assigned before btnSelect(), so the selector already holds its own tab
      // when the Basic one is preselected.
      selector->myUnitTabs = tab;
      if (tab == UnitTabs::Basic) selector->btnSelect();
    }
  }
  co_await nextFixedStep();
}

Routine PlacementRoster::openTab(UnitTabs tab) {
  closeTab();
  colourTabs(tab);
  for (Troop& t : troops_) t.isEnable = t.unitTabs == tab;
  // These are indices into troops_ in price order, so the roster itself is not reordered and
  // indices held elsewhere stay valid.
  const std::vector<int> entries = tabEntries(troops_, tab);
  for (size_t k = 0; k < entries.size() && parts.CharacterPanel2 && parts.button; k++) {
    Troop& troop = troops_[size_t(entries[k])];
    // The button is named by the first entry of its template: the unlock code's key.
    int name = entries[k];
    for (int i = 0; i < int(troops_.size()); i++) {
      // Entries may share a template: if entries 2 and 5 do, the button for 5 is named "2", and
      // both share one unlock. The search always ends, at the latest at the entry itself.
      if (troops_[size_t(i)].deployableTroops == troop.deployableTroops) {
        name = i;
        break;
      }
    }
    Object* b = addButton(*parts.CharacterPanel2, troop, name);
    setOutline(b, k == 0);
    if (k == 0) showDemo(0);
    if (auto* lock = b->getComponent<CharacterSelector_SB>()) lock->ShowLock(troop.shopCosts);
    troop.isEnable = true;
    troop.button = b;
  }
  co_await nextFixedStep();
}

// Derives the look of every tab from the active category instead of remembering the previous one,
// so it can be called at any time. Children without a selector are passed over.
void PlacementRoster::colourTabs(UnitTabs active) const {
  if (!parts.characterPanel) return;
  for (int i = 0; i < parts.characterPanel->transform().childCount(); i++) {
    Object& tab = parts.characterPanel->transform().child(i).object();
    auto* selector = tab.getComponent<Character_Tabs_Selector_SB>();
    if (!selector) continue;
    const bool on = selector->myUnitTabs == active;
    if (auto* image = tab.getComponent<Image>()) image->color = on ? kActiveTab : kInactiveTab;
    if (auto* outline = tab.getComponent<Outline>()) outline->setEnabled(on);
  }
}

void PlacementRoster::clearFlat() const { destroyChildren(parts.characterPanel.get()); }
void PlacementRoster::closeTab() const { destroyChildren(parts.CharacterPanel2.get()); }

void PlacementRoster::unlockChosen() const {
  const std::string name = std::to_string(GLOBAL_VALUE::Select_Unit);
  if (Object* panel = parts.CharacterPanel2.get()) {
    for (int i = 0; i < panel->transform().childCount(); i++) {
      Object& b = panel->transform().child(i).object();
      auto* lock = b.getComponent<CharacterSelector_SB>();
      // The name has to match what openTab() wrote, the first index of the template. A button
      // without a lock is passed over, and if none matches, the unlock is stored directly below.
      if (b.name() != name || !lock) continue;
      lock->Unclock_me();
      return;
    }
  }
  GLOBAL_VALUE::Bought(name);
}

// An empty result means no such entry, which a caller can tell apart from a price of 0.
std::optional<int> PlacementRoster::shopCostOf(int index) const {
  const Troop* troop = entry(index);
  if (!troop) return std::nullopt;
  return troop->shopCosts;
}

void PlacementRoster::showStats(int index) const {
  const Troop* troop = entry(index);
  if (!troop || !troop->deployableTroops) return;
  const Template& t = *troop->deployableTroops;
  if (parts.statsName) parts.statsName->text = TroopName_Fix(t.name());
  t.inspect([&](const Object& root) {
    // The figures are read from the template itself, so no unit has to be placed to show them. The
    // cast is there because the search takes a non-const pointer; the code here only reads from
    // what it finds.
    const Object* unitObject = GameManager::Ozo_FindChild_Unit_Puppet(const_cast<Object*>(&root));
    if (!unitObject) return;
    if (auto* unit = unitObject->getComponent<Unit>()) {
      if (parts.statsDamage) parts.statsDamage->text = shortNumber(unit->damage);
      if (parts.statsHealth) parts.statsHealth->text = shortNumber(unit->lives);
    }
    // Unit and agent are looked up separately, so a template with only one of them updates its own
    // two figures and leaves the other texts unchanged.
    if (auto* agent = unitObject->getComponent<NavMeshAgent>()) {
      if (parts.statsRange) parts.statsRange->text = shortNumber(agent->stoppingDistance());
      if (parts.statsSpeed) parts.statsSpeed->text = shortNumber(agent->speed());
    }
  });
}

void PlacementRoster::showDemo(int index) const {
  const Troop* troop = entry(index);
  if (!parts.buttonDemo || !troop) return;
  if (auto* image = parts.buttonDemo->getComponent<Image>()) image->sprite = troop->buttonImage;
  if (Text* caption = parts.buttonDemo->getComponentInChildren<Text>(true)) caption->text = std::to_string(troop->troopCosts);
}

}  // namespace bs

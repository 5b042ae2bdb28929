#pragma once
// The roster a battle controller places from: its entries (kinds, prices, pictures, unlock codes),
// the chosen one, the coins left to pay with, and the buttons and statistics that show them.
// An entry's index is what a roster button, a placed unit (PlacedTroop) and a refund name, so the
// entries keep their order once the buttons are built.
//
// A battle controller holds one; the sandbox's fills it with the red templates of its entries.
#include <memory>
#include <optional>
#include <vector>

#include "data/LevelData.h"
#include "platform/core/object.h"
#include "platform/core/routine.h"

namespace bs {

class Text;

// The roster's scene objects, wired by the battle UI's content.
struct RosterParts {
  Ref<Text> coinsText;
  Ref<Object> characterPanel;   // the flat roster's buttons, or the category tabs
  Ref<Object> CharacterPanel2;  // the open tab's buttons
  std::shared_ptr<Template> button, buttonTabs;
  Ref<Object> buttonDemo;  // the chosen unit's picture and price
  Ref<Text> statsName, statsDamage, statsHealth, statsRange, statsSpeed;
};

class PlacementRoster {
 public:
  RosterParts parts;

  // The catalog the roster reads its prices, pictures and colours from, and the game it offers
  // (1 to 9) with whether that game's roster is tabbed.
  void setCatalog(std::shared_ptr<LevelData> level, int game, bool tabbed);
  int game() const { return game_; }
  bool tabbed() const { return tabbed_; }

  // The kinds the campaign's level `levelIndex` of the catalog's game enables, from "Knights/".
  void loadCampaign(int levelIndex);
  void setEntries(std::vector<Troop> entries) { troops_ = std::move(entries); }
  const std::vector<Troop>& entries() const { return troops_; }
  const Troop* entry(int index) const;
  int selected() const { return selected_; }
  const Troop* selectedTroop() const { return entry(selected_); }
  // Makes `index` the chosen entry and shows it (outline, demo button, statistics); false for no
  // such entry.
  bool choose(int index);

  // The purse. Placing pays the entry's price, erasing refunds it; both saturate at int's range.
  int coins() const { return coins_; }
  void setCoins(int coins) { coins_ = coins; }
  void addCoins(int amount);
  bool affords(int index) const;
  void pay(int index);
  void refund(int index);
  void showCoins() const;

  // The buttons: the flat roster (one per entry, in category and cost order, each after the
  // catalog's effect time), the category tabs, and the buttons of one open tab with their locks.
  Routine flatButtons();
  Routine tabButtons();
  Routine openTab(UnitTabs tab);
  void closeTab() const;
  // Unlocks the open tab's button named after GLOBAL_VALUE::Select_Unit, or stores the unlock when
  // the tab was closed meanwhile (it is paid for).
  void unlockChosen() const;
  std::optional<int> shopCostOf(int index) const;

  // The statistics panel and the demo button for entry `index`.
  void showStats(int index) const;
  void showDemo(int index) const;

 private:
  bool offersTab(UnitTabs tab) const;
  Object* addButton(Object& panel, const Troop& troop, int name) const;
  void colourTabs(UnitTabs active) const;
  void clearFlat() const;

  std::shared_ptr<LevelData> level_;
  int game_ = 0;
  bool tabbed_ = false;
  std::vector<Troop> troops_;
  int selected_ = 0;
  int coins_ = 0;
  bool firstShown_ = false;  // the flat roster outlines and shows its first button once
};

}  // namespace bs

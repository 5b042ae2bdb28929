/*
 * Checks how troop names are cleaned for display and how troops are ordered, both in a flat roster
 * and inside one tab. The ordering cases number their troops in load order, so ties between equal
 * costs can be told apart.
 */
#include "placement/TroopRoster.h"

#include <gtest/gtest.h>

namespace bs {
namespace {

// Markers match by case, so "_p" stays. A name shorter than its prefix, such as "9_", must come
// out empty and not fail.
TEST(TroopNameFix, RemovesMarkersThenThePrefix) {
  const std::pair<const char*, const char*> cases[] = {
      {"07_Knight_P", "Knight"}, {"12_vykHpl Giant ", "Giant"}, {"AB_", ""}, {"01_Clubber", "Clubber"},
      {"_P", ""}, {"03_Hplvyk_P", ""}, {"05_knight_p", "knight_p"}, {"9_", ""}};
  for (auto [name, want] : cases) EXPECT_EQ(TroopName_Fix(name), want) << name;
}

Troop troop(UnitTabs tab, int cost, int shopCosts) {
  Troop t;
  t.unitTabs = tab;
  t.troopCosts = cost;
  t.shopCosts = shopCosts;  // stands for the load order in these cases
  return t;
}

// Both Basic troops come first, 20 before 50; the two Archers at 30 keep their order, 0 before 3.
TEST(TroopRosterOrder, FlatRosterSortsByCategoryThenCostKeepingLoadOrder) {
  std::vector<Troop> troops = {troop(UnitTabs::Archer, 30, 0), troop(UnitTabs::Basic, 50, 1),
                               troop(UnitTabs::Basic, 20, 2), troop(UnitTabs::Archer, 30, 3)};
  orderFlatRoster(troops);
  std::vector<int> loadOrder;
  for (const Troop& t : troops) loadOrder.push_back(t.shopCosts);
  EXPECT_EQ(loadOrder, (std::vector<int>{2, 1, 0, 3}));
}

// The result holds indices into the full list: 25 at index 3, then the two at 40 in load order.
TEST(TroopRosterOrder, TabShowsItsEntriesCheapestFirst) {
  const std::vector<Troop> troops = {troop(UnitTabs::Basic, 10, 0), troop(UnitTabs::Archer, 40, 1),
                                     troop(UnitTabs::Basic, 5, 2), troop(UnitTabs::Archer, 25, 3),
                                     troop(UnitTabs::Archer, 40, 4)};
  EXPECT_EQ(tabEntries(troops, UnitTabs::Archer), (std::vector<int>{3, 1, 4}));
  EXPECT_TRUE(tabEntries(troops, UnitTabs::Magic).empty());
}

}  // namespace
}  // namespace bs

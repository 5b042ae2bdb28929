#pragma once
// How the campaign roster is ordered and named, apart from the scene that shows it.
#include <algorithm>
#include <string>
#include <vector>

#include "data/LevelData.h"

namespace bs {

// The display name of a unit template: the markers "_P", "Hpl" and "vyk" removed (in that
// order, case-sensitive), then the three-character prefix ("07_") dropped and the rest trimmed.
std::string TroopName_Fix(std::string troopName);

// The flat roster's order: by category, then by cost; entries equal in both keep load order.
// Entry is a campaign Troop or a sandbox TroopSB.
template <class Entry>
void orderByCategoryAndCost(std::vector<Entry>& entries) {
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.unitTabs != b.unitTabs) return a.unitTabs < b.unitTabs;
    return a.troopCosts < b.troopCosts;
  });
}
inline void orderFlatRoster(std::vector<Troop>& troops) { orderByCategoryAndCost(troops); }

// Roster indices of the entries of one category, cheapest first, equal costs in roster order.
std::vector<int> tabEntries(const std::vector<Troop>& troops, UnitTabs tab);

}  // namespace bs

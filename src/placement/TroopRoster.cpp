/*
 * Turns template names into display names and picks one category's entries by price, working only
 * on its arguments.
 */
#include "placement/TroopRoster.h"

#include <algorithm>

namespace bs {

namespace {

void removeAll(std::string& text, const std::string& marker) {
  // Searching resumes where the marker was cut out, so text joined by the cut is not matched
  // across the seam.
  for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at)) text.erase(at, marker.size());
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

std::string TroopName_Fix(std::string troopName) {
  for (const char* marker : {"_P", "Hpl", "vyk"}) removeAll(troopName, marker);
  // "07_Archer_P" has become "07_Archer" by now and gives "Archer". A name of three characters or
  // fewer gives an empty string, as substr(3) would throw on a shorter one.
  std::string rest = troopName.size() > 3 ? troopName.substr(3) : std::string();
  size_t first = 0;
  while (first < rest.size() && isSpace(rest[first])) first++;
  size_t last = rest.size();
  while (last > first && isSpace(rest[last - 1])) last--;
  return rest.substr(first, last - first);
}

std::vector<int> tabEntries(const std::vector<Troop>& troops, UnitTabs tab) {
  std::vector<int> entries;
  for (int i = 0; i < int(troops.size()); i++)
    if (troops[i].unitTabs == tab) entries.push_back(i);
  std::stable_sort(entries.begin(), entries.end(),
                   [&](int a, int b) { return troops[a].troopCosts < troops[b].troopCosts; });
  return entries;
}

}  // namespace bs

#pragma once
// How the menu groups the campaign's levels into pages: a new page at every change of map and
// whenever a page is full, so a page never mixes maps and one map may fill several pages. Kept
// apart from the menu's objects so the grouping can be checked on its own.
#include <functional>
#include <string>
#include <vector>

#include "data/LevelData.h"

namespace bs {

struct LevelPage {
  std::string map;          // the map name of the page's first level (the page title)
  std::vector<int> levels;  // level indices, in order
};

struct LevelPagePlan {
  std::vector<LevelPage> pages;
  std::vector<bool> open;  // per level index
  int shownPage = -1;      // the page the menu opens on; -1 only without levels
};

// `isUnlocked(i)` answers the stored unlock flag of level i; level 0 is always open. The menu opens
// on the page of `currentLevel`, or on the first page when it is not a level of the list.
LevelPagePlan planLevelPages(const std::vector<EnemyArmyLevel>& levels, int maxLevelsPerPage, int currentLevel,
                             const std::function<bool(int)>& isUnlocked);

// The paging buttons show only where a neighbour page exists.
inline bool showLeftButton(int page) { return page != 0; }
inline bool showRightButton(int page, int pageCount) { return page + 1 != pageCount; }

}  // namespace bs

/*
 * Walks the level list once, in order, adding each level to the last page or to a new one, and
 * notes its open flag and the page to show on the way.
 */
#include "screens/LevelPages.h"

#include <algorithm>

namespace bs {

LevelPagePlan planLevelPages(const std::vector<EnemyArmyLevel>& levels, int maxLevelsPerPage, int currentLevel,
                             const std::function<bool(int)>& isUnlocked) {
  LevelPagePlan plan;
  // A page of no buttons would never fill: at least one button per page.
  const size_t perPage = size_t(std::max(1, maxLevelsPerPage));
  const int count = int(levels.size());
  const bool currentIsLevel = currentLevel >= 0 && currentLevel < count;
  const std::string* lastScene = nullptr;
  for (int i = 0; i < count; i++) {
    const std::string& scene = levels[size_t(i)].scene;
    // With 10 per page, 12 levels on one map and then 3 on another give pages of 10, 2 and 3;
    // current level 11 makes shownPage 1.
    if (plan.pages.empty() || plan.pages.back().levels.size() >= perPage || !lastScene || scene != *lastScene) {
      plan.pages.push_back({scene, {}});
    }
    lastScene = &scene;
    plan.pages.back().levels.push_back(i);
    plan.open.push_back(i == 0 || isUnlocked(i));
    if (currentLevel == i || (!currentIsLevel && i == 0)) plan.shownPage = int(plan.pages.size()) - 1;
  }
  return plan;
}

}  // namespace bs

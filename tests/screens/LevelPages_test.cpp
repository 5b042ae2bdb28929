// How the menu groups levels into pages: page breaks at the page size and at every change of map,
// which levels are open, which page the menu opens on, and where the paging buttons show.
#include "screens/LevelPages.h"

#include <gtest/gtest.h>

#include <ostream>
#include <set>

namespace bs {
namespace {

// `runs` lists (map name, number of levels) in catalog order.
std::vector<EnemyArmyLevel> catalog(const std::vector<std::pair<std::string, int>>& runs) {
  // Just the map name is filled in here; the remaining fields keep the defaults of EnemyArmyLevel.
  std::vector<EnemyArmyLevel> levels;
  // Runs with the same name are not merged: {A, 2}, {B, 1}, {A, 2} gives A A B A A with indices 0
  // to 4, which is how a map that comes back later is set up.
  for (const auto& [map, count] : runs) {
    for (int i = 0; i < count; i++) {
      EnemyArmyLevel level;
      level.scene = map;
      levels.push_back(level);
    }
  }
  return levels;
}

// The fields up to unlocked are the input except for label; the rest is the expected plan.
// pageSizes and titles run in parallel, one entry per page, and a shownPage of -1 stands for a
// plan without pages.
struct PageCase {
  const char* label;
  std::vector<std::pair<std::string, int>> runs;
  int maxPerPage;
  int currentLevel;
  std::set<int> unlocked;
  std::vector<size_t> pageSizes;
  std::vector<std::string> titles;
  int shownPage;
  std::set<int> open;
};
// GoogleTest finds this overload through the argument's namespace and prints the label in place of
// the raw bytes of the struct.
void PrintTo(const PageCase& c, std::ostream* os) { *os << c.label; }

class LevelPageTable : public ::testing::TestWithParam<PageCase> {};

TEST_P(LevelPageTable, BreaksPagesAtTheSizeAndAtEveryMapAndOpensOnTheCurrentLevel) {
  const PageCase& c = GetParam();
  const auto levels = catalog(c.runs);
  // The set stands in for the stored unlocks. Level 0 is in none of the sets, yet it is expected
  // open wherever there are levels, so the plan has to open it by itself.
  const LevelPagePlan plan = planLevelPages(levels, c.maxPerPage, c.currentLevel, [&](int i) { return c.unlocked.count(i) > 0; });
  // The assertion ends the test on a wrong page count, because the loop below indexes pageSizes
  // and titles by page.
  ASSERT_EQ(plan.pages.size(), c.pageSizes.size());
  // The counter is not reset between pages, so a level that is skipped, repeated or moved to
  // another page fails the check.
  int next = 0;
  for (size_t p = 0; p < plan.pages.size(); p++) {
    EXPECT_EQ(plan.pages[p].levels.size(), c.pageSizes[p]) << "page " << p;
    EXPECT_EQ(plan.pages[p].map, c.titles[p]) << "page " << p;
    for (int i : plan.pages[p].levels) EXPECT_EQ(i, next++) << "levels stay in catalog order";
  }
  EXPECT_EQ(plan.shownPage, c.shownPage);
  ASSERT_EQ(plan.open.size(), levels.size());
  for (size_t i = 0; i < levels.size(); i++) EXPECT_EQ(plan.open[i], c.open.count(int(i)) > 0) << "level " << i;
}

// In the third case the pages hold {0, 1}, {2} and {3, 4}, so current level 3 opens page 2. In the
// fifth, current level 6 is one past the last index 5, and page 0 opens.
INSTANTIATE_TEST_SUITE_P(
    Table, LevelPageTable,
    ::testing::Values(
        PageCase{"one_map_fills_three_pages", {{"A", 25}}, 10, 0, {}, {10, 10, 5}, {"A", "A", "A"}, 0, {0}},
        PageCase{"a_new_map_starts_a_page", {{"A", 4}, {"B", 6}}, 10, 0, {}, {4, 6}, {"A", "B"}, 0, {0}},
        PageCase{"a_map_met_again_starts_another_page", {{"A", 2}, {"B", 1}, {"A", 2}}, 10, 3, {3}, {2, 1, 2}, {"A", "B", "A"}, 2, {0, 3}},
        PageCase{"current_level_twelve_opens_the_second_page", {{"A", 25}}, 10, 12, {1, 2, 12}, {10, 10, 5}, {"A", "A", "A"}, 1, {0, 1, 2, 12}},
        PageCase{"every_level_played_opens_the_first_page", {{"A", 3}, {"B", 3}}, 10, 6, {1, 2, 3, 4, 5}, {3, 3}, {"A", "B"}, 0, {0, 1, 2, 3, 4, 5}},
        PageCase{"a_damaged_negative_current_level_opens_the_first_page", {{"A", 3}, {"B", 3}}, 10, -4, {}, {3, 3}, {"A", "B"}, 0, {0}},
        PageCase{"a_page_size_below_one_holds_one_level", {{"A", 2}}, 0, 1, {}, {1, 1}, {"A", "A"}, 1, {0}},
        PageCase{"no_levels_no_pages", {}, 10, 0, {}, {}, {}, -1, {}}),
    [](const auto& info) { return std::string(info.param.label); });

// The page is a zero-based index and pages is a count, so the last page is pages - 1.
struct PagingCase {
  int page, pages;
  bool left, right;
};
class PagingButtons : public ::testing::TestWithParam<PagingCase> {};

TEST_P(PagingButtons, ShowOnlyWhereANeighbourPageExists) {
  const PagingCase& c = GetParam();
  EXPECT_EQ(showLeftButton(c.page), c.left);
  EXPECT_EQ(showRightButton(c.page, c.pages), c.right);
}

INSTANTIATE_TEST_SUITE_P(Table, PagingButtons,
                         ::testing::Values(PagingCase{0, 1, false, false},  // a single page
                                           PagingCase{0, 3, false, true},   // the first page
                                           PagingCase{1, 3, true, true},
                                           PagingCase{2, 3, true, false}));  // the last page

}  // namespace
}  // namespace bs

/*
 * Checks the purse and the choice of a roster without a scene. Each purse case builds a fresh
 * roster of two entries, applies one function to it and compares the coins left. Indices that name
 * no entry must change nothing, and sums beyond the range of int must stop at its ends.
 */
#include "placement/PlacementRoster.h"

#include <limits>

#include <gtest/gtest.h>

namespace bs {
namespace {

constexpr int kMax = std::numeric_limits<int>::max();
constexpr int kMin = std::numeric_limits<int>::min();

// Two entries of different prices, so that a refund by the wrong entry shows.
PlacementRoster rosterWith(int coins) {
  std::vector<Troop> entries(2);
  entries[0].troopCosts = 30;
  entries[1].troopCosts = 50;
  PlacementRoster roster;
  roster.setEntries(std::move(entries));
  roster.setCoins(coins);
  return roster;
}

// One purse operation and the coins it leaves.
struct PurseCase {
  const char* name;
  int coins;
  // A plain function pointer is enough, because the lambdas in the table capture nothing.
  void (*apply)(PlacementRoster& r);
  int left;
};

// Entry 0 costs 30 and entry 1 costs 50. Paying for both from 100 leaves 20, and refunding entry 0
// brings it to 50; a refund at the wrong price would give 70. Near the ends of int the result is
// clamped, since signed overflow is undefined in C++.
const PurseCase kPurseCases[] = {
    {"pay_takes_the_entrys_price", 100, [](PlacementRoster& r) { r.pay(1); }, 50},
    {"refund_gives_back_the_entrys_price", 50, [](PlacementRoster& r) { r.refund(1); }, 100},
    {"pay_then_refund_of_two_entries", 100, [](PlacementRoster& r) { r.pay(0); r.pay(1); r.refund(0); }, 50},
    {"no_such_entry_pays_nothing", 100, [](PlacementRoster& r) { r.pay(2); r.pay(-1); }, 100},
    {"no_such_entry_refunds_nothing", 100, [](PlacementRoster& r) { r.refund(7); }, 100},
    {"a_huge_reward_stops_at_the_top", kMax - 10, [](PlacementRoster& r) { r.addCoins(kMax); }, kMax},
    {"a_refund_at_the_top_does_not_wrap", kMax, [](PlacementRoster& r) { r.refund(0); }, kMax},
    {"a_huge_charge_stops_at_the_bottom", kMin + 10, [](PlacementRoster& r) { r.addCoins(kMin); }, kMin},
};

class Purse : public testing::TestWithParam<PurseCase> {};

TEST_P(Purse, LeavesTheCoinsItShould) {
  PlacementRoster roster = rosterWith(GetParam().coins);
  GetParam().apply(roster);
  EXPECT_EQ(roster.coins(), GetParam().left);
}

INSTANTIATE_TEST_SUITE_P(Cases, Purse, testing::ValuesIn(kPurseCases),
                         [](const auto& info) { return std::string(info.param.name); });

// 50 coins buy the entry that costs 50 and 49 do not. An index just outside either end is simply
// not affordable.
TEST(PlacementRoster, AffordsAnEntryAtExactlyItsPriceAndNoEntryThatIsNotThere) {
  const PlacementRoster roster = rosterWith(50);
  EXPECT_TRUE(roster.affords(0));
  EXPECT_TRUE(roster.affords(1));
  EXPECT_FALSE(rosterWith(49).affords(1));
  EXPECT_FALSE(roster.affords(2));
  EXPECT_FALSE(roster.affords(-1));
}

// A refused choice returns false and leaves the earlier selection in place, so selectedTroop()
// still answers entry 1.
TEST(PlacementRoster, AChoiceOfNoEntryKeepsTheChosenOne) {
  PlacementRoster roster = rosterWith(100);
  ASSERT_TRUE(roster.choose(1));
  EXPECT_FALSE(roster.choose(2));
  EXPECT_FALSE(roster.choose(-1));
  EXPECT_EQ(roster.selected(), 1);
  EXPECT_EQ(roster.selectedTroop()->troopCosts, 50);
}

}  // namespace
}  // namespace bs

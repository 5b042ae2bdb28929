/*
 * Checks two plain functions without a scene: the balance bar's step, fed its own result frame
 * after frame, and the enemy formation's probe points.
 */
#include "placement/BattleMath.h"

#include <gtest/gtest.h>

namespace bs {
namespace {

float runBar(float fill, float seconds, bool battle, int knights, int enemies) {
  const float dt = 0.02f;
  // Rounds to the nearest step count, so 2.4 s is 120 steps even if the division lands just below
  // it.
  for (int i = 0; i < int(seconds / dt + 0.5f); i++) fill = stepBalanceFill(fill, dt, battle, knights, enemies);
  return fill;
}

TEST(BalanceBar, FollowsThePlayersShareDuringTheBattleAndStopsOnIt) {
  // The share is 3 / (3 + 1) = 0.75. The exact comparisons below need the last step to stop on the
  // target instead of swinging around it.
  EXPECT_LT(runBar(0.5f, 2.4f, true, 3, 1), 0.75f);
  EXPECT_EQ(runBar(0.5f, 2.6f, true, 3, 1), 0.75f);
  EXPECT_EQ(runBar(0.5f, 10, true, 3, 1), 0.75f);
  EXPECT_EQ(runBar(0.9f, 10, true, 1, 3), 0.25f);
  EXPECT_EQ(runBar(0.4f, 1, true, 0, 0), 0.4f);  // no unit on either side: the bar stays
}

TEST(BalanceBar, DrainsOrFillsOutsideTheBattleWithinItsRange) {
  EXPECT_NEAR(runBar(0.5f, 0.5f, false, 0, 4), 0.25f, 1e-4f);
  // Half a second moved the bar by 0.25, so two seconds would overshoot; it must stop at 0 or 1.
  EXPECT_EQ(runBar(0.5f, 2, false, 0, 4), 0.0f);
  EXPECT_EQ(runBar(0.5f, 2, false, 4, 0), 1.0f);
  EXPECT_EQ(runBar(0.5f, 2, false, 4, 4), 0.5f);
  EXPECT_EQ(runBar(0.0f, 2, false, 0, 0), 0.0f);
}

TEST(EnemyFormation, ProbesRowsOfDecreasingXThenDecreasingZ) {
  // The first probe is the centre plus the size, (-20 + 3, 0 + 3); rows and columns then go down
  // by 2.
  const auto probes = formationProbes({-20, 0, 0}, 3);
  const std::vector<Vec3> want = {{-17, 100, 3},  {-17, 100, 1},  {-17, 100, -1}, {-19, 100, 3}, {-19, 100, 1},
                                  {-19, 100, -1}, {-21, 100, 3}, {-21, 100, 1},  {-21, 100, -1}};
  EXPECT_EQ(probes, want);
  EXPECT_TRUE(formationProbes({0, 0, 0}, 0).empty());
}

}  // namespace
}  // namespace bs

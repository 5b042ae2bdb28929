/*
 * Tests the quality settings, which are static and so shared by all tests in the process. One test
 * overrides single values and checks that choosing a level replaces them. The other is driven by a
 * table that pairs a setter with its getter and says what one call must leave behind.
 */
#include "platform/render/quality.h"

#include <gtest/gtest.h>

namespace bs {
namespace {

class QualitySettings : public ::testing::Test {};

TEST_F(QualitySettings, SwitchingTheLevelReplacesEveryIndividualValue) {
  Quality::setAntiAliasing(8);
  Quality::setShadowDistance(12);
  Quality::setSkinWeights(SkinWeights::oneBone);
  // The last index in the level list, so the test follows the list if levels are added.
  const int ultra = int(Quality::levels().size()) - 1;
  Quality::setLevel(ultra);
  EXPECT_EQ(Quality::level(), ultra);
  EXPECT_EQ(Quality::antiAliasing(), Quality::levels()[ultra].antiAliasing);
  EXPECT_EQ(Quality::shadowDistance(), Quality::levels()[ultra].shadowDistance);
  EXPECT_EQ(Quality::skinWeights(), Quality::levels()[ultra].skinWeights);
  Quality::setLevel(99);  // ignored
  EXPECT_EQ(Quality::level(), ultra);
}

struct ValueCase {
  const char* what;
  std::function<void(int)> set;
  std::function<int()> get;
  int value;
  int expected;  // -1: unchanged
};

class QualityValue : public ::testing::TestWithParam<ValueCase> {};

TEST_P(QualityValue, AcceptsItsValuesAndLeavesOthersUnchanged) {
  // Starting from the defaults keeps a value left by an earlier test out of `before`; the reset at
  // the end does the same for later tests.
  Quality::reset();
  const ValueCase& c = GetParam();
  const int before = c.get();
  c.set(c.value);
  EXPECT_EQ(c.get(), c.expected < 0 ? before : c.expected) << c.what << " = " << c.value;
  Quality::reset();
}

// Rows cover values taken as they are (8), converted (1 reads back as 0), limited (9 becomes 3)
// and refused (3 samples, 3 cascades, -2).
INSTANTIATE_TEST_SUITE_P(
    Values, QualityValue,
    ::testing::Values(ValueCase{"antiAliasing", Quality::setAntiAliasing, Quality::antiAliasing, 8, 8},
                      ValueCase{"antiAliasing", Quality::setAntiAliasing, Quality::antiAliasing, 1, 0},
                      ValueCase{"antiAliasing", Quality::setAntiAliasing, Quality::antiAliasing, 3, -1},
                      ValueCase{"shadowCascades", Quality::setShadowCascades, Quality::shadowCascades, 4, 4},
                      ValueCase{"shadowCascades", Quality::setShadowCascades, Quality::shadowCascades, 3, -1},
                      ValueCase{"vSyncCount", Quality::setVSyncCount, Quality::vSyncCount, 0, 0},
                      ValueCase{"vSyncCount", Quality::setVSyncCount, Quality::vSyncCount, -2, -1},
                      ValueCase{"masterTextureLimit", Quality::setMasterTextureLimit, Quality::masterTextureLimit, 9, 3}));

}  // namespace
}  // namespace bs

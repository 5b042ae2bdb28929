/*
 * Checks the saved progress and settings against the key-value store beneath them: the defaults,
 * the exact key names, which keys depend on the active game and which numbers count as a set flag.
 * The tests share two pieces of global state, the engine's store and LevelData::ActiveGame, and
 * the base fixture resets both before and after each test. Some checks go round GLOBAL_VALUE and
 * read or write the store directly, so the stored format is pinned too. The last group drives an
 * Ozo_Diamond with a text label and compares it with the stored count.
 */
#include "data/GLOBAL_VALUE.h"

#include <gtest/gtest.h>

#include "data/LevelData.h"
#include "data/Ozo_Diamond.h"
#include "platform/store/store.h"
#include "support/engine_fixture.h"

namespace bs {
namespace {

class StoredProgress : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    engine().system<KeyValueStore>().close();  // a fresh in-memory store
    LevelData::ActiveGame = 1;
  }
  void TearDown() override {
    // Closed while the engine is still up, as the store is reached through it; the base TearDown
    // comes last.
    engine().system<KeyValueStore>().close();
    LevelData::ActiveGame = 1;
    EngineTest::TearDown();
  }
  KeyValueStore& store() { return engine().system<KeyValueStore>(); }
};

TEST_F(StoredProgress, AFreshStoreAnswersTheDefaults) {
  EXPECT_EQ(GLOBAL_VALUE::Diamond(), 10);
  EXPECT_EQ(GLOBAL_VALUE::CurrentLevel(), 0);
  EXPECT_EQ(GLOBAL_VALUE::LevelReached(), 0);
  EXPECT_EQ(GLOBAL_VALUE::coins_SB(), 460);
  EXPECT_EQ(GLOBAL_VALUE::ChooseReward(), 1);
  EXPECT_FLOAT_EQ(GLOBAL_VALUE::Volume_Music(), 0.5f);
  EXPECT_FLOAT_EQ(GLOBAL_VALUE::Volume_Voice(), 1.0f);
  EXPECT_EQ(GLOBAL_VALUE::PickedUnit(), 1);
  EXPECT_FALSE(GLOBAL_VALUE::DontShowTutorialAgain());
}

// Game and level are joined without a separator: game 3 with level 0 gives level30, game 1 with
// level 12 gives level112. The bare level3 holds the current level of game 3. The fallback of -1
// is never written here, so a missing key cannot pass for a stored value.
TEST_F(StoredProgress, KeysAreThePlainConcatenations) {
  LevelData::ActiveGame = 3;
  GLOBAL_VALUE::UnlockLevel(0);
  GLOBAL_VALUE::setCurrentLevel(4);
  GLOBAL_VALUE::setLevelReached(6);
  GLOBAL_VALUE::Bought("7");
  LevelData::ActiveGame = 1;
  GLOBAL_VALUE::UnlockLevel(12);
  EXPECT_EQ(store().getInt("level30", -1), 1);
  EXPECT_EQ(store().getInt("level3", -1), 4);
  EXPECT_EQ(store().getInt("level_max3", -1), 6);
  EXPECT_EQ(store().getInt("bought7", -1), 1);
  EXPECT_EQ(store().getInt("level112", -1), 1);
}

TEST_F(StoredProgress, LevelKeysFollowTheActiveGameAndTheRestIsShared) {
  GLOBAL_VALUE::setCurrentLevel(5);
  GLOBAL_VALUE::setLevelReached(5);
  GLOBAL_VALUE::UnlockLevel(2);
  GLOBAL_VALUE::setDiamond(42);
  GLOBAL_VALUE::setCoins_SB(99);
  GLOBAL_VALUE::Bought("1");
  GLOBAL_VALUE::setVolume_Music(0.25f);
  // Everything above was written under game 1. After the switch the level values fall back to
  // their defaults, while diamonds, coins, purchases and volume stay.
  LevelData::ActiveGame = 2;
  EXPECT_EQ(GLOBAL_VALUE::CurrentLevel(), 0);
  EXPECT_EQ(GLOBAL_VALUE::LevelReached(), 0);
  EXPECT_FALSE(GLOBAL_VALUE::isLevelUnlocked(2));
  EXPECT_EQ(GLOBAL_VALUE::Diamond(), 42);
  EXPECT_EQ(GLOBAL_VALUE::coins_SB(), 99);
  EXPECT_TRUE(GLOBAL_VALUE::isBought("1"));
  EXPECT_FLOAT_EQ(GLOBAL_VALUE::Volume_Music(), 0.25f);
}

class ExactlyOne : public StoredProgress, public ::testing::WithParamInterface<int> {};
TEST_P(ExactlyOne, FlagsReadTrueOnlyForExactlyOne) {
  // Written straight to the store, so the flags can be given numbers other than 0 and 1. The
  // values 2, -1 and 999 would read as true if the getters tested only for nonzero.
  store().setInt("bought3", GetParam());
  store().setInt("DontShowTutorialAgain", GetParam());
  EXPECT_EQ(GLOBAL_VALUE::isBought("3"), GetParam() == 1);
  EXPECT_EQ(GLOBAL_VALUE::DontShowTutorialAgain(), GetParam() == 1);
}
INSTANTIATE_TEST_SUITE_P(Values, ExactlyOne, ::testing::Values(0, 1, 2, -1, 999));

class DiamondDisplay : public StoredProgress {
 protected:
  // The label is assigned before the step, so the display has its text when it first runs and
  // fills in the stored count. A test that wants another starting count must store it before
  // calling this.
  Ozo_Diamond& makeDisplay() {
    Object* o = createObject("display");
    Object* label = createObject("label", &o->transform());
    auto& text = label->addComponent<Text>();
    auto& display = o->addComponent<Ozo_Diamond>();
    display.txtDiamond = &text;
    step();
    return display;
  }
};

TEST_F(DiamondDisplay, ShowsTheStoredCountAndAddsToIt) {
  GLOBAL_VALUE::setDiamond(7);
  Ozo_Diamond& display = makeDisplay();
  EXPECT_EQ(Ozo_Diamond::instance.get(), &display);
  EXPECT_EQ(display.txtDiamond->text, ": 7");
  display.Add_Diamond(5);
  EXPECT_EQ(GLOBAL_VALUE::Diamond(), 12);
  EXPECT_EQ(display.txtDiamond->text, ": 12");
  display.Add_Diamond(-20);
  EXPECT_EQ(GLOBAL_VALUE::Diamond(), -8) << "callers check the balance; the wallet does not";
}

TEST_F(DiamondDisplay, NeverWritesAStaleCountBack) {
  Ozo_Diamond& display = makeDisplay();  // reads 10
  // The display has read 10 and the store now holds 40. Adding 5 must give 45; a display that
  // added to the count it remembered would write 15 and lose the bonus.
  GLOBAL_VALUE::setDiamond(GLOBAL_VALUE::Diamond() + 30);  // a victory bonus written directly
  display.Add_Diamond(5);
  EXPECT_EQ(GLOBAL_VALUE::Diamond(), 45);
  EXPECT_EQ(display.txtDiamond->text, ": 45");
}

TEST_F(DiamondDisplay, RewardButtonsDoNothingWithoutAnAdsController) {
  makeDisplay();
  Ozo_Diamond::instance->btn_AddDiamon_Reward();
  Ozo_Diamond::instance->btn_AddDiamon_Reward_Victory();
  // Asks for the key and not the value, because a missing ChooseReward reads as 1 and would look
  // the same as a stored 1.
  EXPECT_FALSE(store().hasKey("ChooseReward"));
}

}  // namespace
}  // namespace bs

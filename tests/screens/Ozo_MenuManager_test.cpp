/*
 * Builds a small battle scene from JSON, calls the manager's result, pause, coin offer and ad
 * methods on it, and checks the store, the texts, the active panels and the sounds that follow.
 * ResultScreens holds the shared setup, and the parameterised fixtures add a table of cases to it.
 * A test first puts its starting values into the store, then calls openBattle, which loads the
 * scene and runs one frame, and then acts. Delays are crossed by advancing the engine in simulated
 * time, usually to just before and just after the moment in question.
 */
#include "screens/Ozo_MenuManager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "audio/SoundManager.h"
#include "data/AdRequests.h"
#include "data/GLOBAL_VALUE.h"
#include "data/LevelData.h"
#include "data/Ozo_Diamond.h"
#include "platform/anim/animator.h"
#include "platform/audio/audio.h"
#include "platform/core/scene_manager.h"
#include "platform/store/store.h"
#include "screens/battle_doubles.h"
#include "platform/ui/ui_fixture.h"

namespace bs {
namespace {

// The battle scene's screens as content lays them out: every field bound by path, the end panels
// and the pause panel hidden, the coin offer with an "In"/"Out" animator.
constexpr const char* kBattleScene = R"({
  "scene": "m01_Test",
  "objects": [
    {"name": "Canvas", "children": [
      {"name": "txtCurrentLevel", "components": [{"type": "Text"}]},
      {"name": "Panel_Pause", "active": false},
      {"name": "Panel_Choose_Gem_Ads", "active": false,
       "components": [{"type": "Animator", "controller": "anim/Offer"}]},
      {"name": "Panel_Gameover", "active": false},
      {"name": "Panel_Victory", "active": false, "children": [
        {"name": "txtLevelPass", "components": [{"type": "Text"}]},
        {"name": "txtDiamonBonus", "components": [{"type": "Text"}]},
        {"name": "txtAds", "components": [{"type": "Text"}]}
      ]},
      {"name": "Mobile_Joystick"},
      {"name": "Wallet", "children": [{"name": "txtDiamond", "components": [{"type": "Text"}]}],
       "components": [{"type": "Ozo_Diamond", "txtDiamond": "Canvas/Wallet/txtDiamond"}]},
      {"name": "btnPause", "components": [
        {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
         "anchoredPosition": [10, 10], "sizeDelta": [100, 40]},
        {"type": "Image"},
        {"type": "Button", "onClick": [{"call": "Ozo_MenuManager.btnPause"}]}]}
    ], "components": [{"type": "Canvas"}]},
    {"name": "Menu Manager", "components": [{"type": "Ozo_MenuManager",
      "txtCurrentLevel": "Canvas/txtCurrentLevel",
      "Panel_Pause": "Canvas/Panel_Pause",
      "Panel_Choose_Gem_Ads": "Canvas/Panel_Choose_Gem_Ads",
      "Panel_Gameover": "Canvas/Panel_Gameover",
      "Panel_Victory": "Canvas/Panel_Victory",
      "txtLevelPass": "Canvas/Panel_Victory/txtLevelPass",
      "txtDiamonBonus": "Canvas/Panel_Victory/txtDiamonBonus",
      "txtDiamond_Bonus_In_btnAds_Victory": "Canvas/Panel_Victory/txtAds",
      "Mobile_Joystick": "Canvas/Mobile_Joystick"}]},
    {"name": "Sounds", "components": [{"type": "AudioSource", "playOnAwake": false}, {"type": "SoundManager"}]}
  ]
})";

// The states have no transitions between them, so the animator stays in the state it was last sent
// to and a test can read that state straight after the call.
constexpr const char* kOfferController = R"({"controller": "Offer", "layers": [{"default": "Hidden",
  "states": [{"name": "Hidden"}, {"name": "In"}, {"name": "Out"}]}]})";

// The named sounds in the manager's order, each named after its operation.
const std::vector<std::string> kSoundNames = {"soundHitBlue",       "soundClick",    "soundDoubeClick", "soundVictory",
                                              "soundLose",          "soundTada",     "soundNotEnoughCoin",
                                              "soundMenuBeep",      "soundSquish",   "soundHello"};

class ResultScreens : public testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // The null backend needs no sound device, while the audio source still keeps the list of
    // one-shot clips that soundsPlayed reads.
    ASSERT_TRUE(Audio::open({Audio::Backend::null}));
    engine().system<KeyValueStore>().close();  // a fresh in-memory store
    // These two values are static and outlive the engine of a single test, so they are set here
    // and put back in TearDown.
    LevelData::ActiveGame = 1;
    GLOBAL_VALUE::diamondReward_Victory = 20;
    writeContent("scenes/build.json", R"({"build": ["Menu", "m01_Test"]})");
    // The menu is an empty scene; it is there so that leaving the battle has something to load.
    writeContent("scenes/Menu.json", R"({"scene": "Menu", "objects": []})");
    writeContent("scenes/m01_Test.json", kBattleScene);
    writeContent("anim/Offer.json", kOfferController);
  }
  void TearDown() override {
    GLOBAL_VALUE::diamondReward_Victory = 20;
    UiTest::TearDown();
    engine().system<KeyValueStore>().close();
    LevelData::ActiveGame = 1;
    Audio::close();
  }

  // Loads the battle scene (with a campaign controller unless told otherwise) and runs its first
  // frame.
  Ozo_MenuManager& openBattle(bool withCampaign = true) {
    engine().loadSceneNow("m01_Test");
    // The controller is added from code and is not part of the scene's JSON. A reload therefore
    // removes it, which the reset test uses as its proof.
    if (withCampaign) campaign = &createObject("Character Placement")->addComponent<testing::FakeCampaign>();
    auto& sounds = *SoundManager::instance;
    // The order of the clips matters: each name says which operation should play that slot, so a
    // wrong index shows up as a wrong name in soundsPlayed.
    for (const std::string& name : kSoundNames) sounds.myClips.push_back(AudioClip::fromSamples(name, std::vector<float>(88200, 0.1f)));
    // This frame runs before the manager is handed out, so whatever a test wants the scene to
    // start with must be in the store before openBattle.
    step();
    EXPECT_TRUE(Ozo_MenuManager::instance);
    return *Ozo_MenuManager::instance;
  }

  static std::string text(const std::string& path) {
    Object* root = Engine::running().world().find("Canvas");
    Transform* t = root ? root->transform().find(path) : nullptr;
    // A wrong path comes back as readable text, so the comparison fails with the path in its
    // message instead of crashing on a null pointer. The object found must have a Text.
    return t ? t->object().getComponent<Text>()->text : "(missing " + path + ")";
  }
  // Looks at the object's own flag and not at its parents. A missing object also gives false, so
  // an EXPECT_FALSE does not prove that the path exists.
  static bool active(const std::string& path) {
    Transform* t = Engine::running().world().find("Canvas")->transform().find(path);
    return t && t->object().activeSelf();
  }
  // Returns the clip names in the order of the source's list, so ElementsAre checks the number and
  // the order of the sounds as well as their names.
  static std::vector<std::string> soundsPlayed() {
    std::vector<std::string> names;
    for (const ClipRef& clip : SoundManager::instance->AuSource->oneShotClips()) names.push_back(clip->name());
    return names;
  }
  static KeyValueStore& store() { return Engine::running().system<KeyValueStore>(); }

  testing::FakeCampaign* campaign = nullptr;
};

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The first three numbers are the state before the victory, the rest is what must be shown and
// stored after it. The key names are spelled out so that a change in how they are built is
// noticed.
struct VictoryCase {
  int game, current, reached;
  std::string levelPass, bonusText, offerText;
  int diamondGain, newCurrent, newReached;
  std::string currentKey, reachedKey, unlockKey;
};
void PrintTo(const VictoryCase& c, std::ostream* os) {
  *os << "game " << c.game << ", level " << c.current << ", reached " << c.reached;
}

class VictoryStores : public ResultScreens, public ::testing::WithParamInterface<VictoryCase> {};

TEST_P(VictoryStores, TheBonusTheNextLevelAndItsUnlockAndTheTexts) {
  const VictoryCase& c = GetParam();
  // The game is chosen before the level values are written, because the store keys contain its
  // number.
  LevelData::ActiveGame = c.game;
  GLOBAL_VALUE::setCurrentLevel(c.current);
  GLOBAL_VALUE::setLevelReached(c.reached);
  // Starting from 30 and not from 0 shows that the bonus is added to the balance and does not
  // replace it.
  GLOBAL_VALUE::setDiamond(30);
  Ozo_MenuManager& screens = openBattle();

  screens.Victory();

  EXPECT_EQ(text("Panel_Victory/txtLevelPass"), c.levelPass);
  EXPECT_EQ(text("Panel_Victory/txtDiamonBonus"), c.bonusText);
  EXPECT_EQ(text("Panel_Victory/txtAds"), c.offerText);
  // The default of -1 tells a key that was never written from one that holds 0.
  EXPECT_EQ(store().getInt("diamond", -1), 30 + c.diamondGain);
  EXPECT_EQ(store().getInt(c.currentKey, -1), c.newCurrent);
  EXPECT_EQ(store().getInt(c.reachedKey, -1), c.newReached);
  // The unlock key joins the game number and the new level index: game 3 with index 10 gives
  // "level310".
  EXPECT_EQ(store().getInt(c.unlockKey, -1), 1);
  // The wallet on screen follows the bonus written to the store.
  EXPECT_EQ(text("Wallet/txtDiamond"), ": " + std::to_string(30 + c.diamondGain));
  EXPECT_TRUE(active("Panel_Victory"));
  EXPECT_FALSE(active("Mobile_Joystick"));
  EXPECT_FALSE(active("Panel_Gameover"));
  EXPECT_THAT(soundsPlayed(), ElementsAre("soundVictory"));
}

// In these rows the bonus is the level index plus 2. Index 3 gives 5, the video offer is 5 / 2 + 8
// = 10 in whole numbers, and the wallet goes from 30 to 35. The next level is 4, but the reached
// level stays at 10 because that is higher.
INSTANTIATE_TEST_SUITE_P(
    Levels, VictoryStores,
    ::testing::Values(
        VictoryCase{1, 0, 0, "LEVEL 1 PASSED", "+ 2", "+ 9", 2, 1, 1, "level1", "level_max1", "level11"},
        // Integer division: a bonus of 3 offers 3 / 2 + 8 = 9.
        VictoryCase{1, 1, 1, "LEVEL 2 PASSED", "+ 3", "+ 9", 3, 2, 2, "level1", "level_max1", "level12"},
        // A replayed early level leaves the reached level where it was.
        VictoryCase{1, 3, 10, "LEVEL 4 PASSED", "+ 5", "+ 10", 5, 4, 10, "level1", "level_max1", "level14"},
        // Another level set keeps its own keys.
        VictoryCase{3, 9, 9, "LEVEL 10 PASSED", "+ 11", "+ 13", 11, 10, 10, "level3", "level_max3", "level310"}));

// If the second Victory counted, the current level would be 2 and the diamonds 2 + 3 = 5. The late
// Gameover must neither open its panel nor play its sound.
TEST_F(ResultScreens, OnlyTheFirstEndOfABattleCounts) {
  GLOBAL_VALUE::setDiamond(0);
  Ozo_MenuManager& screens = openBattle();
  screens.Victory();
  screens.Victory();
  screens.Gameover();
  EXPECT_EQ(GLOBAL_VALUE::CurrentLevel(), 1);
  EXPECT_EQ(GLOBAL_VALUE::Diamond(), 2);
  EXPECT_FALSE(active("Panel_Gameover"));
  EXPECT_THAT(soundsPlayed(), ElementsAre("soundVictory"));
}

TEST_F(ResultScreens, GameOverShowsItsPanelAndStoresNothing) {
  GLOBAL_VALUE::setCurrentLevel(4);
  // This is a copy taken after the level is set and before the scene opens, so any write by the
  // opening, the defeat or the late victory shows up as a difference.
  const auto storedBefore = store().entries();
  Ozo_MenuManager& screens = openBattle();
  screens.Gameover();
  screens.Victory();  // too late: the battle has already ended
  EXPECT_TRUE(active("Panel_Gameover"));
  EXPECT_FALSE(active("Panel_Victory"));
  EXPECT_FALSE(active("Mobile_Joystick"));
  EXPECT_TRUE(store().entries() == storedBefore);
  EXPECT_EQ(GLOBAL_VALUE::CurrentLevel(), 4);
  EXPECT_THAT(soundsPlayed(), ElementsAre("soundLose"));
}

// The stored index counts from zero and the caption from one, so index 0 reads "Level : 1".
class Caption : public ResultScreens, public ::testing::WithParamInterface<std::pair<int, const char*>> {};
TEST_P(Caption, ShowsTheLevelIndexPlusOne) {
  GLOBAL_VALUE::setCurrentLevel(GetParam().first);
  openBattle();
  EXPECT_EQ(text("txtCurrentLevel"), GetParam().second);
}
INSTANTIATE_TEST_SUITE_P(Levels, Caption,
                         ::testing::Values(std::pair{0, "Level : 1"}, std::pair{7, "Level : 8"},
                                           std::pair{29, "Level : 30"}));

// soundsAtPress lists what has been played once the pay button was pressed. Opening the offer
// comes before that and must therefore be silent.
struct OfferCase {
  int diamonds;
  bool paid;
  std::vector<std::string> soundsAtPress;
};
void PrintTo(const OfferCase& c, std::ostream* os) { *os << c.diamonds << " diamonds"; }

class CoinOffer : public ResultScreens, public ::testing::WithParamInterface<OfferCase> {};

TEST_P(CoinOffer, PaidWithDiamondsOnlyWhenThereAreEnough) {
  const OfferCase& c = GetParam();
  GLOBAL_VALUE::setDiamond(c.diamonds);
  Ozo_MenuManager& screens = openBattle();
  screens.btnChoose_Gem_Video();
  Animator* offer = world().find("Panel_Choose_Gem_Ads")->getComponent<Animator>();
  // The state is read without running a frame, so opening has to start the "In" animation within
  // the call.
  EXPECT_TRUE(offer->currentState().isName("In"));

  screens.btnUse_Gem();
  EXPECT_EQ(soundsPlayed(), c.soundsAtPress);
  // The price is 10 diamonds, taken at the press and not when the coins arrive: 25 becomes 15,
  // while 9 stays 9.
  EXPECT_EQ(store().getInt("diamond", -1), c.paid ? c.diamonds - 10 : c.diamonds);
  EXPECT_EQ(text("Wallet/txtDiamond"), ": " + std::to_string(c.paid ? c.diamonds - 10 : c.diamonds));
  // Paying closes the offer by its animation; the panel itself stays active.
  EXPECT_EQ(offer->currentState().isName("Out"), c.paid);
  EXPECT_TRUE(active("Panel_Choose_Gem_Ads"));

  // The two advances reach 1.0 and 1.2 seconds, one on each side of the grant. After a refused
  // purchase the count must still be 0 at the end, so no grant may have been scheduled.
  engine().advance(1.0);
  EXPECT_EQ(campaign->coinsAdded, 0) << "the coins arrive 1.1 s after paying";
  engine().advance(0.2);
  EXPECT_EQ(campaign->coinsAdded, c.paid ? GLOBAL_VALUE::goldReward : 0);
}

// Balances of 10 and 9 lie on the two sides of the price: exactly enough pays and leaves 0, one
// too few is refused.
INSTANTIATE_TEST_SUITE_P(Balances, CoinOffer,
                         ::testing::Values(OfferCase{10, true, {"soundClick"}}, OfferCase{25, true, {"soundClick"}},
                                           OfferCase{9, false, {"soundNotEnoughCoin"}},
                                           OfferCase{0, false, {"soundNotEnoughCoin"}}));

TEST_F(ResultScreens, TheCoinGrantWaitsOnTheGameClock) {
  GLOBAL_VALUE::setDiamond(10);
  Ozo_MenuManager& screens = openBattle();
  screens.btnUse_Gem();
  // The pause comes right after paying, so nearly the whole delay is still open when the clock
  // stops.
  screens.btnPause();
  // 300 frames would be far longer than the delay if time were running; with the time scale at 0
  // they bring the grant no closer. After the resume, 1.2 seconds are enough for all of it.
  engine().advanceFrames(300);
  EXPECT_EQ(campaign->coinsAdded, 0);
  screens.btnResumeGame();
  engine().advance(1.2);
  EXPECT_EQ(campaign->coinsAdded, 150);
}

// Without a controller there is nobody to receive the coins, so the purchase has to be refused
// before any diamonds are taken. The advance past the delay shows that nothing happens later
// either.
TEST_F(ResultScreens, WithoutACampaignControllerTheOfferTakesNoDiamonds) {
  GLOBAL_VALUE::setDiamond(10);
  Ozo_MenuManager& screens = openBattle(/*withCampaign=*/false);
  screens.btnUse_Gem();
  engine().advance(1.2);
  EXPECT_EQ(GLOBAL_VALUE::Diamond(), 10);
}

TEST_F(ResultScreens, PauseStopsTheClockAndResetOrMenuRestartIt) {
  Ozo_MenuManager& screens = openBattle();
  screens.btnPause();
  EXPECT_TRUE(active("Panel_Pause"));
  EXPECT_EQ(Time::timeScale(), 0);
  screens.btnResumeGame();
  EXPECT_FALSE(active("Panel_Pause"));
  EXPECT_EQ(Time::timeScale(), 1);

  screens.btnPause();
  // The time scale is checked before the step, so the reset must restore it within the call. The
  // scene itself is loaded during the following frame.
  screens.btnResetGame();
  EXPECT_EQ(Time::timeScale(), 1);
  step();
  EXPECT_EQ(SceneManager::activeScene().name, "m01_Test");
  // openBattle made this object in code, so a freshly loaded scene does not have it.
  EXPECT_EQ(world().find("Character Placement"), nullptr) << "the scene was loaded again";

  // The reload replaced the manager, so the reference called screens no longer refers to a living
  // object and the new one is fetched through instance.
  Ozo_MenuManager::instance->btnPause();
  Ozo_MenuManager::instance->btnGo_Menu();
  EXPECT_EQ(Time::timeScale(), 1);
  step();
  EXPECT_EQ(SceneManager::activeScene().name, "Menu");
}

// The other tests call the manager directly. Here the press travels from a screen position through
// the Button to the "Ozo_MenuManager.btnPause" call written in the scene's JSON.
TEST_F(ResultScreens, AButtonReachesTheScreensThroughItsContentBinding) {
  openBattle();
  clickAt(centreOf(*world().find("btnPause")));
  EXPECT_TRUE(active("Panel_Pause"));
  EXPECT_EQ(Time::timeScale(), 0);
}

TEST_F(ResultScreens, NextLevelOpensTheLevelOnceHoweverOftenPressed) {
  Ozo_MenuManager& screens = openBattle();
  screens.btnNextLevel();
  screens.btnNextLevel();
  // The second press falls while the first opening is still under way and is ignored. That block
  // has ended 0.6 seconds later, so the third press brings the count to 2.
  EXPECT_EQ(campaign->levelsOpened, 1);
  engine().advance(0.6);
  screens.btnNextLevel();
  EXPECT_EQ(campaign->levelsOpened, 2) << "once the opening has ended the button works again";
}

TEST_F(ResultScreens, WithoutAnAdsControllerTheAdButtonsDoNothing) {
  Ozo_MenuManager& screens = openBattle();
  screens.btnVideoReward();
  // With no ad callback set, the reward choice must not be written either, so the key is still
  // absent and the default comes back.
  EXPECT_EQ(store().getInt("ChooseReward", -1), -1);
  screens.Victory();
  // Runs past the moment about two seconds after a victory when an ad would be asked for, to show
  // that an unset callback does no harm.
  engine().advance(2.5);
  EXPECT_TRUE(active("Panel_Victory"));
}

TEST_F(ResultScreens, AdsAreAskedForAtTheirMoments) {
  std::vector<std::string> asked;
  AdRequests& ads = AdRequests::of(engine());
  // The callbacks note their calls in one list, so the kind and the order of the requests can be
  // compared together.
  ads.showNormalAd = [&] { asked.push_back("interstitial"); };
  ads.showRewardVideo = [&] {
    // The reward is read from the store at the moment of the request, which shows that it was
    // written before the video was asked for and not after.
    asked.push_back("video with reward " + std::to_string(store().getInt("ChooseReward", -1)));
  };
  // Another reward is stored beforehand, so the 1 in the next check can only have been written by
  // btnVideoReward.
  GLOBAL_VALUE::setChooseReward(3);
  Ozo_MenuManager& screens = openBattle();

  screens.btnVideoReward();
  EXPECT_THAT(asked, ElementsAre("video with reward 1"));
  asked.clear();

  screens.Victory();
  // 1.9 seconds pass without a request and 0.2 more bring it, which places the ad between 1.9 and
  // 2.1 seconds after the victory.
  engine().advance(1.9);
  EXPECT_THAT(asked, IsEmpty());
  engine().advance(0.2);
  EXPECT_THAT(asked, ElementsAre("interstitial"));

  asked.clear();
  screens.btnResetGame();
  EXPECT_THAT(asked, ElementsAre("interstitial")) << "restarting asks at once";
}

TEST_F(ResultScreens, GameOverAsksForAnInterstitialAfterATenthOfASecond) {
  int asked = 0;
  AdRequests::of(engine()).showNormalAd = [&] { ++asked; };
  Ozo_MenuManager& screens = openBattle();
  screens.Gameover();
  // Nothing may be asked within the call itself; the request comes later on the engine's clock and
  // is there once 0.15 seconds have passed.
  EXPECT_EQ(asked, 0);
  engine().advance(0.15);
  EXPECT_EQ(asked, 1);
}

}  // namespace
}  // namespace bs

// The ads controller: one controller for the run, the throttled interstitial, the banner's wish
// and retries, and rewarded videos granting the stored reward code 0.9 s after they finished.
#include "ads/AdsManager.h"

#include <gtest/gtest.h>

#include "ads/ads_fixture.h"
#include "data/AdRequests.h"
#include "data/GLOBAL_VALUE.h"
#include "data/Ozo_Diamond.h"
#include "platform/core/world.h"
#include "placement/CharacterPlacement.h"
#include "screens/Ozo_MenuManager.h"
#include "screens/battle_doubles.h"

namespace bs {
namespace {

using testing::AdsTest;

class AdsManagerTest : public AdsTest {};

// The controller has to outlive a scene load, and the copy added afterwards has to give way to it.
// Comparing addresses shows that the first controller stayed, while the object and listener counts
// show that the copy left nothing behind.
TEST_F(AdsManagerTest, TheFirstControllerRegistersAndSurvivesLoadsAndLaterCopiesRemoveThemselves) {
  AdsManager& first = startController();
  ASSERT_EQ(AdsManager::instance.get(), &first);
  EXPECT_TRUE(ads->isInitialized());
  EXPECT_EQ(ads->gameId(), "6066655");
  EXPECT_EQ(ads->listenerCount(), 1) << "registered twice, heard once";

  engine().loadSceneNow("Test Scene");
  ASSERT_EQ(AdsManager::instance.get(), &first);
  createObject("AdsManager")->addComponent<AdsManager>();  // a reloaded menu's copy
  // The copy is given two frames to remove itself before the counts are read.
  step(2);
  EXPECT_EQ(AdsManager::instance.get(), &first);
  EXPECT_EQ(world().findObjectsOfType<AdsManager>().size(), 1u);
  EXPECT_EQ(ads->listenerCount(), 1);
}

TEST_F(AdsManagerTest, TheScreensReachTheControllerOnlyWhileItExists) {
  AdsManager& manager = startController();
  const AdRequests& requests = AdRequests::of(engine());
  EXPECT_TRUE(requests.showBanner && requests.hideBanner && requests.showNormalAd && requests.showRewardVideo);
  world().destroy(&manager.object());
  step();
  EXPECT_FALSE(AdsManager::instance);
  // Joined with "or", so a single hook left set after the controller is gone fails the check.
  EXPECT_FALSE(requests.showBanner || requests.hideBanner || requests.showNormalAd || requests.showRewardVideo);
  EXPECT_EQ(ads->listenerCount(), 0);
}

// Interstitial attempts at these game-clock times, and how many interstitials have been shown
// after each.
struct ThrottleCase {
  // Becomes the end of the test's name, so it may hold only letters, digits and underscores.
  const char* name;
  // Absolute times in ascending order, because the test advances the clock by the difference to
  // each one.
  std::vector<double> attempts;
  // Running totals, one entry for each attempt.
  std::vector<int> shown;
  // False makes the first attempt find no ad; the test makes the placement ready right after it.
  bool readyAtFirst = true;
};

class Throttle : public AdsTest, public ::testing::WithParamInterface<ThrottleCase> {};

// Each show ends at once, so an ad still on screen can never be the reason why a later attempt
// shows nothing. Only the window and the readiness decide.
TEST_P(Throttle, InterstitialsComeAtMostOncePerFiftySecondsOfGameClock) {
  const ThrottleCase& c = GetParam();
  AdsManager& manager = startController();
  everyShowEnds(LocalAds::Outcome::finished);
  LocalAds::Behaviour b = ads->behaviour();
  b.ready[manager.interstitialPlacement()] = c.readyAtFirst;
  ads->setBehaviour(b);
  int shown = 0;
  // Counts starts rather than finishes, so an interstitial counts from the moment it is shown.
  struct Counter : AdsListener {
    int* shown;
    void OnAdReady(const std::string&) override {}
    void OnAdStarted(const std::string&) override { ++*shown; }
    void OnAdError(const std::string&) override {}
    void OnAdFinished(const std::string&, AdShowResult) override {}
  } counter;
  counter.shown = &shown;
  ads->addListener(counter);
  for (size_t i = 0; i < c.attempts.size(); i++) {
    // Advancing by the difference absorbs the game time already used by the controller's first
    // frame and by the step after each attempt.
    engine().advance(c.attempts[i] - Time::time());
    manager.ShowNormalAd();
    step();
    EXPECT_EQ(shown, c.shown[i]) << "after the attempt at " << c.attempts[i] << " s";
    if (i == 0 && !c.readyAtFirst) {
      EXPECT_TRUE(logged("Normal Ads not ready"));
      b.ready[manager.interstitialPlacement()] = true;
      ads->setBehaviour(b);
    }
  }
  if (c.readyAtFirst && c.shown.back() == 0) {
    EXPECT_TRUE(problems.empty()) << "too soon is silent";
  }
  // The counter is a local of this test while the ads service lives on, so it must be taken off
  // the list before the test returns.
  ads->removeListener(counter);
}

// The fixture sets the last ad time to 0, so an attempt at 30 s is too early and one at 60 s
// shows. After the show at 60 s, attempts at 100 and 109.9 s are 40 and 49.9 s later and show
// nothing, while 110.1 s is just past the fifty. In the last case the failed attempt at 60 s
// starts the window as well, so 100 s is still refused although the ad is ready by then.
INSTANTIATE_TEST_SUITE_P(
    Cases, Throttle,
    ::testing::Values(ThrottleCase{"at30NothingAndNoMessage", {30}, {0}},
                      ThrottleCase{"at60One", {60}, {1}},
                      ThrottleCase{"after60TheNextAt110", {60, 100, 109.9, 110.1}, {1, 1, 1, 2}},
                      ThrottleCase{"anAttemptNotReadyStillResetsTheWindow", {60, 100, 110.1}, {0, 0, 1}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The game clock reads about 30 s at the first attempt, because the minute at scale 0 adds nothing
// to it. The further 21 s bring it to about 51 s, just past the window.
TEST_F(AdsManagerTest, TimeAtTimeScaleZeroDoesNotCountTowardsTheWindow) {
  AdsManager& manager = startController();
  engine().advance(30);
  Time::setTimeScale(0);
  engine().advance(60);  // a minute of frames with the game clock standing still
  manager.ShowNormalAd();
  step();
  EXPECT_FALSE(ads->isShowing());
  Time::setTimeScale(1);
  engine().advance(21);
  manager.ShowNormalAd();
  EXPECT_TRUE(ads->isShowing());
}

// A rewarded video for reward code 2 (ten diamonds), ending with each result.
struct VideoCase {
  const char* name;
  LocalAds::Outcome outcome;
  // The wallet starts at 10, so a granted reward of ten gives 20.
  int diamonds;         // after the reward was due
  const char* warning;  // or empty
};

class RewardedVideo : public AdsTest, public ::testing::WithParamInterface<VideoCase> {};

TEST_P(RewardedVideo, OnlyAVideoWatchedToTheEndGrantsItsRewardAndThatOnce) {
  const VideoCase& c = GetParam();
  AdsManager& manager = startController();
  everyShowEnds(c.outcome, 2.0f);
  GLOBAL_VALUE::setChooseReward(2);
  manager.ShowRewardVideo();
  ASSERT_TRUE(ads->isShowing());
  engine().advance(2.0 + AdsManager::kRewardDelay - 0.1);
  EXPECT_EQ(GLOBAL_VALUE::Diamond(), 10) << "nothing before the delay";
  engine().advance(5);
  EXPECT_EQ(GLOBAL_VALUE::Diamond(), c.diamonds);
  if (*c.warning) {
    EXPECT_TRUE(logged(c.warning));
  } else {
    EXPECT_TRUE(problems.empty()) << problems.front();
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, RewardedVideo,
                         ::testing::Values(VideoCase{"finished", LocalAds::Outcome::finished, 20, ""},
                                           VideoCase{"skipped", LocalAds::Outcome::skipped, 10, ""},
                                           VideoCase{"failed", LocalAds::Outcome::failed, 10,
                                                     "The ad did not finish due to an error"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The fresh store holds no reward code and the controller falls back to code 1, whose coins go to
// the running battle. A fake campaign stands in for that battle and records them.
TEST_F(AdsManagerTest, WithNoStoredCodeAFinishedVideoGrantsTheCoinOffer) {
  AdsManager& manager = startController();
  auto& battle = createObject("Battle")->addComponent<testing::FakeCampaign>();
  everyShowEnds(LocalAds::Outcome::finished);
  manager.ShowRewardVideo();
  engine().advance(2);
  EXPECT_EQ(manager.chosenReward(), 1);
  EXPECT_EQ(battle.coinsAdded, GLOBAL_VALUE::goldReward);
}

// The test neither stores a code nor calls the controller: the wallet's button has to do both. The
// text is checked as well, because the shown count must follow a grant made elsewhere.
TEST_F(AdsManagerTest, TheWalletsVideoButtonGrantsItsDiamondsAndTheCountFollows) {
  startController();
  everyShowEnds(LocalAds::Outcome::finished);
  Object* display = createObject("Wallet");
  auto& wallet = display->addComponent<Ozo_Diamond>();
  wallet.txtDiamond = &createObject("txtDiamond", &display->transform())->addComponent<Text>();
  step();
  wallet.btn_AddDiamon_Reward();
  EXPECT_EQ(GLOBAL_VALUE::ChooseReward(), 2);
  engine().advance(2);
  EXPECT_EQ(GLOBAL_VALUE::Diamond(), 10 + GLOBAL_VALUE::diamondReward);
  EXPECT_EQ(wallet.txtDiamond->text, ": " + std::to_string(10 + GLOBAL_VALUE::diamondReward));
}

TEST_F(AdsManagerTest, TheVictoryOfferGrantsTheVictoryDiamonds) {
  AdsManager& manager = startController();
  everyShowEnds(LocalAds::Outcome::finished);
  // A value other than the usual 20 shows that the grant reads this variable: 10 + 13 = 23. It is
  // a global that no fixture resets, so the last line puts 20 back for the tests that follow.
  GLOBAL_VALUE::diamondReward_Victory = 13;
  GLOBAL_VALUE::setChooseReward(3);
  manager.ShowRewardVideo();
  engine().advance(2);
  EXPECT_EQ(GLOBAL_VALUE::Diamond(), 23);
  GLOBAL_VALUE::diamondReward_Victory = 20;
}

// Code 7 is kept as the chosen reward but pays nothing. The second half stores the valid code 2,
// so the wallet staying at 10 shows that the callbacks themselves were refused and not the code.
TEST_F(AdsManagerTest, BadRewardsAreRefusedWithOneWarningAndGrantNothing) {
  AdsManager& manager = startController();
  everyShowEnds(LocalAds::Outcome::finished);
  GLOBAL_VALUE::setChooseReward(7);
  manager.ShowRewardVideo();
  engine().advance(2);
  EXPECT_EQ(manager.chosenReward(), 7);
  EXPECT_EQ(GLOBAL_VALUE::Diamond(), 10);
  EXPECT_TRUE(logged("reward code 7 names no reward"));

  // A finished callback for a video nobody asked for, and one for another placement.
  problems.clear();
  GLOBAL_VALUE::setChooseReward(2);
  manager.OnAdFinished(manager.rewardPlacement(), AdShowResult::finished);
  manager.OnAdFinished("Rewarded_Other", AdShowResult::finished);
  engine().advance(2);
  EXPECT_EQ(GLOBAL_VALUE::Diamond(), 10);
  // The two stray callbacks log one warning between them.
  EXPECT_EQ(problems.size(), 1u);
}

// A refused request must leave the stored code as it was; the placement is made unready before the
// request for that reason.
TEST_F(AdsManagerTest, AVideoThatIsNotReadyIsAnErrorAndKeepsTheStoredCode) {
  AdsManager& manager = startController();
  LocalAds::Behaviour b;
  b.ready[manager.rewardPlacement()] = false;
  ads->setBehaviour(b);
  GLOBAL_VALUE::setChooseReward(5);
  manager.ShowRewardVideo();
  EXPECT_FALSE(ads->isShowing());
  EXPECT_TRUE(logged("Reward ad is not ready"));
  EXPECT_EQ(GLOBAL_VALUE::ChooseReward(), 5);
}

// The first try comes about 0.1 s after the request: nothing is visible at 0.05 s, and the banner
// is there at 0.15 s. Hiding works at once, without a frame in between.
TEST_F(AdsManagerTest, TheBannerAppearsAfterItsFirstTryAndHidingWithinThatTryPreventsIt) {
  AdsManager& manager = startController();
  manager.ShowBanner();
  engine().advance(0.05);
  EXPECT_FALSE(ads->isBannerVisible());
  engine().advance(0.1);
  EXPECT_TRUE(ads->isBannerVisible());

  manager.HideBanner();
  EXPECT_FALSE(ads->isBannerVisible());
  manager.ShowBanner();
  engine().advance(0.05);
  manager.HideBanner();
  // Long enough for the pending first try and several retries, so a wish that was not withdrawn
  // would show itself.
  engine().advance(3);
  EXPECT_FALSE(ads->isBannerVisible());
}

// The first try at about 0.1 s fails. The banner becomes ready at 0.5 s but stays hidden at 1.0 s,
// because readiness alone triggers nothing; the try at about 1.1 s shows it before the last check
// at 1.2 s.
TEST_F(AdsManagerTest, ABannerThatIsNotReadyIsTriedAgainEverySecondWhileWanted) {
  AdsManager& manager = startController();
  LocalAds::Behaviour b;
  b.ready[manager.bannerPlacement()] = false;
  ads->setBehaviour(b);
  manager.ShowBanner();
  engine().advance(0.5);
  b.ready[manager.bannerPlacement()] = true;
  ads->setBehaviour(b);
  engine().advance(0.5);
  EXPECT_FALSE(ads->isBannerVisible()) << "the next try is 1.0 s after the first";
  engine().advance(0.2);
  EXPECT_TRUE(ads->isBannerVisible());
}

// A battle started on its own (no menu before it) brings its own controller: the video button of
// the battle pays its coins, and the next scene keeps that controller and drops its copy.
TEST_F(AdsManagerTest, ABattleStartedWithoutTheMenuBringsAControllerThatPaysItsVideos) {
  // No startController() here: a controller made by the fixture would hide a scene that lacks its
  // own.
  Engine::running().loadSceneNow("m05_Rock");
  step();
  AdsManager* manager = AdsManager::instance.get();
  ASSERT_TRUE(manager) << "the battle brings its own controller";
  EXPECT_EQ(manager->transform().parent(), nullptr) << "it lives on alone, not inside the battle";
  CharacterPlacement& battle = *CharacterPlacement::instance;
  const int coins = battle.roster().coins();
  everyShowEnds(LocalAds::Outcome::finished);
  Engine::running().world().findObjectOfType<Ozo_MenuManager>()->btnVideoReward();
  // The show is set to end after 0 s, yet it still counts as showing here because no frame has run
  // since the button.
  ASSERT_TRUE(ads->isShowing()) << "the coin video is shown";
  Engine::running().advance(2);
  EXPECT_EQ(battle.roster().coins(), coins + GLOBAL_VALUE::goldReward);

  Engine::running().loadSceneNow("m01_Grass");
  step(2);
  EXPECT_EQ(AdsManager::instance.get(), manager);
  EXPECT_EQ(Engine::running().world().findObjectsOfType<AdsManager>().size(), 1u);
  EXPECT_EQ(ads->listenerCount(), 1);
}

// The banner must be visible before the load, or the last check would pass without the battle
// doing anything; 0.2 s is past the first try.
TEST_F(AdsManagerTest, ABattleHidesTheMenusBanner) {
  AdsManager& manager = startController();
  manager.ShowBanner();
  Engine::running().advance(0.2);
  ASSERT_TRUE(ads->isBannerVisible());
  Engine::running().loadSceneNow("m01_Grass");
  step();
  EXPECT_FALSE(ads->isBannerVisible());
}

}  // namespace
}  // namespace bs

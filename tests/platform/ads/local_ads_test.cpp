// The local ads stand-in: readiness, each show ending once (by the player's controls or by the
// scripted outcome), listeners that are never doubled, the banner strip, and the script's line.
#include "platform/ads/local_ads.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/app/automation.h"
#include "platform/core/world.h"
#include "platform/ui/button.h"
#include "platform/ui/rect_transform.h"
#include "support/engine_fixture.h"

namespace bs {
namespace {

// Writes down every callback as one line.
struct Recorder : AdsListener {
  std::vector<std::string> events;
  void OnAdReady(const std::string& p) override { events.push_back("ready " + p); }
  void OnAdStarted(const std::string& p) override { events.push_back("started " + p); }
  void OnAdError(const std::string& m) override { events.push_back("error " + m); }
  void OnAdFinished(const std::string& p, AdShowResult r) override {
    // Indexed by the numeric value of the result, so the names must stay in the order failed,
    // skipped, finished.
    const char* names[] = {"failed", "skipped", "finished"};
    events.push_back(std::string(names[int(r)]) + " " + p);
  }
  // Compares whole lines, placement name included, so an event for another placement is not
  // counted.
  int count(const std::string& line) const { return int(std::count(events.begin(), events.end(), line)); }
};

class LocalAdsTest : public testing::EngineTest {
 protected:
  // The ads subsystem is shared by the tests, so it is reset before it is initialised, and the
  // recorder joins last.
  void SetUp() override {
    EngineTest::SetUp();
    ads = engine().subsystem<LocalAds>();
    ASSERT_NE(ads, nullptr) << "the stand-in joins the loop at program start";
    ads->reset();
    ads->initialize("test", true);
    ads->addListener(recorder);
  }
  void TearDown() override {
    // Reset while the recorder still exists: the subsystem lives on, but the listener registered
    // with it is a member of this fixture.
    ads->reset();
    EngineTest::TearDown();
  }
  // Builds a fresh Behaviour, so readiness set earlier by a test is replaced along with the
  // outcome and the delay.
  void scripted(LocalAds::Outcome outcome, float after) {
    LocalAds::Behaviour b;
    b.outcome = outcome;
    b.after = after;
    ads->setBehaviour(b);
  }
  // Presses a control the way a player could: it must exist and be visible, otherwise the helper
  // fails and returns without pressing.
  void press(const char* path) {
    Object* screen = world().find("Ads Stand-in");
    ASSERT_NE(screen, nullptr);
    Transform* control = screen->transform().find(path);
    ASSERT_NE(control, nullptr) << path;
    ASSERT_TRUE(control->object().activeInHierarchy()) << path << " is not on screen";
    control->object().getComponent<Button>()->press();
  }
  // Answers false alike when the screen does not exist, when the path leads nowhere and when the
  // control is hidden.
  bool onScreen(const char* path) {
    Object* screen = world().find("Ads Stand-in");
    Transform* t = screen ? screen->transform().find(path) : nullptr;
    return t && t->object().activeInHierarchy();
  }

  LocalAds* ads = nullptr;
  Recorder recorder;
};

// SetUp() has already added the recorder, so this is the second time. A doubled listener would
// write each line twice.
TEST_F(LocalAdsTest, AListenerAddedTwiceHearsEachEventOnce) {
  ads->addListener(recorder);
  EXPECT_EQ(ads->listenerCount(), 1);
  scripted(LocalAds::Outcome::finished, 0);
  ads->show("Rewarded_Android");
  step(2);
  EXPECT_EQ(recorder.count("started Rewarded_Android"), 1);
  EXPECT_EQ(recorder.count("finished Rewarded_Android"), 1);
}

// One placement is switched off while the other stays at its default. The refused show must report
// an error and never a start.
TEST_F(LocalAdsTest, APlacementThatIsNotReadyIsRefusedWithAnError) {
  LocalAds::Behaviour b;
  b.ready["Rewarded_Android"] = false;
  ads->setBehaviour(b);
  EXPECT_FALSE(ads->isReady("Rewarded_Android"));
  EXPECT_TRUE(ads->isReady("Interstitial_Android"));
  ads->show("Rewarded_Android");
  step();
  EXPECT_FALSE(ads->isShowing());
  ASSERT_EQ(recorder.events.size(), 2u);  // the other placement's readiness, and the refusal
  EXPECT_EQ(recorder.count("error placement Rewarded_Android is not ready"), 1);
  EXPECT_EQ(recorder.count("ready Interstitial_Android"), 1);
}

TEST_F(LocalAdsTest, NothingIsReadyBeforeTheServiceIsInitialised) {
  // Undoes the initialisation done in SetUp(), which is what makes placements ready in the other
  // tests.
  ads->reset();
  EXPECT_FALSE(ads->isReady("Rewarded_Android"));
}

TEST_F(LocalAdsTest, ThePlayerSkipsAVideoAtOnceButClosesItOnlyAfterTheCountdown) {
  ads->show("Rewarded_Android");
  step();
  ASSERT_TRUE(onScreen("Panel"));
  EXPECT_TRUE(onScreen("Panel/Skip"));
  EXPECT_FALSE(onScreen("Panel/Close")) << "no close before the countdown is over";
  // Calls close() directly, because the hidden button could not be pressed. The show itself must
  // refuse to end before the countdown is over.
  ads->close();
  EXPECT_TRUE(ads->isShowing()) << "closing early is not finishing";

  // The test loop runs 60 steps to the second; the extra one carries the countdown past its end.
  // Skip then gives way to Close.
  step(int(LocalAds::kVideoSeconds * 60) + 1);
  EXPECT_FALSE(onScreen("Panel/Skip"));
  press("Panel/Close");
  EXPECT_EQ(recorder.count("finished Rewarded_Android"), 1);
  EXPECT_FALSE(onScreen("Panel"));

  // A second show checks the other way out: one frame after it starts, Skip already ends it, and
  // it is reported as skipped and not finished.
  ads->show("Interstitial_Android");
  step();
  press("Panel/Skip");
  EXPECT_EQ(recorder.count("skipped Interstitial_Android"), 1);
  EXPECT_FALSE(ads->isShowing());
}

TEST_F(LocalAdsTest, AScriptedShowEndsByItselfAfterItsDelayOnUnscaledTime) {
  struct Case {
    LocalAds::Outcome outcome;
    const char* line;
  };
  for (const Case& c : {Case{LocalAds::Outcome::finished, "finished Rewarded_Android"},
                        Case{LocalAds::Outcome::skipped, "skipped Rewarded_Android"},
                        Case{LocalAds::Outcome::failed, "failed Rewarded_Android"}}) {
    // Lines from the previous outcome are dropped, so each round counts only its own show.
    recorder.events.clear();
    scripted(c.outcome, 1.0f);
    Time::setTimeScale(0);  // an advertisement plays on whatever the game's time scale is
    ads->show("Rewarded_Android");
    // At 60 steps to the second, 50 steps are about 0.83 seconds, short of the one-second delay.
    // The 12 that follow bring it to about 1.03.
    step(50);
    EXPECT_EQ(recorder.count(c.line), 0) << c.line << " before its delay";
    step(12);
    EXPECT_EQ(recorder.count(c.line), 1) << c.line;
    EXPECT_FALSE(ads->isShowing());
    // The time scale is global and is set back before the next round and the next test.
    Time::setTimeScale(1);
  }
}

// Ten seconds of frames pass and the show is still open. A second show must then be turned away
// with an error and no start event, leaving the first one running.
TEST_F(LocalAdsTest, AShowThatNeverCallsBackStaysOpenAndRefusesASecondShow) {
  scripted(LocalAds::Outcome::never, 0);
  ads->show("Rewarded_Android");
  step(600);
  EXPECT_TRUE(ads->isShowing());
  ads->show("Interstitial_Android");
  EXPECT_EQ(recorder.count("error another advertisement is still showing"), 1);
  EXPECT_EQ(recorder.count("started Interstitial_Android"), 0);
}

TEST_F(LocalAdsTest, TheBannerIsAStripAtTheBottomCentreUntilHidden) {
  ads->setBannerPosition(BannerPosition::bottomCenter);
  ads->showBanner("Banner_Android");
  ASSERT_TRUE(onScreen("Banner"));
  const auto* rect = world().find("Ads Stand-in")->transform().find("Banner")->object().getComponent<RectTransform>();
  // An anchor of 0.5 across and 0 up is the middle of the bottom edge.
  EXPECT_EQ(rect->anchorMin, Vec2(0.5f, 0));
  ads->hideBanner();
  EXPECT_FALSE(onScreen("Banner"));
  EXPECT_FALSE(ads->isBannerVisible());
}

// The screen is searched for again after the load, so the banner must still be found in the world
// of the new scene.
TEST_F(LocalAdsTest, TheScreenSurvivesASceneLoad) {
  ads->showBanner("Banner_Android");
  engine().loadSceneNow("Test Scene");
  EXPECT_TRUE(onScreen("Banner"));
}

TEST_F(LocalAdsTest, TheScriptLineSetsReadinessAndOutcomes) {
  auto script = Automation::fromLines(
      {R"({"ads": {"ready": {"Rewarded_Android": false}, "result": "failed", "after": 0.5}})"}, "ads.jsonl");
  // Running the script applies the line to the same subsystem that the fixture holds, so the
  // result can be read straight from it.
  script->pump(engine());
  EXPECT_FALSE(ads->isReady("Rewarded_Android"));
  EXPECT_TRUE(ads->isReady("Interstitial_Android"));
  EXPECT_EQ(ads->behaviour().outcome, LocalAds::Outcome::failed);
  EXPECT_FLOAT_EQ(ads->behaviour().after, 0.5f);

  // This line gives only "ready". The outcome set by the first script must therefore remain, which
  // shows that settings are merged and not replaced as a whole.
  Automation::fromLines({R"({"ads": {"ready": true}})"}, "ads.jsonl")->pump(engine());
  EXPECT_TRUE(ads->isReady("Rewarded_Android")) << "true makes every placement ready again";
  EXPECT_EQ(ads->behaviour().outcome, LocalAds::Outcome::failed) << "a key left out keeps its setting";
}

// Needs no engine: the error has to come from fromLines() itself, before anything is pumped.
TEST(LocalAdsScript, ABadLineIsRefusedBeforeTheScriptRunsNamingTheLine) {
  struct Case {
    const char* line;
    const char* message;
  };
  for (const Case& c : {Case{R"({"ads": {"result": "maybe"}})", "\"result\" takes"},
                        Case{R"({"ads": {"speed": 2}})", "no setting \"speed\""},
                        Case{R"({"ads": {"after": -1}})", "\"after\" takes"},
                        Case{R"({"ads": {"ready": {"Banner_Android": 1}}})", "\"ready\" of Banner_Android"},
                        Case{R"({"ads": true})", "\"ads\" takes an object"}}) {
    try {
      Automation::fromLines({"{\"frames\": 1}", c.line}, "bad.jsonl");
      // A non-fatal failure, so the remaining bad lines are still tried after one that was wrongly
      // accepted.
      ADD_FAILURE() << c.line << " was accepted";
    } catch (const ScriptError& e) {
      EXPECT_NE(std::string(e.what()).find("line 2"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace bs

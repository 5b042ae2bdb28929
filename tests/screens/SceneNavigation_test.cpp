// The scene buttons: delayed loads that survive a paused screen, the reload that waits for the
// game to run, the return to the menu after its fade, the developer button that only a developer
// run shows, and the rate button's store address.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "data/GLOBAL_VALUE.h"
#include "platform/app/open_url.h"
#include "platform/core/scene_manager.h"
#include "platform/core/settings.h"
#include "platform/store/store.h"
#include "screens/BackToMenu.h"
#include "screens/GoToScene.h"
#include "screens/Rate_Control.h"
#include "screens/btnUnlockAll.h"
#include "support/engine_fixture.h"

namespace bs {
namespace {

// Level is the middle one of three scenes in the build list, at index 1, so a test can go forward
// to Last as well as back to Menu.
class SceneButtons : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // Closing the store keeps progress stored by one test from showing up in the next.
    engine().system<KeyValueStore>().close();
    writeContent("scenes/build.json", R"({"build": ["Menu", "Level", "Last"]})");
    // All three scenes hold the same Buttons object, so both components can be found whichever
    // scene a test ends up in.
    for (const char* name : {"Menu", "Level", "Last"})
      writeContent(std::string("scenes/") + name + ".json", std::string(R"({"scene": ")") + name + R"(", "objects": [
        {"name": "Buttons", "components": [{"type": "GoToScene"}, {"type": "BackToMenu"}]}]})");
    engine().loadSceneNow("Level");
    step();
  }
  // The developer flag and the spawner are static and would outlast the test. The spawner one test
  // sets also captures a local vector by reference, so it must not stay installed.
  void TearDown() override {
    Settings::setDeveloperRun(false);
    Application::setSpawner(nullptr);
    EngineTest::TearDown();
    engine().system<KeyValueStore>().close();
  }
  // Looks the instance up on each call, because a load replaces the component and a kept reference
  // would dangle.
  static GoToScene& loader() { return *GoToScene::instance; }
  static std::string scene() { return SceneManager::activeScene().name; }
  // Turns seconds into frames at 60 a second, rounded to the nearest: 0.25 gives 15 steps and 0.45
  // gives 27.
  void stepSeconds(float s) { step(int(s * 60 + 0.5f)); }
};

TEST_F(SceneButtons, ALoadFromAPausedScreenRunsTheGameAgainAndLoadsAfterItsDelay) {
  Time::setTimeScale(0);
  loader().loadTheScene("Menu");
  EXPECT_EQ(Time::timeScale(), 1);
  // Brackets the delay: after 15 frames the old scene is still there, and after 21 frames (0.35 s)
  // the new one must be.
  stepSeconds(0.25f);
  EXPECT_EQ(scene(), "Level");
  stepSeconds(0.1f);
  EXPECT_EQ(scene(), "Menu");
}

TEST_F(SceneButtons, AReloadWaitsWhileTheGameIsPaused) {
  Time::setTimeScale(0);
  // A reload leaves the scene's name as it was, so only a changed object address shows it. The old
  // pointer is compared and not followed, since its object may be gone.
  Object* before = world().find("Buttons");
  loader().OnClick_ResetScene(0.2f);
  // 60 frames are far more than the 0.2 s delay, so a wait that ran on unscaled time would reload
  // here.
  stepSeconds(1);
  EXPECT_EQ(world().find("Buttons"), before) << "no reload while paused";
  Time::setTimeScale(1);
  stepSeconds(0.25f);
  EXPECT_EQ(scene(), "Level");
  EXPECT_NE(world().find("Buttons"), before) << "reloaded";
}

TEST_F(SceneButtons, NextSceneStepsToTheNextBuildIndexAndBackToMenuFadesFirst) {
  loader().OnClick_NextScene();
  step();
  EXPECT_EQ(scene(), "Last");
  world().find("Buttons")->getComponent<BackToMenu>()->back();
  // The fade must hold the scene for 27 frames and be over by frame 33, so the menu loads between
  // 0.45 and 0.55 s.
  stepSeconds(0.45f);
  EXPECT_EQ(scene(), "Last");
  stepSeconds(0.1f);
  EXPECT_EQ(SceneManager::activeScene().buildIndex, BackToMenu::kMenuBuildIndex);
}

TEST_F(SceneButtons, TheDeveloperButtonShowsOnlyInADeveloperRun) {
  Object* normal = createObject("Developer");
  normal->addComponent<btnUnlockAll>();
  step();
  EXPECT_FALSE(normal->activeSelf());

  // The flag has to be set before the new button's first frame, which is when the button decides
  // whether to show.
  Settings::setDeveloperRun(true);
  Object* developer = createObject("Developer");
  auto& button = developer->addComponent<btnUnlockAll>();
  step();
  EXPECT_TRUE(developer->activeSelf());

  button.Unlock_All_Level();
  EXPECT_EQ(GLOBAL_VALUE::CurrentLevel(), btnUnlockAll::kUnlockedLevels);
  EXPECT_EQ(GLOBAL_VALUE::LevelReached(), btnUnlockAll::kUnlockedLevels);
  // Levels count from zero, so with N unlocked the last open one is N - 1 and N itself is still
  // locked.
  EXPECT_TRUE(GLOBAL_VALUE::isLevelUnlocked(btnUnlockAll::kUnlockedLevels - 1));
  EXPECT_FALSE(GLOBAL_VALUE::isLevelUnlocked(btnUnlockAll::kUnlockedLevels));
  EXPECT_EQ(GLOBAL_VALUE::Diamond(), btnUnlockAll::kDiamonds);
  // Both Developer objects were made by the test and are not in the scene's content, so a reload
  // leaves neither behind.
  stepSeconds(0.25f);
  EXPECT_EQ(world().find("Developer"), nullptr) << "the scene reloaded";

  // The earlier button went with the reload, so a new one is added to Buttons. Undoing the unlock
  // must empty the whole store, not just the level keys.
  world().find("Buttons")->addComponent<btnUnlockAll>().De_Unlock_All_Level();
  EXPECT_TRUE(engine().system<KeyValueStore>().entries().empty());
}

TEST_F(SceneButtons, TheRateButtonOpensTheStorePageAsOneArgumentWithoutAShell) {
  std::vector<std::vector<std::string>> started;
  // Records the command and reports success, so no browser starts on the machine running the test.
  Application::setSpawner([&](const std::vector<std::string>& argv) {
    started.push_back(argv);
    return true;
  });
  createObject("Rate")->addComponent<Rate_Control>().btnRate();
  ASSERT_EQ(started.size(), 1u);
  // The store's web page: a desktop has nothing that opens the store app's market:// address.
  EXPECT_EQ(started[0], (std::vector<std::string>{"xdg-open", "https://play.google.com/store/apps/details?id=" + Settings::applicationId()}));
}

// A variable of the environment set for one test and put back after it.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    // The old value is copied into a string because setenv may invalidate the pointer getenv
    // returned.
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  // A variable that did not exist before is removed again, since an empty one is not the same as
  // an unset one.
  ~ScopedEnv() {
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

struct RateCase {
  const char* name;
  const char* storePage;  // BATTLESIM_STORE_DETAILS_URL, "" for the default
  bool opener;            // an xdg-open on PATH
  bool shown;
};
// In the last two rows an opener exists, so only the kind of address can hide the button.
const RateCase kRateCases[] = {
    {"WebPageAndOpener", "", true, true},
    {"NoOpener", "", false, false},
    {"StoreAppAddress", "market://details?id=", true, false},
    {"NotAnAddress", "file:///tmp/", true, false},
};

class RateButton : public SceneButtons, public ::testing::WithParamInterface<RateCase> {};

TEST_P(RateButton, IsShownOnlyWhereSomethingOpensTheStorePage) {
  const RateCase& c = GetParam();
  const auto bin = scratchContent() / "bin";
  std::filesystem::create_directories(bin);
  if (c.opener) {
    const auto opener = bin / "xdg-open";
    std::ofstream(opener) << "#!/bin/sh\n";
    // A plain new file has no execute permission, and without it the script would not count as a
    // program on PATH.
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
  }
  // PATH holds nothing but the scratch folder, so an xdg-open installed on the machine cannot
  // decide the result.
  ScopedEnv path("PATH", bin.string());
  // Optional so that the variable is set only for rows that name a page, yet stays set until the
  // test ends.
  std::optional<ScopedEnv> page;
  if (*c.storePage) page.emplace("BATTLESIM_STORE_DETAILS_URL", c.storePage);
  Object* button = createObject("Rate the game");
  auto& rate = createObject("Rate")->addComponent<Rate_Control>();
  // The button is a separate object from the one with the component, and is assigned before the
  // first frame so that the component finds it then.
  rate.rateButton = button;
  step();
  EXPECT_EQ(button->activeSelf(), c.shown) << Rate_Control::storePage();
}

INSTANTIATE_TEST_SUITE_P(Desktops, RateButton, ::testing::ValuesIn(kRateCases), [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace bs

// Whole runs of the program, headless, through the input path: a player's road from the menu
// through a won level and back, the settings kept from one run to the next through the store file,
// and the free camera of a battle started without the menu.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include <nlohmann/json.hpp>

#include "platform/render/test_display.h"
#include "support/process.h"

namespace bs {
namespace {

using nlohmann::json;
using testing::readFile;
using testing::runBattlesim;
using testing::storedInt;
using testing::tempPath;
using testing::writeScript;


// Builds one script line: dumpLine("a.json", true) gives {"dump": "a.json", "objects": true}. The
// name is pasted in without escaping, so it must not hold quotes or backslashes.
std::string dumpLine(const std::string& file, bool objects = false) {
  return R"({"dump": ")" + file + (objects ? R"(", "objects": true})" : R"("})");
}

// The path has to match in full. The dump must have been written with objects set to true, because
// operator[] on a const json may not be asked for a key that is absent.
bool hasObject(const json& dump, const std::string& path) {
  for (const auto& o : dump["objects"])
    if (o["path"] == path) return true;
  return false;
}

// The result points into the dump and is valid as long as that json lives; null means that no
// object has the path.
const json* findObject(const json& dump, const std::string& path) {
  for (const auto& o : dump["objects"])
    if (o["path"] == path) return &o;
  return nullptr;
}

// One process plays the whole road and writes two dumps on the way: one on return to the level
// screen, one after paging right. The checks then read the dumps and the store file that the
// finished process left behind.
TEST(MenuPath, FromTheMenuThroughAWonLevelBackToTheMenuWithTheNextLevelOpen) {
  const std::string store = tempPath("menu-path.sqlite");
  const std::string back = tempPath("menu-path-back.json");
  const std::string second = tempPath("menu-path-second-page.json");
  std::vector<std::string> lines = {
      R"({"frames": 30})",
      R"({"click": "Canvas/Start Panel/Buttons/Campaign"})",
      R"({"frames": 10})",
      R"({"click": "Canvas/Levels/Pages/Page 1/0"})",
      R"({"frames": 60})",  // the fade, then the level loads
  };
  // Five clicks at separate ground points before the battle is started, with two frames run after
  // each click.
  for (const char* point : {"[17, 0, -3]", "[17, 0, 1]", "[19, 0, -1]", "[15, 0, 3]", "[21, 0, -5]"}) {
    lines.push_back(std::string(R"({"pointer": )") + point + R"(, "press": "click"})");
    lines.push_back(R"({"frames": 2})");
  }
  // The literals are wrapped in std::string because a braced list in a range-for needs a single
  // element type, and dumpLine returns std::string.
  for (const std::string& l : {std::string(R"({"click": "Canvas/Buttons/Start"})"), std::string(R"({"wait": 15})"),
                               std::string(R"({"click": "Canvas/Victory Panel/Box/Menu"})"), std::string(R"({"frames": 30})"),
                               std::string(R"({"click": "Canvas/Start Panel/Buttons/Campaign"})"), std::string(R"({"frames": 10})"),
                               dumpLine(back, true), std::string(R"({"click": "Canvas/Levels/Right"})"),
                               std::string(R"({"frames": 10})"), dumpLine(second, true)})
    lines.push_back(l);
  // The seed is fixed because the script depends on how the battle goes: its later click on the
  // Victory Panel needs a won battle within the wait of 15.
  const auto r = runBattlesim({"--headless", "--seed", "1", "--store", store, "--script", writeScript("menu-path.jsonl", lines)});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  // The menu, the ads controller and the battle keep their chatter for the log file.
  EXPECT_EQ(r.output.find("[info]"), std::string::npos) << "a plain run prints warnings and errors only:\n" << r.output;

  const json menu = json::parse(readFile(back));
  EXPECT_EQ(menu["scene"], "Menu");
  // Pages are named from one and levels by their zero-based index, so "Page 1/1" is level 2. It is
  // asserted first, because otherwise a page missing from the dump would make the level look
  // unlocked below.
  ASSERT_TRUE(hasObject(menu, "Canvas/Levels/Pages/Page 1/1")) << "the menu opens on the page of level 2";
  EXPECT_FALSE(hasObject(menu, "Canvas/Levels/Pages/Page 1/1/Lock")) << "level 2 is open";
  const json nextPage = json::parse(readFile(second));
  ASSERT_TRUE(hasObject(nextPage, "Canvas/Levels/Pages/Page 2/2"));
  EXPECT_TRUE(hasObject(nextPage, "Canvas/Levels/Pages/Page 2/2/Lock")) << "level 3 is still locked";

  // The keys are "level" and the game number, followed for an unlock by the level index: "level11"
  // is game 1, index 1. Index 2 has no entry at all, which is why the last check expects nullopt
  // and not 0.
  EXPECT_EQ(storedInt(store, "level1"), 1);   // the current level
  EXPECT_EQ(storedInt(store, "level11"), 1);  // level 2 (index 1) unlocked
  EXPECT_EQ(storedInt(store, "level12"), std::nullopt);
}

// The main camera's distance moved while "d" is held for a second in the battle of `scene`.
double cameraTravel(const json& before, const json& after) {
  const char* kCamera = "Battle/Mobile Camera/Main Camera";
  const json* a = findObject(before, kCamera);
  const json* b = findObject(after, kCamera);
  // A distance cannot be negative, so -1 makes both callers' checks fail when the camera is absent
  // from either dump.
  if (!a || !b) return -1;
  // Sums the squared differences of x, y and z; the root of the sum is the straight-line distance
  // between the two positions.
  double sum = 0;
  for (int i = 0; i < 3; i++) sum += std::pow((*b)["position"][i].get<double>() - (*a)["position"][i].get<double>(), 2);
  return std::sqrt(sum);
}

// The key is held for one second between the two dumps, so the distance between them can be
// compared directly with a speed per second. Both dumps list objects, as cameraTravel looks the
// camera up by path.
std::vector<std::string> holdD(const std::string& before, const std::string& after) {
  return {R"({"frames": 30})", dumpLine(before, true), R"({"key": "d", "seconds": 1})", R"({"frames": 1})", dumpLine(after, true)};
}

// Two processes share nothing but the store file. The first changes the settings, the second has
// to show them in the menu and use the camera speed in a battle.
TEST(MenuPath, SettingsChosenInOneRunAreAppliedAndShownInTheNext) {
  const std::string store = tempPath("menu-settings.sqlite");
  const std::string first = tempPath("menu-settings-first.json");
  // The calls pass dropdown positions, not the stored values: anti-aliasing 3 is stored as 8, and
  // the next run shows it as "8x multisampling". The camera panel has to be open before the click,
  // since the slider is reached by its place on the screen.
  const auto chose = runBattlesim({"--headless", "--store", store, "--script",
                                   writeScript("menu-settings-choose.jsonl",
                                          {R"({"frames": 5})", R"({"call": "Settings.AntiAliasing", "args": [3]})",
                                           R"({"call": "Settings.SetShadowCascades", "args": [2]})",
                                           R"({"call": "Settings.SetQuality", "args": [1]})", R"({"call": "Settings.Mute"})",
                                           R"({"call": "Settings.openSettingsMenu"})", R"({"call": "Settings.CameraPanelActive"})",
                                           // The middle of the move-speed slider.
                                           R"({"screen": [870, 469], "press": "click"})",
                                           R"({"frames": 2})", dumpLine(first)})});
  ASSERT_EQ(chose.exitCode, 0) << chose.output;
  EXPECT_EQ(storedInt(store, "AntiAliasing"), 8);
  EXPECT_EQ(storedInt(store, "QualityLevel"), 1);
  EXPECT_EQ(storedInt(store, "shadowCascades"), 2);
  const json chosen = json::parse(readFile(first));
  // The value is read back instead of assumed, because a click can land a little beside the
  // middle, (1 + 60) / 2 = 30.5. The second run is measured against this exact number.
  const float moveSpeed = chosen["store"]["camMoveSpeed"].get<float>();
  EXPECT_NEAR(moveSpeed, 30.5f, 0.5f) << "the middle of the 1..60 slider";

  const std::string shown = tempPath("menu-settings-shown.json");
  const std::string before = tempPath("menu-settings-before.json");
  const std::string after = tempPath("menu-settings-after.json");
  // The texts are dumped while the settings panel is open, and the panel is closed again before
  // the battle loads and the camera is measured.
  std::vector<std::string> lines = {R"({"frames": 5})", R"({"call": "Settings.openSettingsMenu"})", R"({"frames": 1})",
                                    dumpLine(shown), R"({"call": "Settings.closeSettingsMenu"})", R"({"load": "m01_Grass"})"};
  for (const auto& l : holdD(before, after)) lines.push_back(l);
  const auto next = runBattlesim({"--headless", "--store", store, "--script", writeScript("menu-settings-next.jsonl", lines)});
  ASSERT_EQ(next.exitCode, 0) << next.output;

  const json menu = json::parse(readFile(shown));
  const std::string graphics = "Canvas/Settings Menu/Box/Graphics/";
  EXPECT_EQ(menu["texts"][graphics + "Quality/Dropdown/Label"], "Low");
  EXPECT_EQ(menu["texts"][graphics + "Anti-aliasing/Dropdown/Label"], "8x multisampling");
  // The zero comes from Settings.Mute in the first run.
  EXPECT_EQ(menu["store"]["volume"], 0);
  EXPECT_EQ(menu["store"]["AntiAliasing"], 8) << "nothing is seeded again";
  EXPECT_NEAR(cameraTravel(json::parse(readFile(before)), json::parse(readFile(after))), moveSpeed, 1.0)
      << "the battle's free camera runs at the stored speed";
}

// With a new store and no menu visit, no camera speed has been chosen. The test therefore asks for
// clear movement, more than 5 in a second, and not for a certain speed; a missing camera gives -1
// and fails too.
TEST(MenuPath, ABattleStartedOnAFreshStoreHasAFreeCameraThatMoves) {
  const std::string store = tempPath("fresh-camera.sqlite");
  const std::string before = tempPath("fresh-camera-before.json");
  const std::string after = tempPath("fresh-camera-after.json");
  const auto r = runBattlesim({"--headless", "--scene", "m01_Grass", "--store", store, "--script",
                               writeScript("fresh-camera.jsonl", holdD(before, after))});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_GT(cameraTravel(json::parse(readFile(before)), json::parse(readFile(after))), 5);
}

// The first run leaves out --headless and so needs a display; without one the whole test is
// skipped, including the headless half. The two runs use separate stores, so neither sees what the
// other saved.
TEST(MenuPath, APlainStartInAWindowOpensTheMenuWithoutTheDeveloperButtons) {
  std::string why;
  if (!test::ensureTestDisplay(&why)) GTEST_SKIP() << "no display for windowed tests: " << why;
  const std::string plain = tempPath("menu-plain.json");
  const auto r = runBattlesim({"--store", tempPath("menu-plain.sqlite"), "--script",
                               writeScript("menu-plain.jsonl", {R"({"frames": 5})", dumpLine(plain)})});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  const json menu = json::parse(readFile(plain));
  EXPECT_EQ(menu["scene"], "Menu");
  EXPECT_FALSE(menu["texts"].contains("Canvas/Start Panel/Developer/Unlock All/Label"));

  const std::string developer = tempPath("menu-developer.json");
  // The same label path is looked up with --developer on. This proves that the path is right,
  // since a mistyped one would also be absent from the plain run.
  const auto d = runBattlesim({"--headless", "--developer", "--store", tempPath("menu-developer.sqlite"), "--script",
                               writeScript("menu-developer.jsonl", {R"({"frames": 5})", dumpLine(developer)})});
  ASSERT_EQ(d.exitCode, 0) << d.output;
  EXPECT_TRUE(json::parse(readFile(developer))["texts"].contains("Canvas/Start Panel/Developer/Unlock All/Label"));
}

// A single run covers both ways back: it starts on the end screen, returns to the menu, then loads
// a battle, pauses it and leaves from the pause panel.
TEST(MenuPath, TheEndScreenAndThePausedBattleLeadBackToTheMenu) {
  const std::string fromEnd = tempPath("menu-from-end.json");
  const std::string fromPause = tempPath("menu-from-pause.json");
  const auto r = runBattlesim({"--headless", "--scene", "End screen", "--store", tempPath("menu-buttons.sqlite"), "--script",
                               writeScript("menu-buttons.jsonl",
                                      {R"({"frames": 5})", R"({"click": "Canvas/Menu"})", R"({"frames": 5})", dumpLine(fromEnd),
                                       R"({"load": "m01_Grass"})", R"({"frames": 30})", R"({"click": "Canvas/Top Bar/Pause"})",
                                       R"({"frames": 40})", R"({"click": "Canvas/Fly Panels/Pause/Box/Menu"})", R"({"frames": 5})",
                                       dumpLine(fromPause)})});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(json::parse(readFile(fromEnd))["scene"], "Menu");
  const json paused = json::parse(readFile(fromPause));
  EXPECT_EQ(paused["scene"], "Menu");
  // Pausing sets the time scale to 0, and a menu loaded with that value would stand still, so
  // leaving the battle has to put it back to 1.
  EXPECT_EQ(paused["timeScale"], 1) << "the menu runs again after a paused battle";
  EXPECT_TRUE(paused["texts"].contains("Canvas/Start Panel/Buttons/Campaign/Label")) << "the start screen shows";
}

}  // namespace
}  // namespace bs

// One whole path the way a player takes it, headless: from the menu into game 2's tabbed battle,
// a video-locked unit unlocked by a watched video, placed on the field, and still unlocked when
// the next process opens the battle again.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "support/process.h"

namespace bs {
namespace {

using testing::readFile;
using testing::runBattlesim;
using testing::storedInt;
using testing::tempPath;

// The game's content with game 2 as the build's level set: every entry a link to the real one but
// the catalog, which is a changed copy.
std::string gameTwoContent() {
  namespace fs = std::filesystem;
  const fs::path source = BATTLESIM_SOURCE_DIR "/content";
  const fs::path dir = tempPath("game-two-content");
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (const auto& entry : fs::directory_iterator(source)) {
    if (entry.path().filename() != "Level data.json") fs::create_symlink(entry.path(), dir / entry.path().filename());
  }
  auto catalog = nlohmann::json::parse(readFile((source / "Level data.json").string()));
  catalog["chosenGame"] = "G_2";
  std::ofstream(dir / "Level data.json") << catalog.dump(1);
  return dir.string();
}


TEST(VideoUnlockPath, AUnitUnlockedByAWatchedVideoIsPlacedAndStaysUnlockedInTheNextRun) {
  const std::string content = gameTwoContent();
  const std::string store = tempPath("video-unlock.sqlite");
  const std::string placed = tempPath("video-unlock-placed.json");
  const std::string again = tempPath("video-unlock-again.json");
  std::filesystem::remove(store);
  // The boar is roster entry 5, in the animal tab (category 5), locked behind a video.
  const std::string first = testing::writeScript("video-unlock-1.jsonl", {R"({"ads": {"result": "finished", "after": 1.5}})",
                      R"({"frames": 5})",
                      R"({"load": "m05_Rock"})",
                      R"({"wait": 1})",
                      R"({"click": "Canvas/Left Panel/Roster/Tab 5"})",
                      R"({"frames": 3})",
                      R"({"click": "Canvas/Left Panel/Roster Units/5"})",
                      R"({"wait": 0.5})",
                      R"({"click": "Canvas/Fly Panels/Prompts/Ads/Box/Watch"})",
                      R"({"realtime": 3})",
                      R"({"click": "Canvas/Left Panel/Roster/Tab 5"})",
                      R"({"frames": 3})",
                      R"({"click": "Canvas/Left Panel/Roster Units/5"})",
                      R"({"wait": 0.6})",
                      R"({"pointer": [17, 0, -3], "press": "click"})",
                      R"({"frames": 3})",
                      "{\"dump\": \"" + placed + "\", \"objects\": true}"});
  auto r = runBattlesim({"--headless", "--seed", "1", "--scene", "Menu", "--content", content, "--script", first,
                         "--store", store});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(storedInt(store, "bought5"), 1);
  EXPECT_EQ(storedInt(store, "ChooseReward"), 5);
  const auto dump = nlohmann::json::parse(readFile(placed));
  EXPECT_EQ(dump["tags"]["Knight"], 1);
  bool boarPlaced = false;
  for (const auto& o : dump["objects"])
    if (o["tag"] == "Knight" && o["path"].get<std::string>().find("Boar") != std::string::npos) boarPlaced = true;
  EXPECT_TRUE(boarPlaced) << "the unit on the field is the unlocked boar";

  // The roster panel slides in over the first moments of the scene: click once it has settled.
  const std::string second = testing::writeScript("video-unlock-2.jsonl", {R"({"wait": 1})",
                       R"({"click": "Canvas/Left Panel/Roster/Tab 5"})",
                       R"({"frames": 3})",
                       "{\"dump\": \"" + again + "\", \"objects\": true}"});
  r = runBattlesim({"--headless", "--scene", "m05_Rock", "--content", content, "--script", second, "--store", store});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  const auto next = nlohmann::json::parse(readFile(again));
  bool button = false, lock = false;
  for (const auto& o : next["objects"]) {
    const std::string path = o["path"];
    if (path == "Canvas/Left Panel/Roster Units/5") button = true;
    if (path.rfind("Canvas/Left Panel/Roster Units/5/Lock", 0) == 0) lock = true;
  }
  EXPECT_TRUE(button);
  EXPECT_FALSE(lock) << "the next run shows the boar unlocked";
  std::filesystem::remove_all(content);
}

}  // namespace
}  // namespace bs

// A whole sandbox match, headless, through the input path: the menu's Sandbox button, both armies
// placed by pointer, the start button, the winning colour, and the way back to the menu.
#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "support/process.h"

namespace bs {
namespace {

using nlohmann::json;
using testing::readFile;
using testing::runBattlesim;
using testing::storedInt;
using testing::tempPath;

// Plays one match in a separate battlesim run and judges it by what the run leaves behind: exit
// code, three JSON dumps and the store file. A script with one JSON command a line clicks buttons
// by their path and the field by world point, with waits between. The dumps are taken after
// placing, after the battle and back in the menu, and are read once the run has ended.
std::string dumpLine(const std::string& file) { return R"({"dump": ")" + file + R"("})"; }

TEST(SandboxPath, FromTheMenusSandboxButtonThroughAMatchToItsWinnerAndBack) {
  const std::string store = tempPath("sandbox-path.sqlite");
  const std::string placed = tempPath("sandbox-path-placed.json");
  const std::string ended = tempPath("sandbox-path-ended.json");
  const std::string back = tempPath("sandbox-path-back.json");
  std::vector<std::string> lines = {R"({"frames": 30})", R"({"click": "Canvas/Start Panel/Buttons/Sandbox"})",
                                    R"({"wait": 1.5})"};
  // Four red clubbers on the right half, one blue on the left.
  for (const char* point : {"[25, 0, 3]", "[25, 0, -1]", "[27, 0, 1]", "[23, 0, 5]", "[-25, 0, 1]"}) {
    // The point is already a JSON array, so it is inserted without quotes.
    lines.push_back(std::string(R"({"pointer": )") + point + R"(, "press": "click"})");
    lines.push_back(R"({"frames": 2})");
  }
  for (const std::string& l : {dumpLine(placed), std::string(R"({"click": "Canvas/Buttons/Start"})"),
                               std::string(R"({"wait": 40})"), dumpLine(ended),
                               std::string(R"({"click": "Canvas/Match Panel/Box/Menu"})"), std::string(R"({"frames": 30})"),
                               dumpLine(back)})
    lines.push_back(l);
  const std::string scriptPath = testing::writeScript("sandbox-path.jsonl", lines);
  const auto r = runBattlesim({"--headless", "--seed", "1", "--store", store, "--script", scriptPath});
  // Stops here on a failed run, since the dumps parsed below may then not exist.
  ASSERT_EQ(r.exitCode, 0) << r.output;

  const json before = json::parse(readFile(placed));
  EXPECT_EQ(before["scene"], "Sandbox");
  EXPECT_EQ(before["tags"]["Knight"], 4);
  EXPECT_EQ(before["tags"]["Enemy"], 1);
  EXPECT_EQ(before["texts"]["Canvas/Top Bar/Coins/Amount"], "410");
  EXPECT_EQ(before["texts"]["Canvas/Top Bar/Budget/Amount"], "460");

  const json end = json::parse(readFile(ended));
  const bool red = end["texts"].contains("Canvas/Match Panel/Red Win");
  const bool blue = end["texts"].contains("Canvas/Match Panel/Blue Win");
  ASSERT_NE(red, blue) << "exactly one colour is shown: " << end["texts"].dump();
  // On a const json, operator[] needs a key that exists. The check above makes sure that the one
  // chosen here does.
  EXPECT_EQ(end["texts"][red ? "Canvas/Match Panel/Red Win" : "Canvas/Match Panel/Blue Win"], red ? "Red Win" : "Blue Win");
  EXPECT_TRUE(red) << "four clubbers beat one";
  // With the last blue unit gone the tag is expected to be missing altogether, not to be counted
  // as 0.
  EXPECT_FALSE(end["tags"].contains("Enemy"));

  EXPECT_EQ(json::parse(readFile(back))["scene"], "Menu");
  // nullopt means the key was never written; even an unchanged 460 in the store would fail.
  EXPECT_EQ(storedInt(store, "coins_SB"), std::nullopt) << "a match never changes the stored budget";
}

}  // namespace
}  // namespace bs

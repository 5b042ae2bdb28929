// One campaign level played the way a player plays it, headless: pointer placements on the field,
// the start button clicked, the battle to its end, the victory's next level opened, and the
// progress read back from the store file.
#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "support/process.h"

namespace bs {
namespace {

using testing::readFile;
using testing::runBattlesim;
using testing::storedInt;
using testing::tempPath;

TEST(CampaignLevel, APlacedArmyWinsLevelZeroAndTheNextLevelOpens) {
  const std::string store = tempPath("campaign-level.sqlite");
  const std::string placed = tempPath("campaign-placed.json");
  const std::string next = tempPath("campaign-next.json");
  const std::string script = tempPath("campaign-level.jsonl");
  std::ofstream out(script);
  out << "{\"frames\": 30}\n";
  for (const char* point : {"[17, 0, -3]", "[17, 0, 1]", "[19, 0, -1]", "[15, 0, 3]", "[21, 0, -5]"})
    out << "{\"pointer\": " << point << ", \"press\": \"click\"}\n{\"frames\": 2}\n";
  out << "{\"dump\": \"" << placed << "\"}\n"
      << "{\"click\": \"Canvas/Buttons/Start\"}\n"
      << "{\"wait\": 15}\n"
      << "{\"click\": \"Canvas/Victory Panel/Box/Next\"}\n"
      << "{\"frames\": 90}\n"
      << "{\"dump\": \"" << next << "\"}\n";
  out.close();

  const auto r = runBattlesim({"--headless", "--seed", "1", "--scene", "m01_Grass", "--script", script, "--store", store});
  ASSERT_EQ(r.exitCode, 0) << r.output;

  const auto before = nlohmann::json::parse(readFile(placed));
  EXPECT_EQ(before["tags"]["Knight"], 5);
  EXPECT_EQ(before["texts"]["Canvas/Top Bar/Coins/Amount"], "10");  // 60 coins, five clubbers at 10

  EXPECT_EQ(storedInt(store, "level1"), 1);      // the current level of game 1
  EXPECT_EQ(storedInt(store, "level_max1"), 1);  // the furthest level reached
  EXPECT_EQ(storedInt(store, "diamond"), 12);    // 10 to start with and the bonus of level 0

  const auto after = nlohmann::json::parse(readFile(next));
  EXPECT_EQ(after["texts"]["Canvas/Top Bar/Level Info"], "Level1 - Grass field");
  EXPECT_EQ(after["texts"]["Canvas/Top Bar/Coins/Amount"], "80");
}

}  // namespace
}  // namespace bs

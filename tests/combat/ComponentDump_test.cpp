// Every component an automation dump lists in the middle of a battle has a registered name:
// outside tools read the dump, and a "?" there tells them nothing.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/process.h"

namespace bs {
namespace {

using nlohmann::json;

std::string dumpLine(const std::string& file) { return R"({"dump": ")" + file + R"(", "objects": true})"; }

// The objects of the dump whose component list holds `name`.
std::vector<std::string> objectsWith(const json& dump, const std::string& name) {
  std::vector<std::string> found;
  for (const auto& o : dump["objects"])
    for (const auto& c : o["components"])
      if (c == name) found.push_back(o["path"]);
  return found;
}

struct DumpCase {
  const char* name;
  std::string scene;
  std::vector<std::string> beforeDump;  // script lines that bring the battle under way
};

const DumpCase kBattles[] = {
    {"skirmish", "Skirmish", {R"({"wait": 3})"}},
    {"campaign level",
     "m01_Grass",
     {R"({"frames": 10})", R"({"pointer": [17, 0, -3], "press": "click"})", R"({"frames": 2})",
      R"({"pointer": [17, 0, 1], "press": "click"})", R"({"frames": 2})", R"({"click": "Canvas/Buttons/Start"})",
      R"({"wait": 3})"}},
};

TEST(ComponentDump, EveryComponentInABattleHasItsName) {
  for (const DumpCase& c : kBattles) {
    SCOPED_TRACE(c.name);
    const std::string file = testing::tempPath(std::string("component-dump-") + c.scene + ".json");
    std::vector<std::string> lines = c.beforeDump;
    lines.push_back(dumpLine(file));
    const auto r = testing::runBattlesim({"--headless", "--seed", "3", "--store", testing::tempPath("component-dump.sqlite"),
                                          "--scene", c.scene, "--script",
                                          testing::writeScript("component-dump.jsonl", lines)});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const json dump = json::parse(testing::readFile(file));
    ASSERT_FALSE(objectsWith(dump, "Unit").empty()) << "the battle has units to list";
    const std::vector<std::string> unnamed = objectsWith(dump, "?");
    EXPECT_TRUE(unnamed.empty()) << unnamed.size() << " objects list an unnamed component, the first "
                                 << (unnamed.empty() ? "" : unnamed.front());
  }
}

}  // namespace
}  // namespace bs

// Layouts across processes: one run saves what was placed by pointer, the next loads it; a layout
// file and a seed replay the same battle; a bad file on the command line ends the start.
#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "support/process.h"

namespace bs {
namespace {

using nlohmann::json;
using testing::readFile;
using testing::runBattlesim;
using testing::tempPath;
using testing::writeScript;

std::string dumpLine(const std::string& file) { return R"({"dump": ")" + file + R"("})"; }
std::string pointerLine(const char* point) { return std::string(R"({"pointer": )") + point + R"(, "press": "click"})"; }

TEST(SandboxLayoutRuns, ALayoutSavedInOneRunIsPlacedAgainInTheNext) {
  const std::string store = tempPath("layout-runs.sqlite");
  const std::string first = tempPath("layout-first.json"), second = tempPath("layout-second.json");
  const std::string placed = tempPath("layout-placed.json"), loaded = tempPath("layout-loaded.json");
  std::vector<std::string> save = {R"({"frames": 40})"};
  for (const char* point : {"[25, 0, 3]", "[27, 0, -5]", "[-25, 0, 1]"}) save.insert(save.end(), {pointerLine(point), R"({"frames": 2})"});
  // The Save button keeps the field under the slot shown beside it, "Layout 1".
  save.insert(save.end(), {R"({"click": "Canvas/Buttons/Save Layout"})", R"({"frames": 2})",
                           R"({"layout": "save", "file": ")" + first + R"("})", dumpLine(placed)});
  auto r = runBattlesim({"--headless", "--scene", "Sandbox", "--store", store, "--script", writeScript("layout-save.jsonl", save)});
  ASSERT_EQ(r.exitCode, 0) << r.output;

  // Loaded by the Load button, then once more over the units that stand there.
  const std::vector<std::string> load = {R"({"frames": 40})", R"({"click": "Canvas/Buttons/Load Layout"})", R"({"frames": 30})",
                                         R"({"layout": "load", "name": "Layout 1"})", R"({"frames": 2})",
                                         R"({"layout": "save", "file": ")" + second + R"("})", dumpLine(loaded)};
  r = runBattlesim({"--headless", "--scene", "Sandbox", "--store", store, "--script", writeScript("layout-load.jsonl", load)});
  ASSERT_EQ(r.exitCode, 0) << r.output;

  const json units = json::parse(readFile(first))["units"];
  ASSERT_EQ(units.size(), 3u);
  EXPECT_EQ(units[2]["side"], "blue");
  EXPECT_EQ(readFile(second), readFile(first)) << "the same kinds, sides and points, in the same order";
  const json before = json::parse(readFile(placed)), after = json::parse(readFile(loaded));
  for (const char* side : {"Knight", "Enemy"}) EXPECT_EQ(after["tags"][side], before["tags"][side]) << side;
  EXPECT_EQ(after["texts"]["Canvas/Top Bar/Coins/Amount"], before["texts"]["Canvas/Top Bar/Coins/Amount"]);
}

// A red spearman and clubber against a blue clubber, near the middle: a fight of a few seconds.
constexpr const char* kBattle = R"({"layout": 1, "units": [
  {"kind": "03_Spearman", "side": "red", "at": [21, 1]}, {"kind": "01_Clubber", "side": "red", "at": [21, -3]},
  {"kind": "01_Clubber", "side": "blue", "at": [-21, 1]}]})";

struct Replay {
  std::string result;  // the match-over line
  std::string log;     // every log line, in order
};

Replay replay(const std::string& layout, const std::string& tag) {
  const std::string log = tempPath("replay-" + tag + ".jsonl");
  const std::vector<std::string> script = {R"({"frames": 10})", R"({"click": "Canvas/Buttons/Start"})",
                                           R"({"until": "log", "match": "Sandbox match over", "timeout": 120})"};
  const auto r = runBattlesim({"--headless", "--scene", "Sandbox", "--seed", "7", "--layout", layout, "--log", log, "--store",
                               tempPath("replay-" + tag + ".sqlite"), "--script", writeScript("replay.jsonl", script)});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  Replay out;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) {
    const json entry = json::parse(line);
    if (!entry.contains("msg")) continue;
    const std::string msg = entry["msg"];
    if (msg.find("Sandbox match over") != std::string::npos) out.result = msg;
    out.log += entry.dump() + "\n";
  }
  return out;
}

TEST(SandboxLayoutRuns, ALayoutFileAndASeedReplayTheSameBattle) {
  const std::string layout = tempPath("replay-layout.json");
  std::ofstream(layout) << kBattle;
  const Replay once = replay(layout, "once"), twice = replay(layout, "twice");
  ASSERT_NE(once.result, "") << once.log;
  EXPECT_EQ(twice.result, once.result) << "the same winner at the same game time";
  EXPECT_EQ(twice.log, once.log);
}

TEST(SandboxLayoutRuns, ABadLayoutFileEndsTheStartWithOneLineNamingIt) {
  const std::string layout = tempPath("bad-layout.json");
  std::ofstream(layout) << R"({"layout": 1, "units": [{"kind": "01_Clubber", "side": "purple", "at": [25, 3]}]})";
  const auto r = runBattlesim({"--headless", "--scene", "Sandbox", "--layout", layout, "--max-seconds", "1"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.output, "battlesim: bad layout: " + layout + ": units[0].side: expected \"red\" or \"blue\"\n");
}

}  // namespace
}  // namespace bs

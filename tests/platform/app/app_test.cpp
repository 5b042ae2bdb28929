// Whole runs of the battlesim program: scripts, stored progress, errors and exit statuses.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "support/process.h"

namespace bs {
namespace {

using testing::readFile;
using testing::runBattlesim;
using testing::storedInt;
using testing::tempPath;

// Returns the path to pass to --script. The stream is a temporary that closes at the end of its
// statement, so the text is fully written before a program is started on it.
std::string writeScript(const std::string& name, const std::string& text) {
  const std::string path = tempPath(name);
  std::ofstream(path) << text;
  return path;
}

// Gives each test a store file named after the test, so progress saved by one does not change the
// numbers another expects.
class Program : public ::testing::Test {
 protected:
  void SetUp() override {
    store_ = tempPath(std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".sqlite");
    // SQLite may leave its write-ahead log and shared-memory files beside the database, above all
    // after a killed run. They go too, so that no old log meets a new database. Removing a file
    // that does not exist is no error.
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(store_ + suffix);
  }
  std::string store_;
};

TEST_F(Program, AddingDiamondsShowsInTheDumpAndInTheStoreFile) {
  const std::string dump = tempPath("dump.json");
  const std::string script = writeScript("diamonds.jsonl",
                                         "{\"load\": \"Menu\"}\n"
                                         "{\"call\": \"Ozo_Diamond.Add_Diamond\", \"args\": [5]}\n"
                                         "{\"dump\": \"" + dump + "\"}\n");
  const auto r = runBattlesim({"--headless", "--script", script, "--store", store_});
  // Fatal, because the dump parsed next may not exist after a failed run.
  ASSERT_EQ(r.exitCode, 0) << r.output;
  const auto snapshot = nlohmann::json::parse(readFile(dump));
  EXPECT_EQ(snapshot["scene"], "Menu");
  EXPECT_EQ(snapshot["index"], 0);
  // The 15 is the 5 added by the script on top of the 10 a fresh store starts with, so this holds
  // only because SetUp removed any earlier store.
  EXPECT_EQ(snapshot["store"]["diamond"], 15);
  EXPECT_EQ(snapshot["texts"]["Canvas/Diamond/txtDiamond"], ": 15");
  // Read from the file itself after the program has ended, so it proves the value was saved and
  // not just held in memory.
  EXPECT_EQ(storedInt(store_, "diamond"), 15);
}

TEST_F(Program, DiamondsSurviveAKillRightAfterTheCall) {
  // The last action keeps the program busy long after the diamonds are added, so that the kill
  // meets a running process.
  const std::string script = writeScript("killed.jsonl",
                                         "{\"load\": \"Menu\"}\n"
                                         "{\"call\": \"Ozo_Diamond.Add_Diamond\", \"args\": [5]}\n"
                                         "{\"realtime\": 600}\n");
  const int pid = testing::startBattlesim({"--headless", "--script", script, "--store", store_}, tempPath("killed.txt"));
  std::optional<int> seen;
  // Polls until the value shows up, for 600 sleeps of 50 ms, about 30 seconds, at most. An empty
  // optional also differs from 15, so a store that cannot be read yet just means another try.
  for (int i = 0; i < 600 && seen != 15; i++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    seen = storedInt(store_, "diamond");
  }
  // SIGKILL cannot be caught, so no shutdown code gets a chance to save anything.
  kill(pid, SIGKILL);
  int status = 0;
  // Waits until the process is really gone before the final read, and collects its status.
  // WIFSIGNALED then shows that the signal ended it and that it had not already exited by itself.
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(storedInt(store_, "diamond"), 15);
}

TEST_F(Program, TheSameSeedAndScriptGiveTheSameLog) {
  // The wait between the two calls makes the random sequence continue across simulated frames, so
  // the comparison covers more than the first draws.
  const std::string script = writeScript("seeded.jsonl",
                                         "{\"call\": \"Diagnostics.logRandom\", \"args\": [5]}\n"
                                         "{\"wait\": 0.5}\n"
                                         "{\"call\": \"Diagnostics.logRandom\", \"args\": [3]}\n");
  auto runWithSeed = [&](const std::string& seed, const std::string& log) {
    const auto r = runBattlesim({"--headless", "--seed", seed, "--script", script, "--store", store_, "--log", log});
    // Not an ASSERT, because GoogleTest allows fatal checks only in functions that return void,
    // and this lambda returns the log.
    EXPECT_EQ(r.exitCode, 0) << r.output;
    return readFile(log);
  };
  const std::string a = runWithSeed("7", tempPath("a.jsonl"));
  const std::string b = runWithSeed("7", tempPath("b.jsonl"));
  const std::string c = runWithSeed("8", tempPath("c.jsonl"));
  // Without this check two logs lacking the random lines could compare equal and prove nothing.
  EXPECT_NE(a.find("random"), std::string::npos);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
}

struct BadRunCase {
  const char* label;
  std::vector<std::string> args;
  const char* scriptText;  // written to a file and passed with --script when set
  int exitCode;
  // Has to appear somewhere in the output; the rest of the text is free.
  const char* message;
};

// Takes WithParamInterface rather than TestWithParam, because Program already derives from Test
// and a second Test base would be ambiguous.
class BadRun : public Program, public ::testing::WithParamInterface<BadRunCase> {};

TEST_P(BadRun, EndsWithOneClearLineAndItsExitStatus) {
  std::vector<std::string> args = GetParam().args;
  // A null text means that the run gets no --script at all; a std::string cannot be built from a
  // null pointer, so the check must come first.
  if (GetParam().scriptText) args.insert(args.end(), {"--script", writeScript("bad.jsonl", GetParam().scriptText)});
  args.insert(args.end(), {"--store", store_});
  const auto r = runBattlesim(args);
  EXPECT_EQ(r.exitCode, GetParam().exitCode) << r.output;
  EXPECT_NE(r.output.find(GetParam().message), std::string::npos) << r.output;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadRun,
    ::testing::Values(
        BadRunCase{"unknown_option", {"--bogus"}, nullptr, 2, "--bogus"},
        BadRunCase{"bad_size", {"--headless", "--size", "big"}, nullptr, 2, "WxH"},
        BadRunCase{"unknown_scene", {"--headless", "--scene", "Atlantis"}, nullptr, 2, "no scene Atlantis"},
        BadRunCase{"not_json", {"--headless"}, "{\"wait\": 0}\n{wait\n", 1, "line 2: not a JSON object"},
        BadRunCase{"unknown_action", {"--headless"}, "{\"jump\": 3}\n", 1, "line 1: no known action"},
        BadRunCase{"bad_argument", {"--headless"}, "{\"wait\": \"long\"}\n", 1, "line 1: \"wait\" takes a number"},
        BadRunCase{"unknown_operation", {"--headless"}, "{\"call\": \"Ozo_Diamond.Fly\"}\n", 1, "line 1: no operation Fly"},
        BadRunCase{"wrong_arguments", {"--headless"}, "{\"call\": \"Ozo_Diamond.Add_Diamond\", \"args\": [\"x\"]}\n", 1, "line 1: Ozo_Diamond.Add_Diamond takes"},
        BadRunCase{"until_timeout", {"--headless"}, "{\"wait\": 0.1}\n{\"until\": \"log\", \"match\": \"never said\", \"timeout\": 0.5}\n", 1, "line 2: timed out"},
        BadRunCase{"click_nowhere", {"--headless"}, "{\"click\": \"Canvas/Start\"}\n", 1, "line 1: no active object Canvas/Start"},
        BadRunCase{"click_not_a_button", {"--headless"}, "{\"click\": \"Canvas/Diamond\"}\n", 1, "line 1: Canvas/Diamond is not a button"},
        BadRunCase{"unknown_key", {"--headless"}, "{\"key\": \"NoSuchKey\"}\n", 1, "line 1: \"key\" takes a key name"},
        BadRunCase{"bad_load", {"--headless"}, "{\"load\": \"Nowhere\"}\n", 1, "line 1: no scene"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(Program, BrokenContentStopsBeforeTheFirstFrameNamingFilePathAndExpectation) {
  const auto content = std::filesystem::path(tempPath("content"));
  // Clears what an earlier run left, because the copy below has no overwrite option and fails on
  // files that already exist.
  std::filesystem::remove_all(content);
  std::filesystem::copy(std::filesystem::path(BATTLESIM_SOURCE_DIR) / "content", content, std::filesystem::copy_options::recursive);
  // Replaces the copied scene with one whose only object is A, so the path A/Missing leads
  // nowhere. The expected message points at that field by its position in the JSON, counting from
  // 0.
  std::ofstream(content / "scenes" / "Menu.json") << R"({"scene": "Menu", "objects": [{"name": "A", "components": [{"type": "Ozo_Diamond", "txtDiamond": "A/Missing"}]}]})";
  for (const auto& args : std::vector<std::vector<std::string>>{{"--check-content"}, {"--headless"}}) {
    std::vector<std::string> full = args;
    full.insert(full.end(), {"--content", content.string(), "--store", store_});
    const auto r = runBattlesim(full);
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find("Menu.json: at /objects/0/components/0/txtDiamond: expected"), std::string::npos) << r.output;
  }
  EXPECT_FALSE(std::filesystem::exists(store_)) << "a run that stops on bad content touches no stored progress";
}

// A battle's per-unit chatter stays out of the terminal but is all in the JSON log, as debug lines.
TEST_F(Program, ABattlesChatterIsLoggedAtDebugAndKeptOffTheTerminal) {
  const std::string log = tempPath("chatter.jsonl");
  const std::string script = writeScript("skirmish.jsonl", "{\"load\": \"Skirmish\"}\n{\"wait\": 12}\n");
  const auto r = runBattlesim({"--headless", "--seed", "3", "--script", script, "--store", store_, "--log", log});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  const char* chatter[] = {"collider name = ", "battle start", "check collider"};
  // Collects the distinct levels of matching lines. Comparing the set with exactly {"debug"} fails
  // both when a line has another level and when no chatter was logged at all.
  std::set<std::string> levels;
  std::istringstream lines(readFile(log));
  for (std::string line; std::getline(lines, line);) {
    const auto entry = nlohmann::json::parse(line);
    // Must come before the lookup below, since reading a missing key from a const JSON object is
    // undefined behaviour.
    if (!entry.contains("msg")) continue;
    for (const char* text : chatter)
      if (entry["msg"].get<std::string>().starts_with(text)) levels.insert(entry["level"].get<std::string>());
  }
  EXPECT_EQ(levels, std::set<std::string>{"debug"}) << "every chatter line is in the file, at debug";
  for (const char* text : chatter) EXPECT_EQ(r.output.find(text), std::string::npos) << text << " reached the terminal";
}

TEST_F(Program, CheckContentPassesOnTheShippedContent) {
  const auto r = runBattlesim({"--check-content"});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("content ok"), std::string::npos);
}

}  // namespace
}  // namespace bs

// Whole runs given bad arguments or stopped before their script ends: each ends with one line
// saying why and a non-zero exit status, never a crash and never a silent success.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/process.h"

namespace bs {
namespace {

using testing::runBattlesim;
using testing::tempPath;

// The lines of a run's output that say anything.
std::vector<std::string> linesOf(const std::string& output) {
  // Lines of only spaces and tabs are dropped, so "\nbad size\n\n" counts as one line. A last line
  // without a line break still counts.
  std::vector<std::string> lines;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) {
    if (line.find_first_not_of(" \t") != std::string::npos) lines.push_back(line);
  }
  return lines;
}

struct BadArgumentCase {
  const char* label;
  std::vector<std::string> args;
  int exitCode;
  const char* message;
};

// Needs no fixture of its own, since the store path is built from the case's label.
class BadArgument : public ::testing::TestWithParam<BadArgumentCase> {};

TEST_P(BadArgument, EndsWithOneLineAndItsExitStatus) {
  std::vector<std::string> args = GetParam().args;
  // The label keeps the store files of the cases apart.
  args.insert(args.end(), {"--store", tempPath(std::string("bad-argument-") + GetParam().label + ".sqlite")});
  const auto r = runBattlesim(args);
  EXPECT_EQ(r.exitCode, GetParam().exitCode) << r.output;
  const auto lines = linesOf(r.output);
  // Fatal, because the checks below index the first line, which does not exist when the output is
  // empty.
  ASSERT_EQ(lines.size(), 1u) << r.output;
  EXPECT_NE(lines[0].find(GetParam().message), std::string::npos) << lines[0];
  EXPECT_LT(lines[0].size(), 400u) << "a bad value is quoted only in part";
}

// Longer than the 255 bytes that common file systems allow for one name, so looking it up can fail
// with an error rather than a plain "not found". The cases expect the usual message all the same.
const std::string kLongName(300, 'a');

// The seed limit is 2^64 - 1, the largest unsigned 64-bit value, so -1 lies just below the range
// and the 23-digit number far above it. Values with a valid start, such as 12abc and 640x480junk,
// must be refused whole and not cut to the part that parses. Bad option values end with 2, while a
// content folder or script that cannot be used ends with 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadArgument,
    ::testing::Values(
        BadArgumentCase{"negative_seed", {"--headless", "--seed", "-1"}, 2, "--seed: expected a whole number from 0 to 18446744073709551615, not \"-1\""},
        BadArgumentCase{"seed_beyond_64_bits", {"--headless", "--seed", "12345678901234567890123"}, 2, "--seed: expected a whole number"},
        BadArgumentCase{"seed_with_a_tail", {"--headless", "--seed", "12abc"}, 2, "--seed: expected a whole number"},
        BadArgumentCase{"max_seconds_nan", {"--headless", "--max-seconds", "NaN"}, 2, "takes a number of seconds of 0 or more, not \"NaN\""},
        BadArgumentCase{"max_seconds_infinite", {"--headless", "--max-seconds", "inf"}, 2, "takes a number of seconds of 0 or more"},
        BadArgumentCase{"max_seconds_negative", {"--headless", "--max-seconds", "-1"}, 2, "takes a number of seconds of 0 or more, not \"-1\""},
        BadArgumentCase{"size_too_large", {"--headless", "--size", "99999x5"}, 2, "--size: expected WxH with sides from 1 to 16384, for instance 1280x720, not \"99999x5\""},
        BadArgumentCase{"size_with_a_tail", {"--headless", "--size", "640x480junk"}, 2, "not \"640x480junk\""},
        BadArgumentCase{"scene_index_beyond_64_bits", {"--headless", "--scene", "99999999999999999999999"}, 2, "no scene 99999999999999999999999"},
        BadArgumentCase{"scene_that_is_the_build_list", {"--headless", "--scene", "build"}, 2, "no scene build"},
        BadArgumentCase{"scene_name_longer_than_a_file_name", {"--headless", "--scene", kLongName}, 2, "no scene aaaa"},
        BadArgumentCase{"content_folder_longer_than_a_file_name", {"--headless", "--content", kLongName}, 1, "bad content: aaaa"},
        BadArgumentCase{"script_that_is_a_folder", {"--headless", "--script", "/"}, 1, "script /: is a folder, not a file of JSON lines"}),
    [](const auto& info) { return std::string(info.param.label); });

struct UnfinishedRunCase {
  const char* label;
  std::vector<std::string> args;
  const char* script;
  int exitCode;
  const char* message;
};

// Unlike BadArgument, these runs have acceptable arguments, so their outcome is decided by the
// script or by the time limit.
class UnfinishedRun : public ::testing::TestWithParam<UnfinishedRunCase> {};

TEST_P(UnfinishedRun, IsNoSuccess) {
  const std::string script = tempPath(std::string("unfinished-") + GetParam().label + ".jsonl");
  // The temporary stream closes at the end of this statement, so the script is complete before the
  // program opens it.
  std::ofstream(script) << GetParam().script;
  std::vector<std::string> args = GetParam().args;
  // Adds what the cases have in common, so each one lists just its own options, such as
  // --max-seconds.
  args.insert(args.end(), {"--headless", "--script", script, "--store", tempPath(std::string("unfinished-") + GetParam().label + ".sqlite")});
  const auto r = runBattlesim(args);
  EXPECT_EQ(r.exitCode, GetParam().exitCode) << r.output;
  EXPECT_NE(r.output.find(GetParam().message), std::string::npos) << r.output;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnfinishedRun,
    ::testing::Values(
        UnfinishedRunCase{"cut_short_by_max_seconds", {"--max-seconds", "0.1"}, "{\"frames\": 1}\n{\"wait\": 100}\n", 1,
                          "line 2: not finished when --max-seconds 0.1 ran out"},
        // A drag this long would take 190 years of frames; the time limit still ends it at once.
        UnfinishedRunCase{"century_long_drag", {"--max-seconds", "0.2"}, "{\"touch\": \"drag\", \"from\": [0, 0], \"to\": [100, 100], \"seconds\": 1e10}\n", 1,
                          "line 1: not finished when --max-seconds 0.2 ran out"},
        UnfinishedRunCase{"quit_with_a_status_above_a_byte", {}, "{\"quit\": 256}\n", 1, "line 1: \"quit\" takes a whole number from 0 to 255"},
        UnfinishedRunCase{"load_of_the_build_list", {}, "{\"load\": \"build\"}\n", 1, "line 1: no scene \"build\""},
        UnfinishedRunCase{"quit_in_time", {"--max-seconds", "5"}, "{\"frames\": 2}\n{\"quit\": 3}\n{\"wait\": 100}\n", 3, ""}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(BadContentFolder, AnEmptyOneOrOneWithoutScenesFailsTheCheckItself) {
  const std::string folder = tempPath("empty-content");
  // The second half of this test writes into the folder, so it is emptied first; otherwise a
  // repeated run would not start from an empty one.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  // Runs the content check and an ordinary start on the folder as it is at the time of the call,
  // and expects the same single line from both. A failed ASSERT leaves only this lambda, so the
  // test itself goes on.
  auto expectOneLine = [&](const std::string& message) {
    for (const char* mode : {"--check-content", "--headless"}) {
      const auto r = runBattlesim({mode, "--content", folder, "--store", tempPath("empty-content.sqlite")});
      EXPECT_EQ(r.exitCode, 1) << r.output;
      const auto lines = linesOf(r.output);
      ASSERT_EQ(lines.size(), 1u) << r.output;
      EXPECT_NE(lines[0].find(message), std::string::npos) << lines[0];
    }
  };
  // With nothing in the folder, the first complaint is about the missing data file, before the
  // build list is mentioned.
  expectOneLine("bad content: " + folder + "/Level data.json: at /: expected an existing resource path");
  // Gets the next runs past that first complaint, so that they reach the missing list of scenes.
  // The two expectations therefore cannot change places.
  testing::writeMinimalCatalog(folder);
  expectOneLine("build.json: at /: expected a build list naming at least one scene");
}

}  // namespace
}  // namespace bs

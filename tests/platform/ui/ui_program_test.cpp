// Scripted input in whole headless runs: clicks reach bound operations through the event system.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "support/process.h"

namespace bs {
namespace {

using testing::readFile;
using testing::runBattlesim;
using testing::tempPath;

// A 1280 × 720 reference canvas with a panel holding a bound button and a drop-down, and a
// button hidden under a plain image.
constexpr const char* kPanelScene = R"({"scene": "Panel", "objects": [
  {"name": "Canvas", "components": [{"type": "Canvas", "referenceResolution": [1280, 720], "matchWidthOrHeight": 1}], "children": [
    {"name": "Panel", "components": [
      {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0], "anchoredPosition": [40, 40], "sizeDelta": [400, 300]},
      {"type": "Image", "color": [0.1, 0.1, 0.1, 0.8]}], "children": [
      {"name": "Roll", "components": [
        {"type": "RectTransform", "sizeDelta": [200, 60]},
        {"type": "Image", "color": "#3366cc"},
        {"type": "Button", "onClick": [{"call": "Diagnostics.logRandom", "args": [2]}]}], "children": [
        {"name": "Label", "components": [{"type": "Text", "text": "Roll", "alignment": "middleCenter"}]}]},
      {"name": "Quality", "components": [
        {"type": "RectTransform", "anchoredPosition": [0, -100], "sizeDelta": [200, 30]},
        {"type": "Image"},
        {"type": "Dropdown", "options": ["Low", "Medium", "High"], "captionText": "Canvas/Panel/Quality/Label"}], "children": [
        {"name": "Label", "components": [{"type": "Text", "raycastTarget": false}]}]}]},
    {"name": "Covered", "components": [
      {"type": "RectTransform", "anchoredPosition": [300, 200], "sizeDelta": [100, 50]}, {"type": "Image"}, {"type": "Button"}]},
    {"name": "Cover", "components": [
      {"type": "RectTransform", "anchoredPosition": [300, 200], "sizeDelta": [100, 50]}, {"type": "Image"}]}]}]})";

// Gives each test its own content folder and store path, then runs the whole program on a script.
// Tests see the result through the exit code, the output and the files the run writes, not through
// engine objects.
class ScriptedInput : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::string safe;
    // A parameterised test's name contains a slash before its label, which would split the path
    // into folders, so everything except letters and digits becomes an underscore. The cast
    // matters because isalnum is undefined for negative char values.
    for (char c : name) safe += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    content_ = tempPath("ui-content-" + safe);
    // Clears what an interrupted earlier run may have left, since TearDown would not have been
    // reached then.
    std::filesystem::remove_all(content_);
    std::filesystem::create_directories(content_ + "/scenes");
    // The unnamed stream closes at the end of the statement, so the file is complete on disk
    // before a run reads it. The same holds for the scene and the script.
    std::ofstream(content_ + "/scenes/build.json") << R"({"build": ["Panel"]})";
    std::ofstream(content_ + "/scenes/Panel.json") << kPanelScene;
    testing::writeMinimalCatalog(content_);
    store_ = tempPath("ui-store-" + safe + ".sqlite");
  }
  void TearDown() override { std::filesystem::remove_all(content_); }

  // Opening the script file truncates it, so a second run in the same test sees just its own
  // lines. The extra arguments go after the fixed ones.
  testing::ProcessResult run(const std::string& script, std::vector<std::string> extra = {}) {
    const std::string file = tempPath("ui-script.jsonl");
    std::ofstream(file) << script;
    std::vector<std::string> args = {"--headless", "--content", content_, "--store", store_, "--script", file};
    args.insert(args.end(), extra.begin(), extra.end());
    return runBattlesim(args);
  }
  // Set in SetUp and read by run(), so several runs within one test share the same content and
  // store.
  std::string content_, store_;
};

class ClickRuns : public ScriptedInput, public ::testing::WithParamInterface<std::vector<std::string>> {};

// The bound operation logs "random N N"; the JSON log shows whether and when it ran.
bool loggedRandom(const std::string& log) { return readFile(log).find("\"msg\":\"random ") != std::string::npos; }

// The click names the object by its path, so the program has to find the pixels itself. The same
// script must therefore work with mouse or touch and at sizes other than the canvas's 1280 × 720
// reference.
TEST_P(ClickRuns, AClickOnTheButtonRunsItsBoundOperation) {
  const std::string log = tempPath("ui-click-log.jsonl");
  std::vector<std::string> args = GetParam();
  args.insert(args.end(), {"--log", log});
  const auto r = run("{\"click\": \"Canvas/Panel/Roll\"}\n", args);
  // Stops here on a failed run, whose log would say nothing about the binding.
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_TRUE(loggedRandom(log)) << readFile(log);
}

INSTANTIATE_TEST_SUITE_P(Modes, ClickRuns,
                         ::testing::Values(std::vector<std::string>{}, std::vector<std::string>{"--touch"},
                                           std::vector<std::string>{"--size", "640x360"}, std::vector<std::string>{"--size", "1920x1080", "--touch"}),
                         [](const auto& info) {
                           std::string label = "mouse";
                           // Test names may hold only letters, digits and underscores and must be
                           // unique. A flag loses its two dashes, and a value such as 640x360
                           // becomes a number below 1000 from its hash, so the two size rows get
                           // different names as long as those numbers differ.
                           for (const auto& a : info.param) label += a[0] == '-' ? "_" + a.substr(2) : "_" + std::to_string(std::hash<std::string>{}(a) % 1000);
                           return label;
                         });

TEST_F(ScriptedInput, AScreenClickAtTheButtonsPixelsWorksToo) {
  // The button's centre: the panel's corner (40, 40) plus half its 400 × 300.
  const std::string log = tempPath("ui-screen-log.jsonl");
  // Screen points count from the bottom-left corner: 40 + 200 = 240 and 40 + 150 = 190. The button
  // is 60 high, so it covers y 160..220, and the second press at y 240 is 20 pixels above it but
  // still on the panel.
  auto r = run("{\"screen\": [240, 190], \"press\": \"click\"}\n{\"frames\": 1}\n", {"--log", log});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_TRUE(loggedRandom(log)) << readFile(log);
  // Pressing beside it does nothing.
  r = run("{\"screen\": [240, 240], \"press\": \"click\"}\n{\"frames\": 1}\n", {"--log", log});
  ASSERT_EQ(r.exitCode, 0) << r.output;
  // Both runs use the same log path, so this check also depends on a run starting its log afresh.
  // An appended log would still hold the first run's line.
  EXPECT_FALSE(loggedRandom(log)) << readFile(log);
}

TEST_F(ScriptedInput, AClickCanPickADropdownOption) {
  const std::string dump = tempPath("ui-dropdown-dump.json");
  // Options count from 0, so 2 is the third, "High". The dump path is pasted into the JSON as it
  // stands, so it must not contain quotes or backslashes.
  const auto r = run(R"({"click": "Canvas/Panel/Quality", "option": 2})"
                     "\n"
                     R"({"dump": ")" + dump + R"("})" + "\n");
  ASSERT_EQ(r.exitCode, 0) << r.output;
  // The scene gives this label no text of its own. The value gets there through the drop-down's
  // captionText, which names the label by path.
  EXPECT_EQ(nlohmann::json::parse(readFile(dump))["texts"]["Canvas/Panel/Quality/Label"], "High");
}

// The message is a part of the expected output, not the whole of it, so rows can stop where the
// wording no longer matters.
struct FailingCase {
  const char* label;
  const char* script;
  const char* message;
};

class FailingInput : public ScriptedInput, public ::testing::WithParamInterface<FailingCase> {};

TEST_P(FailingInput, EndsTheRunWithOneClearLine) {
  const auto r = run(GetParam().script);
  EXPECT_EQ(r.exitCode, 1) << r.output;
  EXPECT_NE(r.output.find(GetParam().message), std::string::npos) << r.output;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailingInput,
    ::testing::Values(FailingCase{"covered_button", "{\"click\": \"Canvas/Covered\"}\n", "line 1: a click at the centre of Canvas/Covered (940, 560) would land on Canvas/Cover"},
                      FailingCase{"no_such_option", "{\"click\": \"Canvas/Panel/Quality\", \"option\": 5}\n", "line 1: Canvas/Panel/Quality has no option 5 (it has 3)"},
                      FailingCase{"option_of_a_button", "{\"click\": \"Canvas/Panel/Roll\", \"option\": 0}\n", "line 1: Canvas/Panel/Roll is not a drop-down"},
                      FailingCase{"list_left_open", "{\"click\": \"Canvas/Panel/Quality\"}\n{\"click\": \"Canvas/Panel/Roll\"}\n",
                                  "line 2: the open list of Canvas/Panel/Quality takes every click"},
                      FailingCase{"bad_screen_point", "{\"wait\": 0}\n{\"screen\": [1]}\n", "line 2: \"screen\" takes [x, y]"},
                      FailingCase{"bad_press", "{\"screen\": [1, 2], \"press\": \"twice\"}\n", "line 1: \"press\" takes"},
                      FailingCase{"bad_touch", "{\"touch\": \"swipe\"}\n", "line 1: \"touch\" takes"},
                      FailingCase{"pointer_without_camera", "{\"pointer\": [0, 0, 5], \"press\": \"click\"}\n", "line 1: the world point [0,0,5] is not in front of a main camera"}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace bs

// The battlesim program in a window (the test's own Xvfb) and its screenshots, windowed and
// headless.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/app/window.h"
#include "platform/render/camera.h"
#include "platform/render/quality.h"
#include "platform/render/image.h"
#include "platform/render/test_display.h"
#include "support/process.h"

namespace bs {
namespace {

using testing::runBattlesim;
using testing::tempPath;

// A field seen from straight above with a tall post and a low southern sun: the post's shadow runs
// north (+z, up the picture).
constexpr const char* kFieldScene = R"({
  "scene": "Field",
  "objects": [
    {"name": "Main Camera", "tag": "MainCamera", "position": [0, 20, 0], "rotation": [90, 0, 0],
     "components": [{"type": "Camera", "fieldOfView": 60}]},
    {"name": "Sun", "rotation": [45, 0, 0], "components": [{"type": "Light", "shadowStrength": 1}]},
    {"name": "Ground", "scale": [3, 1, 3], "components": [{"type": "MeshRenderer", "mesh": "Plane", "color": [0.6, 0.6, 0.6, 1]}]},
    {"name": "Post", "position": [0, 1.5, 0], "scale": [1, 3, 1], "components": [{"type": "MeshRenderer", "color": [0.9, 0.1, 0.1, 1]}]}
  ]
})";

// Gives each test a content directory with the one-scene build above and a store path, both named
// after the test, and runs the real program on them as a separate process.
class WindowedProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    content_ = tempPath("content-" + name);
    // A run that was broken off never reached TearDown, so its leftovers are cleared here first.
    std::filesystem::remove_all(content_);
    std::filesystem::create_directories(content_ + "/scenes");
    // The unnamed stream closes at the end of the statement, so the file is complete on disk
    // before the program starts.
    std::ofstream(content_ + "/scenes/build.json") << R"({"build": ["Field"]})";
    std::ofstream(content_ + "/scenes/Field.json") << kFieldScene;
    testing::writeMinimalCatalog(content_);
    store_ = tempPath(name + ".sqlite");
  }
  void TearDown() override { std::filesystem::remove_all(content_); }

  // Each call writes the same file name, so a second script replaces the first: use one for each
  // run of the program.
  std::string script(const std::string& text) {
    const std::string path = tempPath("script.jsonl");
    std::ofstream(path) << text;
    return path;
  }
  std::vector<std::string> args(std::vector<std::string> extra) {
    // The size has to agree with the screenSize in `camera()`, or the brightness checks would look
    // at the wrong pixels.
    std::vector<std::string> a = {"--content", content_, "--store", store_, "--size", "320x240"};
    a.insert(a.end(), extra.begin(), extra.end());
    return a;
  }

  // The field's camera as the program sees it, for finding world points in the picture.
  static CameraView camera() {
    // Repeats the scene's Main Camera by hand, so a change to kFieldScene has to be made here too.
    // The field of view is not set, so CameraView's default must match the scene's 60 degrees.
    CameraView c;
    c.position = {0, 20, 0};
    c.rotation = eulerToQuat({90, 0, 0});
    c.screenSize = {320, 240};
    return c;
  }
  // The weights add up to 1, so the answer stays in the range of the colour channels. The point
  // must lie inside the picture, as nothing here checks the pixel's bounds.
  static float brightnessAt(const Bitmap& img, Vec3 world) {
    const Vec3 s = camera().worldToScreenPoint(world);
    // Screen points count y from the bottom and image rows count from the top: in a picture 240
    // high, y = 0 is row 239.
    const Color c = img.pixel(int(s.x), img.height - 1 - int(s.y));
    return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b;
  }

  std::string content_, store_;
};

TEST_F(WindowedProgram, AScriptScreenshotAndTheFinalScreenshotShowTheLitShadowedField) {
  std::string why;
  if (!test::ensureTestDisplay(&why)) GTEST_SKIP() << "no display for windowed tests: " << why;
  const std::string during = tempPath("during.png"), last = tempPath("last.png");
  // A picture left by an earlier run would otherwise pass for one made now.
  std::filesystem::remove(during);
  std::filesystem::remove(last);
  // The script takes its picture after 3 frames and then waits 0.2 s, so the run goes on past it
  // before the final picture is made.
  const auto r = runBattlesim(args({"--script", script("{\"frames\": 3}\n{\"screenshot\": \"" + during +
                                                       "\"}\n{\"wait\": 0.2}\n"),
                                    "--screenshot", last}));
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("window 320x240"), std::string::npos) << r.output;
  for (const std::string& file : {during, last}) {
    SCOPED_TRACE(file);
    const auto img = readImage(file);
    ASSERT_TRUE(img) << r.output;
    ASSERT_EQ(img->width, 320);
    ASSERT_EQ(img->height, 240);
    // The two points mirror each other across the post. It stands about 3 units high under a sun
    // at 45 degrees, so its shadow covers the ground to about z = 3.5 and takes in z = 3, while z
    // = -3 stays in the sun.
    const float sunlit = brightnessAt(*img, {0, 0, -3}), shadowed = brightnessAt(*img, {0, 0, 3});
    EXPECT_GT(sunlit, 0.3f);
    // Measured against the sunlit ground of the same picture, because a shadow still gets some
    // light and need not be black.
    EXPECT_LT(shadowed, 0.6f * sunlit);
  }
}

TEST_F(WindowedProgram, WithoutADisplayItSaysSoAndRunsHeadless) {
  const char* display = std::getenv("DISPLAY");
  // Copied before unsetenv, after which the pointer from getenv may no longer be valid.
  const std::string saved = display ? display : "";
  unsetenv("DISPLAY");
  const auto r = runBattlesim(args({"--max-seconds", "0.2"}));
  // The program has inherited its environment by now. The variable goes back at once because later
  // tests in this process need the display.
  if (!saved.empty()) setenv("DISPLAY", saved.c_str(), 1);
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("no window: no display"), std::string::npos) << r.output;
}

// `fromScript` chooses who asks for the picture, a script line or the command line, and `says` is
// text the output must then contain.
struct HeadlessShotCase {
  const char* name;
  bool fromScript;
  const char* says;
};

// WindowedProgram already is a ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class HeadlessScreenshot : public WindowedProgram, public ::testing::WithParamInterface<HeadlessShotCase> {};

TEST_P(HeadlessScreenshot, FailsWithAClearLineAndStatusOne) {
  const std::string file = tempPath("never.png");
  // Without this a leftover file would fail the check at the end, which wants no picture at all.
  std::filesystem::remove(file);
  const auto r = GetParam().fromScript
                     ? runBattlesim(args({"--headless", "--script", script("{\"frames\": 2}\n{\"screenshot\": \"" + file + "\"}\n")}))
                     : runBattlesim(args({"--headless", "--max-seconds", "0.1", "--screenshot", file}));
  EXPECT_EQ(r.exitCode, 1) << r.output;
  EXPECT_NE(r.output.find(GetParam().says), std::string::npos) << r.output;
  EXPECT_FALSE(std::filesystem::exists(file));
}

INSTANTIATE_TEST_SUITE_P(Ways, HeadlessScreenshot,
                         ::testing::Values(HeadlessShotCase{"CommandLine", false, "a headless run draws nothing"},
                                           HeadlessShotCase{"Script", true, "line 2: screenshot"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowedProgram, AScreenshotLineWithoutAFileNameIsAScriptError) {
  // The 3 is valid JSON, so the line parses and is refused for the type of its value.
  const auto r = runBattlesim(args({"--headless", "--script", script("{\"screenshot\": 3}\n")}));
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.output.find("line 1: \"screenshot\" takes a file name"), std::string::npos) << r.output;
}

// Every frame outlasts a microsecond, so each one logs its report line.
TEST_F(WindowedProgram, TheFrameReportSaysWhereTheFramesWentAgainstClearAndSwap) {
  std::string why;
  if (!test::ensureTestDisplay(&why)) GTEST_SKIP() << "no display for windowed tests: " << why;
  const auto r = runBattlesim(args({"--frame-report", "0.000001", "--script", script("{\"frames\": 3}\n")}));
  ASSERT_EQ(r.exitCode, 0) << r.output;
  // The program writes "1 frames" for a single frame too, so the text is matched in that form.
  for (const char* part : {"frame report: 1 frames", "clear and swap", "simulation", "shadows", "meshes drawn in"})
    EXPECT_NE(r.output.find(part), std::string::npos) << part << " not in: " << r.output;
}

struct BadReportCase {
  const char* name;
  const char* value;
};

class BadFrameReport : public WindowedProgram, public ::testing::WithParamInterface<BadReportCase> {};

TEST_P(BadFrameReport, IsRefusedWithOneClearLine) {
  const auto r = runBattlesim(args({"--headless", "--frame-report", GetParam().value, "--max-seconds", "0.1"}));
  EXPECT_EQ(r.exitCode, 1) << r.output;
  // The refused value must come back in quotes just as it was typed.
  EXPECT_NE(r.output.find(std::string("--frame-report: expected a number of seconds above 0, not \"") + GetParam().value + "\""),
            std::string::npos)
      << r.output;
}

// "5s" is here because a parser that stops at the first odd character would take it as 5. "nan"
// does parse as a number, but every ordering comparison with it is false, so a test for `value <=
// 0` alone would let it through.
INSTANTIATE_TEST_SUITE_P(Values, BadFrameReport,
                         ::testing::Values(BadReportCase{"Zero", "0"}, BadReportCase{"Negative", "-2"},
                                           BadReportCase{"Word", "often"}, BadReportCase{"Tail", "5s"},
                                           BadReportCase{"NotANumber", "nan"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Where the GL draws on the CPU the game starts at a level without multisampling.
TEST(SoftwareRenderer, IsToldByTheRendererString) {
  // The last entry names LLVM although it is a graphics card's driver, so finding "LLVM" in the
  // string is not enough to call a renderer software.
  const struct {
    const char* renderer;
    bool software;
  } cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"softpipe", true},
      {"Software Rasterizer (swrast)", true},
      {"Google SwiftShader", true},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"NVIDIA GeForce RTX 3060/PCIe/SSE2", false},
      {"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49)", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isSoftwareRenderer(c.renderer), c.software) << c.renderer;
  EXPECT_EQ(Quality::levels().at(Quality::kSoftwareRendererLevel).antiAliasing, 0);
}

}  // namespace
}  // namespace bs

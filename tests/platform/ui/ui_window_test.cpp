// The UI in a real window (the test's own Xvfb): a scripted click runs the bound operation and
// the screenshot shows the button over the lit, shadowed field.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/render/camera.h"
#include "platform/render/image.h"
#include "platform/render/test_display.h"
#include "support/process.h"

namespace bs {
namespace {

using testing::readFile;
using testing::runBattlesim;
using testing::tempPath;

// A field from straight above with a post and a low southern sun (its shadow runs up the
// picture), a magenta button in the bottom-left corner (x 10..90, y 10..50 from the bottom) and
// in the bottom-right corner (x 270..310) a sprite cut from the right half of a 4 × 2 picture whose
// left half is yellow and right half cyan.
constexpr const char* kScene = R"({"scene": "Field", "objects": [
  {"name": "Main Camera", "tag": "MainCamera", "position": [0, 20, 0], "rotation": [90, 0, 0], "components": [{"type": "Camera", "fieldOfView": 60}]},
  {"name": "Sun", "rotation": [45, 0, 0], "components": [{"type": "Light", "shadowStrength": 1}]},
  {"name": "Ground", "scale": [3, 1, 3], "components": [{"type": "MeshRenderer", "mesh": "Plane", "color": [0.6, 0.6, 0.6, 1]}]},
  {"name": "Post", "position": [0, 1.5, 0], "scale": [1, 3, 1], "components": [{"type": "MeshRenderer", "color": [0.9, 0.1, 0.1, 1]}]},
  {"name": "Canvas", "components": [{"type": "Canvas", "scaleMode": "constantPixelSize"}], "children": [
    {"name": "Go", "components": [
      {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0], "anchoredPosition": [10, 10], "sizeDelta": [80, 40]},
      {"type": "Image", "color": [1, 0, 1, 1]},
      {"type": "Button", "colors": {"highlightedColor": [1, 1, 1, 1]}, "onClick": [{"call": "Diagnostics.logRandom", "args": [1]}]}]},
    {"name": "Flag", "components": [
      {"type": "RectTransform", "anchorMin": [1, 0], "anchorMax": [1, 0], "pivot": [1, 0], "anchoredPosition": [-10, 10], "sizeDelta": [40, 40]},
      {"type": "Image", "sprite": {"picture": "flags", "rect": {"x": 2, "y": 0, "width": 2, "height": 2}}}]}]}]})";

TEST(UiWindow, AScriptedClickRunsTheBindingAndTheScreenshotShowsTheButtonOverTheField) {
  std::string why;
  if (!test::ensureTestDisplay(&why)) GTEST_SKIP() << "no display for windowed tests: " << why;
  const std::string content = tempPath("ui-window-content");
  std::filesystem::remove_all(content);
  std::filesystem::create_directories(content + "/scenes");
  std::ofstream(content + "/scenes/build.json") << R"({"build": ["Field"]})";
  std::ofstream(content + "/scenes/Field.json") << kScene;
  testing::writeMinimalCatalog(content);
  Bitmap flags(4, 2, Color{1, 1, 0, 1});
  for (int y = 0; y < 2; y++) {
    for (int x = 2; x < 4; x++) flags.setPixel(x, y, Color{0, 1, 1, 1});
  }
  ASSERT_TRUE(writePng(content + "/flags.png", flags));
  const std::string shot = tempPath("ui-window.png"), log = tempPath("ui-window-log.jsonl"), script = tempPath("ui-window.jsonl");
  std::filesystem::remove(shot);
  std::ofstream(script) << "{\"frames\": 2}\n{\"click\": \"Canvas/Go\"}\n{\"frames\": 2}\n{\"screenshot\": \"" + shot + "\"}\n";
  const auto r = runBattlesim({"--content", content, "--store", tempPath("ui-window.sqlite"), "--size", "320x240", "--script", script, "--log", log});
  std::filesystem::remove_all(content);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("window 320x240"), std::string::npos) << "ran in a window: " << r.output;
  EXPECT_NE(readFile(log).find("\"msg\":\"random "), std::string::npos) << readFile(log);

  const auto img = readImage(shot);
  ASSERT_TRUE(img);
  auto at = [&](int x, int yUp) { return img->pixel(x, img->height - 1 - yUp); };
  for (auto [x, y] : {std::pair{15, 15}, std::pair{50, 30}, std::pair{85, 45}}) {
    const Color c = at(x, y);
    EXPECT_GT(c.r, 0.9f) << x << "," << y;
    EXPECT_LT(c.g, 0.1f) << x << "," << y;
    EXPECT_GT(c.b, 0.9f) << x << "," << y;
  }
  EXPECT_LT(at(95, 30).b, 0.8f) << "just right of the button is the field";
  const Color flag = at(290, 30);
  EXPECT_LT(flag.r, 0.1f) << "the sprite shows the cyan half";
  EXPECT_GT(flag.g, 0.9f);
  EXPECT_GT(flag.b, 0.9f);
  // Sunlit ground south of the post, its shadow north of it.
  CameraView camera;
  camera.position = {0, 20, 0};
  camera.rotation = eulerToQuat({90, 0, 0});
  camera.screenSize = {320, 240};
  auto brightness = [&](Vec3 world) {
    const Vec3 s = camera.worldToScreenPoint(world);
    const Color c = at(int(s.x), int(s.y));
    return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b;
  };
  const float sunlit = brightness({0, 0, -3}), shadowed = brightness({0, 0, 3});
  EXPECT_GT(sunlit, 0.3f);
  EXPECT_LT(shadowed, 0.6f * sunlit);
}

}  // namespace
}  // namespace bs

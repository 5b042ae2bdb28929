#pragma once
// A small window and renderer for tests that look at real pixels (under the test's own Xvfb).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/app/window.h"
#include "platform/render/quality.h"
#include "platform/render/renderer.h"
#include "test_display.h"

namespace bs::test {

class RenderedScene : public ::testing::Test {
 protected:
  static constexpr int kWidth = 320, kHeight = 240;

  void SetUp() override {
    std::string why;
    if (!ensureTestDisplay(&why)) GTEST_SKIP() << "no display for windowed tests: " << why;
    WindowOptions options;
    options.title = "render test";
    options.width = kWidth;
    options.height = kHeight;
    options.resizable = false;
    options.vSyncCount = 0;
    window_ = Window::open(options, &why);
    ASSERT_TRUE(window_) << why;
    ASSERT_TRUE(renderer_.initGl(&why)) << why;
  }

  void TearDown() override {
    renderer_.releaseGl();
    window_.reset();
  }

  CameraView camera(Vec3 position, Vec3 eulerDegrees) const {
    CameraView c;
    c.position = position;
    c.rotation = eulerToQuat(eulerDegrees);
    c.screenSize = {float(window_->width()), float(window_->height())};
    c.clearColor = {0.5f, 0.7f, 0.9f, 1};
    return c;
  }

  // Draws one frame and returns what reached the window (and saves it when BATTLESIM_TEST_PNG_DIR
  // is set, to look at).
  Bitmap draw(const CameraView& cam, const DirectionalLight* sun, const std::function<void()>& submits,
             const std::string& name = "") {
    renderer_.beginFrame(cam, sun);
    submits();
    renderer_.endFrame();
    renderer_.present(window_->width(), window_->height());
    Bitmap img = window_->captureBackBuffer();
    if (const char* dir = std::getenv("BATTLESIM_TEST_PNG_DIR"); dir && !name.empty())
      writePng(std::string(dir) + "/" + name + ".png", img);
    window_->swap();
    return img;
  }

  // The pixel under a screen point (bottom-left origin, as the camera gives it).
  static Color at(const Bitmap& img, Vec3 screen) {
    const int x = std::clamp(int(screen.x), 0, img.width - 1);
    const int y = std::clamp(img.height - 1 - int(screen.y), 0, img.height - 1);
    return img.pixel(x, y);
  }
  static float brightness(Color c) { return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b; }

  MaterialHandle material(Color color, const std::string& shader = "Standard") {
    Material m;
    m.color = color;
    m.shader = shader;
    return renderer_.addMaterial(m);
  }

  Renderer renderer_;
  std::unique_ptr<Window> window_;
};

}  // namespace bs::test

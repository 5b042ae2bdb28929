// Whole frames through the engine in a real window (the test's own Xvfb): components collected by
// the render subsystem, drawn lit and shadowed, with the UI pass over them.
#include <gtest/gtest.h>

#include <imgui.h>

#include "platform/app/window.h"
#include "platform/core/application.h"
#include "platform/render/camera_component.h"
#include "platform/render/light_component.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/quality.h"
#include "platform/render/render_subsystem.h"
#include "platform/render/ui_frame.h"
#include "support/engine_fixture.h"
#include "test_display.h"

namespace bs {
namespace {

class EngineFrame : public testing::EngineTest {
 protected:
  static constexpr int kWidth = 320, kHeight = 240;

  void SetUp() override {
    EngineTest::SetUp();
    std::string why;
    if (!test::ensureTestDisplay(&why)) GTEST_SKIP() << "no display for windowed tests: " << why;
    WindowOptions options;
    options.width = kWidth;
    options.height = kHeight;
    options.resizable = false;
    options.vSyncCount = 0;
    window_ = Window::open(options, &why);
    ASSERT_TRUE(window_) << why;
    ASSERT_TRUE(renderer().initGl(&why)) << why;
    ASSERT_TRUE(UiFrame::initGl());
    Application::setScreenSize(window_->width(), window_->height());
  }
  void TearDown() override {
    UiFrame::setPass({});
    UiFrame::releaseGl();
    renderer().releaseGl();
    window_.reset();
    EngineTest::TearDown();
  }
  static Renderer& renderer() { return Engine::running().system<RenderSubsystem>().renderer(); }

  // A grey field seen from straight above, a tall red post at the origin and the sun low in the
  // south, so the post's shadow runs north (+z) across the field.
  Camera& buildField() {
    Object* cam = createObject("Main Camera");
    cam->setTag("MainCamera");
    cam->transform().setPosition({0, 20, 0});
    cam->transform().setEulerAngles({90, 0, 0});
    Camera& camera = cam->addComponent<Camera>();
    Object* sun = createObject("Sun");
    sun->transform().setEulerAngles({45, 0, 0});
    sun->addComponent<Light>().shadowStrength = 1;
    Object* ground = createObject("Ground");
    ground->transform().setLocalScale({3, 1, 3});
    auto& g = ground->addComponent<MeshRenderer>();
    g.mesh = "Plane";
    g.color = {0.6f, 0.6f, 0.6f, 1};
    Object* post = createObject("Post");
    post->transform().setPosition({0, 1.5f, 0});
    post->transform().setLocalScale({1, 3, 1});
    post->addComponent<MeshRenderer>().color = {0.9f, 0.1f, 0.1f, 1};
    return camera;
  }

  static Color at(const Bitmap& img, Vec3 screen) {
    return img.pixel(int(screen.x), img.height - 1 - int(screen.y));
  }
  static float brightness(Color c) { return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b; }

  std::unique_ptr<Window> window_;
};

TEST_F(EngineFrame, ComponentsAreDrawnLitAndShadowedAndTheUiPassDrawsOverThem) {
  Camera& camera = buildField();
  UiFrame::setPass([] {
    ImGui::GetForegroundDrawList()->AddRectFilled({10, 10}, {60, 40}, IM_COL32(255, 0, 255, 255));
  });
  step(2);
  const Bitmap frame = renderer().readFrame();
  ASSERT_EQ(frame.width, kWidth);
  if (const char* dir = std::getenv("BATTLESIM_TEST_PNG_DIR")) writePng(std::string(dir) + "/engine_frame.png", frame);

  const float sunlit = brightness(at(frame, camera.worldToScreenPoint({0, 0, -3})));
  const float shadowed = brightness(at(frame, camera.worldToScreenPoint({0, 0, 3})));
  EXPECT_GT(sunlit, 0.3f);
  EXPECT_LT(shadowed, 0.6f * sunlit);
  const Color post = at(frame, camera.worldToScreenPoint({0, 3, 0}));
  EXPECT_GT(post.r, 0.4f);
  EXPECT_LT(post.g, 0.2f);
  // ImGui's origin is the top-left corner, as the picture's rows are.
  const Color ui = frame.pixel(30, 25);
  EXPECT_GT(ui.r, 0.95f);
  EXPECT_LT(ui.g, 0.05f);
  EXPECT_GT(ui.b, 0.95f);
  EXPECT_EQ(renderer().stats().drawn, 2);
}

TEST_F(EngineFrame, ASceneWithoutACameraIsBlackBehindItsUi) {
  step();
  const Bitmap frame = renderer().readFrame();
  ASSERT_FALSE(frame.empty());
  const Color c = frame.pixel(kWidth / 2, kHeight / 2);
  EXPECT_LT(c.r + c.g + c.b, 0.02f);
}

}  // namespace
}  // namespace bs

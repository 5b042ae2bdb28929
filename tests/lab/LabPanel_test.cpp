// The Physics Lab's panel: its controls drive the lab, and a scripted click on its button works
// in a window (where the screenshot shows the button and the lit, shadowed field) and headless.
#include "lab/LabPanel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "lab/PhysicsLab.h"
#include "platform/core/application.h"
#include "platform/render/camera_component.h"
#include "platform/render/image.h"
#include "platform/render/light_component.h"
#include "platform/physics/physics.h"
#include "platform/ragdoll/ragdoll_controller.h"
#include "platform/render/test_display.h"
#include "platform/ui/ui.h"
#include "support/engine_fixture.h"
#include "support/process.h"

namespace bs {
namespace {

using testing::readFile;
using testing::runBattlesim;
using testing::tempPath;

// Every control is looked up below this prefix; find() cuts off the "Canvas/" part again.
constexpr const char* kPanel = "Canvas/Panel/";

// Runs the lab scene inside the test process. The tests work the controls through their components
// and then look at the lab, the camera or the labels, with no pointer involved.
class LabPanelScene : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    Application::setScreenSize(1280, 720);
    engine().loadSceneNow("Physics Lab");
    // The lab spawns its humanoids when it starts, which takes stepping after the load. The tests
    // below count 40 of them without stepping first.
    step(2);
  }
  // "Canvas/Panel/View" loses its first seven characters, and "Panel/View" is followed from the
  // canvas. The path must begin with "Canvas/", since the prefix is cut by length and not
  // compared. A path that leads nowhere below the canvas throws, so the failure names it.
  static Object& find(const std::string& path) {
    Transform* t = Engine::running().world().find("Canvas")->transform().find(path.substr(std::string("Canvas/").size()));
    if (!t) throw std::runtime_error("no " + path);
    return t->object();
  }
};

TEST_F(LabPanelScene, TheSliderSetsTheTimeScaleAndItsLabel) {
  // No engine step follows before the checks, so the slider must change both the time scale and
  // the label within setValue.
  find(std::string(kPanel) + "Time Scale").getComponent<Slider>()->setValue(0.5f);
  EXPECT_FLOAT_EQ(Time::timeScale(), 0.5f);
  EXPECT_EQ(find(std::string(kPanel) + "Time Label").getComponent<Text>()->text, "time x0.50");
  find(std::string(kPanel) + "Time Scale").getComponent<Slider>()->setValue(0);
  EXPECT_FLOAT_EQ(Time::timeScale(), 0.0f) << "the slider's low end pauses the lab";
}

TEST_F(LabPanelScene, EachViewOfTheDropdownPutsTheCameraOnItsPose) {
  auto* dropdown = find(std::string(kPanel) + "View").getComponent<Dropdown>();
  Object* views = world().find("Views");
  ASSERT_NE(views, nullptr);
  ASSERT_EQ(int(dropdown->options.size()), views->transform().childCount()) << "one option per view";
  // Going from last to first, with more than one view, means view 0 is reached from another view,
  // and its check does not rest on where the camera started.
  for (int i = int(dropdown->options.size()) - 1; i >= 0; --i) {
    SCOPED_TRACE(dropdown->options[size_t(i)]);
    dropdown->setValue(i);
    const Transform& pose = views->transform().child(i);
    const Transform& camera = Camera::main()->transform();
    EXPECT_LT(glm::length(camera.position() - pose.position()), 1e-4f);
    // A quaternion and its negative are the same rotation, so a dot product near -1 is as good as
    // one near 1. The limit of 0.9999 allows a difference of about 1.6 degrees.
    EXPECT_GT(std::abs(glm::dot(camera.rotation(), pose.rotation())), 0.9999f);
  }
}

TEST_F(LabPanelScene, TheCensusTextAndBarFollowTheLab) {
  auto* lab = world().findObjectOfType<PhysicsLab>();
  ASSERT_NE(lab, nullptr);
  ASSERT_EQ(lab->humanoidCount(), 40);
  auto* census = find(std::string(kPanel) + "Census").getComponent<Text>();
  auto* bar = find(std::string(kPanel) + "Standing/Fill").getComponent<Image>();
  EXPECT_EQ(census->text, "standing=40 fallen=0");
  EXPECT_FLOAT_EQ(bar->fillAmount, 1.0f);
  EXPECT_EQ(bar->type, ImageType::filled);
  // Knocked flat: every body limp for a while.
  for (auto* ragdoll : world().findObjectsOfType<RagdollController>()) ragdoll->setPinWeight(0);
  step(120);
  // How many fall is not fixed in advance. The test asks for at least one and then holds the panel
  // to the lab's own counts: with 30 standing, the bar must be at 30 / 40 = 0.75.
  const int standing = lab->standingCount(), fallen = lab->fallenCount();
  ASSERT_GT(fallen, 0);
  EXPECT_EQ(census->text, "standing=" + std::to_string(standing) + " fallen=" + std::to_string(fallen));
  EXPECT_NEAR(bar->fillAmount, float(standing) / 40.0f, 1e-6f);
}

TEST_F(LabPanelScene, TheShoveButtonPushesEveryChestAwayFromTheCrowdsMiddle) {
  std::vector<RagdollController*> ragdolls = world().findObjectsOfType<RagdollController>();
  ASSERT_EQ(ragdolls.size(), 40u);
  Vec3 middle(0);
  // The middle is taken once, before the shove, so both speed readings are measured against the
  // same point.
  for (auto* r : ragdolls) middle += r->muscles()[0].object->transform().position();
  middle /= float(ragdolls.size());
  // How fast each chest moves away from the middle, along the ground.
  const auto outward = [&] {
    std::vector<float> speeds;
    for (auto* r : ragdolls) {
      const Rigidbody* chest = r->muscles()[ragdoll::kChest].rigidbody.get();
      Vec3 away = chest->position() - middle;
      // Height is dropped before normalizing, so only the direction along the ground counts. A
      // chest at (3, 1, 4) from the middle gives (0.6, 0, 0.8), and a velocity of (1, 0, 0) then
      // counts as 0.6 m/s outward.
      away.y = 0;
      speeds.push_back(glm::dot(chest->velocity(), glm::normalize(away)));
    }
    return speeds;
  };
  const std::vector<float> before = outward();
  // press() works the button directly; the way through a click on the screen is covered by
  // ShoveClick.
  find(std::string(kPanel) + "Shove").getComponent<Button>()->press();
  // A single fixed step lets the push show in the velocities while walking and collisions have
  // little time to blur it.
  engine().runFixedStep();
  const std::vector<float> after = outward();
  int pushed = 0;
  // The gain is counted, not the speed, because the humanoids may already be moving: a chest going
  // from -1.0 to -0.3 gained 0.7 and adds 1. Both lists follow the order of ragdolls, so index i
  // is the same chest in each.
  for (size_t i = 0; i < after.size(); ++i) pushed += after[i] - before[i] > 0.5f;
  EXPECT_EQ(pushed, 40) << "every chest gains at least 0.5 m/s outward";
}

// Where the shipped scene's things are on a 1280 × 720 screen: the shove button, and two patches
// of open grass beside the red group's crates, one in their shadow and one in the sun.
struct ShowcaseLayout {
  Rect button;
  Vec3 shadowed, sunlit;  // screen points
};

// Works out in this process where things appear in the screenshot taken by the separate game
// process. That holds only while the size here equals the --size argument and the camera stands in
// its opening pose. The engine is reset before and after, so the scene neither meets earlier state
// nor stays loaded.
ShowcaseLayout layoutOfTheShippedScene() {
  Engine::running().reset();
  Application::setScreenSize(1280, 720);
  Engine::running().loadSceneNow("Physics Lab");
  ShowcaseLayout out;
  // No frame is stepped here, so the layout has to be run by hand before a screen rectangle is
  // asked for.
  UI::layout();
  Transform* button = Engine::running().world().find("Canvas")->transform().find("Panel/Shove");
  EXPECT_TRUE(button && UI::screenRectOf(button->object(), out.button));
  // The crate stack stands 1.2 m (and a smaller crate on top); its shadow falls along the sun's
  // horizontal heading.
  const Vec3 crates = Engine::running().world().find("Red Crates")->transform().position();
  const Vec3 light = Light::sun(Engine::running().world())->transform().forward();
  // With y removed and the length made 1, the factors below are distances on the ground. A light
  // direction of (0.6, -0.8, 0) gives the heading (1, 0, 0): 1.4 m along it lies in the shadow,
  // 2.5 m against it in the sun.
  const Vec3 heading = glm::normalize(Vec3(light.x, 0, light.z));
  out.shadowed = Camera::main()->worldToScreenPoint(crates + heading * 1.4f);
  out.sunlit = Camera::main()->worldToScreenPoint(crates - heading * 2.5f);
  Engine::running().reset();
  return out;
}

// Mean of a 5 × 5 patch around a screen point (bottom-left origin), so the grass's blades do not
// decide the test.
Color patchAt(const Bitmap& img, Vec2 screen) {
  Color sum{0, 0, 0, 0};
  for (int dy = -2; dy <= 2; ++dy)
    for (int dx = -2; dx <= 2; ++dx) {
      // Image rows count from the top and screen y from the bottom, so in an image 720 high, y =
      // 100 reads row 619.
      const Color c = img.pixel(int(screen.x) + dx, img.height - 1 - (int(screen.y) + dy));
      // Each of the 25 pixels adds a 25th of its value, which leaves the mean; alpha is set to 1
      // and not averaged.
      sum = {sum.r + c.r / 25, sum.g + c.g / 25, sum.b + c.b / 25, 1};
    }
  return sum;
}
float brightness(Color c) { return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b; }

// The parameter is true for a run in a window and false for one with --headless.
class ShoveClick : public ::testing::TestWithParam<bool> {};

TEST_P(ShoveClick, AScriptedClickOnTheShoveButtonPushesTheLab) {
  const bool windowed = GetParam();
  std::string why;
  if (windowed && !test::ensureTestDisplay(&why)) GTEST_SKIP() << "no display for windowed tests: " << why;
  const std::string tag = windowed ? "window" : "headless";
  const std::string log = tempPath("lab-panel-" + tag + ".jsonl"), shot = tempPath("lab-panel-" + tag + ".png");
  const std::string script = tempPath("lab-panel-" + tag + "-script.jsonl");
  // A picture left by an earlier run could otherwise pass for this run's screenshot.
  std::filesystem::remove(shot);
  {
    // The stream lives only in this block, so the script is flushed and closed before the game is
    // started to read it.
    std::ofstream s(script);
    s << R"({"frames": 5})" << "\n" << R"({"click": "Canvas/Panel/Shove"})" << "\n" << R"({"frames": 2})" << "\n";
    if (windowed) s << R"({"screenshot": ")" << shot << R"("})" << "\n";
  }
  std::vector<std::string> args = {"--scene", "Physics Lab", "--size", "1280x720", "--seed", "3", "--log", log,
                                   "--store", tempPath("lab-panel-" + tag + ".sqlite"), "--script", script};
  if (!windowed) args.push_back("--headless");
  const auto r = runBattlesim(args);
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(readFile(log).find("lab shove pushed=40"), std::string::npos) << "all 40 stand five frames in\n" << readFile(log);
  // The headless script asks for no screenshot, so the log line is all there is to check in that
  // mode.
  if (!windowed) return;

  EXPECT_NE(r.output.find("window 1280x720"), std::string::npos) << r.output;
  const auto img = readImage(shot);
  ASSERT_TRUE(img) << r.output;
  ASSERT_EQ(img->width, 1280);
  const ShowcaseLayout layout = layoutOfTheShippedScene();
  // Left of the label, inside the button: its orange, at most dimmed by the hover tint.
  const Color button = patchAt(*img, {layout.button.x + 14, layout.button.y + layout.button.height / 2});
  EXPECT_NEAR(button.r, 0.92f, 0.08f);
  EXPECT_NEAR(button.g, 0.48f, 0.08f);
  EXPECT_NEAR(button.b, 0.12f, 0.08f);
  const Color sunlit = patchAt(*img, Vec2(layout.sunlit)), shadowed = patchAt(*img, Vec2(layout.shadowed));
  EXPECT_GT(sunlit.g, sunlit.b + 0.1f) << "sunlit grass is green";
  EXPECT_GT(brightness(sunlit), 0.3f);
  EXPECT_LT(brightness(shadowed), 0.7f * brightness(sunlit)) << "the crates' shadow darkens the grass";
  EXPECT_GT(brightness(shadowed), 0.05f) << "ambient light reaches the shadow";
}

INSTANTIATE_TEST_SUITE_P(Modes, ShoveClick, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "InAWindow" : "Headless"); });

}  // namespace
}  // namespace bs

// Script input actions frame by frame: what the game reads while each one runs.
#include "platform/app/automation.h"
#include "platform/core/scene_manager.h"
#include "platform/render/camera_component.h"
#include "platform/ui/ui_fixture.h"

namespace bs {
namespace {

// Drives an Automation script against the engine of the UI fixture. Each test gives `run` a few
// script lines and reads the static Input state, either in the per-frame callback or after `run`
// has returned.
class ScriptInput : public testing::UiTest {
 protected:
  // Runs the script as the program does (pump, then a frame) and calls `eachFrame` after every
  // frame; answers the number of frames it took.
  int run(const std::vector<std::string>& lines, const std::function<void()>& eachFrame = [] {}) {
    // The name "test" is what script errors call this script.
    auto script = Automation::fromLines(lines, "test");
    int frames = 0;
    // The budget keeps a script that does not finish from hanging the test. Running out is not
    // reported as a failure: `run` then answers 1000, which the gesture of years counts on.
    for (; frames < 1000; frames++) {
      // The pump comes first so that the input it feeds is what the following frame reads. The
      // finished check sits between the two, so the pump that finds the script done costs no frame
      // and no callback.
      script->pump(engine());
      if (script->finished()) break;
      step();
      eachFrame();
    }
    return frames;
  }
};

TEST_F(ScriptInput, AKeyClickIsDownOneFrameAndUpTheNext) {
  std::vector<std::string> seen;
  run({R"({"key": "Space"})"}, [&] {
    // Each frame adds one string, even an empty one, so comparing the whole list also proves that
    // the script ends right after the frame with the release.
    seen.push_back(std::string(Input::getKeyDown("Space") ? "down" : "") + (Input::getKey("Space") ? " held" : "") +
                   (Input::getKeyUp("Space") ? "up" : ""));
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"down held", "up"}));
}

TEST_F(ScriptInput, AHeldKeyLastsItsSecondsOfGameTime) {
  int held = 0;
  // At 60 frames a second 0.5 s is 30 frames, give or take one for rounding. The two extra frames
  // run after the hold, so the key can be seen up again.
  run({R"({"key": "w", "seconds": 0.5})", R"({"frames": 2})"}, [&] { held += Input::getKey("w") ? 1 : 0; });
  EXPECT_NEAR(held, 30, 1) << "0.5 s of 1/60 s frames";
  EXPECT_FALSE(Input::getKey("w"));
}

TEST_F(ScriptInput, APinchMovesTwoFingersFromOneDistanceToTheOther) {
  std::vector<float> distances;
  run({R"({"touch": "pinch", "center": [640, 360], "from": 100, "to": 300, "seconds": 0.1})"}, [&] {
    // Frames without exactly two fingers are left out, so every entry is a real distance. 0.1 s is
    // about 6 frames, well over the 3 asked for below.
    if (Input::touchCount() == 2) distances.push_back(glm::distance(Input::getTouch(0).position, Input::getTouch(1).position));
  });
  ASSERT_GE(distances.size(), 3u);
  EXPECT_FLOAT_EQ(distances.front(), 100);
  EXPECT_FLOAT_EQ(distances.back(), 300);
  for (size_t i = 1; i < distances.size(); i++) EXPECT_GE(distances[i], distances[i - 1]);
  // No frame runs after the callback's last one, so Input still shows the frame in which the
  // fingers lifted.
  ASSERT_EQ(Input::touchCount(), 2);
  EXPECT_EQ(Input::getTouch(0).phase, TouchPhase::ended) << "both fingers lift in the last frame";
  EXPECT_EQ(Input::getTouch(1).phase, TouchPhase::ended);
}

TEST_F(ScriptInput, ADragEndsWhereItWasSentAndTapsReachButtons) {
  Object* b = button(canvas(), "B", Vec2(400, 300), Vec2(100, 100));
  int clicks = 0;
  b->getComponent<Button>()->onClick.addListener([&] { clicks++; });
  std::vector<TouchPhase> phases;
  Vec2 last{0};
  run({R"({"touch": "drag", "from": [10, 10], "to": [110, 60], "seconds": 0.05})", R"({"touch": "tap", "at": [450, 350]})"}, [&] {
    // Neither line names a finger, and both gestures are seen as finger 0. The list therefore runs
    // from the drag's first phase to the tap's last one, and `last` ends as the tap's position.
    if (Input::touchCount() > 0 && Input::getTouch(0).fingerId == 0) {
      phases.push_back(Input::getTouch(0).phase);
      last = Input::getTouch(0).position;
    }
  });
  ASSERT_GE(phases.size(), 4u);
  EXPECT_EQ(phases.front(), TouchPhase::began);
  EXPECT_EQ(phases[1], TouchPhase::moved);
  EXPECT_EQ(phases.back(), TouchPhase::ended);
  EXPECT_EQ(last, Vec2(450, 350)) << "the tap's finger";
  EXPECT_EQ(clicks, 1);
}

TEST_F(ScriptInput, AClickThatLoadsASceneAtOnceStillArrived) {
  writeContent("scenes/build.json", R"({"build": ["Next"]})");
  writeContent("scenes/Next.json", R"({"scene": "Next", "objects": []})");
  Object* menu = button(canvas(), "Menu", Vec2(400, 300), Vec2(100, 100));
  // The load runs inside the click's own callback, so the scene with the button can be replaced
  // before the script action that clicked it is over.
  menu->getComponent<Button>()->onClick.addListener([] { SceneManager::loadScene("Next"); });
  EXPECT_NO_THROW(run({R"({"click": "Canvas/Menu"})"}));
  EXPECT_EQ(SceneManager::activeScene().name, "Next");
}

TEST_F(ScriptInput, AGestureOfYearsRunsAcrossFramesUntilTheRunStopsIt) {
  int down = 0;
  // 1e10 s at 60 frames a second is 6e11 frames, more than a 32-bit int can count.
  const int frames = run({R"({"touch": "drag", "from": [0, 0], "to": [100, 0], "seconds": 1e10})"}, [&] {
    down += Input::touchCount() == 1 && Input::getTouch(0).phase != TouchPhase::ended ? 1 : 0;
  });
  EXPECT_EQ(frames, 1000) << "still going when the test's frame budget ran out";
  EXPECT_EQ(down, 1000) << "one step a frame, the finger still down";
}

TEST_F(ScriptInput, APointerAtAWorldPointGoesWhereTheMainCameraShowsIt) {
  Object* eye = createObject("Main Camera");
  eye->setTag("MainCamera");
  eye->transform().setPosition(Vec3(0, 10, 0));
  // Pitched 90 degrees, the camera looks straight down from a height of 10. The origin lies on its
  // axis and so lands in the middle of the picture, at (640, 360).
  eye->transform().setEulerAngles(Vec3(90, 0, 0));
  eye->addComponent<Camera>();
  run({R"({"pointer": [0, 0, 0]})"});
  EXPECT_NEAR(Input::mousePosition().x, 640, 0.01);
  EXPECT_NEAR(Input::mousePosition().y, 360, 0.01);
  try {
    // 20 is 10 above the camera, which looks down, so the point lies behind it.
    run({R"({"pointer": [0, 20, 0]})"});
    FAIL() << "a point behind the camera cannot be pointed at";
  } catch (const ScriptError& e) {
    EXPECT_NE(std::string(e.what()).find("not in front of a main camera"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace bs

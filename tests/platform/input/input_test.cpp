// What a frame sees of the input: held, pressed this frame, released this frame; axes; touches.
#include "platform/input/input.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include "platform/core/application.h"
#include "support/engine_fixture.h"

namespace bs {
namespace {

class InputTest : public testing::EngineTest {};

// The three answers for one button or key, kept together so that a single comparison checks them
// all.
struct Seen {
  bool held, down, up;
  bool operator==(const Seen&) const = default;
};
// Lets GoogleTest print the three flags when a comparison fails.
std::ostream& operator<<(std::ostream& out, const Seen& s) { return out << "{held " << s.held << ", down " << s.down << ", up " << s.up << "}"; }

Seen mouse0() { return {Input::getMouseButton(0), Input::getMouseButtonDown(0), Input::getMouseButtonUp(0)}; }
// Each question spells the name differently, so the test also shows that case does not matter.
Seen keySpace() { return {Input::getKey("Space"), Input::getKeyDown("space"), Input::getKeyUp("SPACE")}; }

// Plain function pointers, so one test body serves mouse and keyboard; lambdas convert to them as
// long as they capture nothing.
struct EdgeCase {
  const char* label;
  Seen (*read)();
  void (*set)(bool down);
};

class PressedThisFrame : public InputTest, public ::testing::WithParamInterface<EdgeCase> {};

// Each set() only leaves something for the next frame, and the step() after it makes the change
// visible. The checks follow one press through its frames: down for one frame, held until the
// release, up for one frame, then nothing.
TEST_P(PressedThisFrame, LastsOneFrameAndHeldLastsUntilRelease) {
  const EdgeCase& c = GetParam();
  c.set(true);
  EXPECT_EQ(c.read(), (Seen{false, false, false})) << "nothing changes before the frame's input phase";
  step();
  EXPECT_EQ(c.read(), (Seen{true, true, false}));
  step();
  EXPECT_EQ(c.read(), (Seen{true, false, false}));
  c.set(true);  // pressing what is held is no new press
  step();
  EXPECT_EQ(c.read(), (Seen{true, false, false}));
  c.set(false);
  step();
  EXPECT_EQ(c.read(), (Seen{false, false, true}));
  step();
  EXPECT_EQ(c.read(), (Seen{false, false, false}));
  // Down and up between two frames: both edges show, and it is not held.
  c.set(true);
  c.set(false);
  step();
  EXPECT_EQ(c.read(), (Seen{false, true, true}));
}

INSTANTIATE_TEST_SUITE_P(Cases, PressedThisFrame,
                         ::testing::Values(EdgeCase{"mouse_button", mouse0, [](bool d) { Input::setMouseButton(0, d); }},
                                           EdgeCase{"key_by_any_case", keySpace, [](bool d) { Input::setKey(Input::keyCode("Space"), d); }}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(InputTest, KeyNamesResolveLettersAndNamedKeysAndRejectTheRest) {
  EXPECT_EQ(Input::keyCode("w"), Input::keyCode("W"));
  EXPECT_NE(Input::keyCode("Left Ctrl"), -1);
  EXPECT_NE(Input::keyCode("escape"), -1);
  EXPECT_EQ(Input::keyCode("Hyperdrive"), -1);
  // -1 stands for "no such key", and an empty name gets it too.
  EXPECT_EQ(Input::keyCode(""), -1);
  // Asking for an unknown key by name answers "not held" instead of failing.
  EXPECT_FALSE(Input::getKey("Hyperdrive"));
}

TEST_F(InputTest, AxesReadThisFramesMovementAndKeys) {
  // Sets the starting point: the step takes this position in, so the next frame's movement is
  // measured from (100, 100).
  Input::moveMouse(Vec2(100, 100));
  step();
  Input::moveMouse(Vec2(130, 80));
  Input::scroll(1);
  // Wheel movement within one frame adds up: 1 + 2 notches read as 0.3 on the axis.
  Input::scroll(2);
  Input::setKey(Input::keyCode("d"), true);
  Input::setKey(Input::keyCode("Down"), true);
  step();
  // The mouse moved by (30, -20), and the axes give a tenth of that: 3 and -2.
  EXPECT_FLOAT_EQ(Input::getAxis("Mouse X"), 3);
  EXPECT_FLOAT_EQ(Input::getAxis("Mouse Y"), -2);
  EXPECT_FLOAT_EQ(Input::getAxis("Mouse ScrollWheel"), 0.3f);
  EXPECT_FLOAT_EQ(Input::getAxis("Horizontal"), 1);
  EXPECT_FLOAT_EQ(Input::getAxis("Vertical"), -1);
  // An axis nobody knows reads as 0.
  EXPECT_FLOAT_EQ(Input::getAxis("Warp"), 0);
  // A frame without new input clears the movement axes, while the key was never released and keeps
  // its axis at 1.
  step();
  EXPECT_FLOAT_EQ(Input::getAxis("Mouse X"), 0) << "a resting mouse";
  EXPECT_FLOAT_EQ(Input::getAxis("Mouse ScrollWheel"), 0) << "a resting wheel";
  EXPECT_FLOAT_EQ(Input::getAxis("Horizontal"), 1) << "a held key";
}

TEST_F(InputTest, TouchesGoThroughTheirPhasesAndLeaveAFrameAfterEnding) {
  Input::touchDown(0, Vec2(10, 10));
  step();
  ASSERT_EQ(Input::touchCount(), 1);
  EXPECT_EQ(Input::getTouch(0).phase, TouchPhase::began);
  step();
  EXPECT_EQ(Input::getTouch(0).phase, TouchPhase::stationary);
  // From (10, 10) to (15, 20) gives the (5, 10) checked below. The second finger lands in the same
  // frame, so the two touches are in different phases at once.
  Input::touchMove(0, Vec2(15, 20));
  Input::touchDown(1, Vec2(300, 300));
  step();
  ASSERT_EQ(Input::touchCount(), 2);
  EXPECT_EQ(Input::getTouch(0).phase, TouchPhase::moved);
  EXPECT_EQ(Input::getTouch(0).deltaPosition, Vec2(5, 10));
  EXPECT_EQ(Input::getTouch(1).phase, TouchPhase::began);
  Input::touchUp(0, Vec2(15, 20));
  step();
  // A finger that was lifted is still listed for one frame, so that the end can be seen.
  EXPECT_EQ(Input::getTouch(0).phase, TouchPhase::ended);
  EXPECT_EQ(Input::getTouch(1).phase, TouchPhase::stationary);
  step();
  ASSERT_EQ(Input::touchCount(), 1);
  // getTouch() takes a place in the current list, not a finger id: with finger 0 gone, finger 1
  // moves up to place 0.
  EXPECT_EQ(Input::getTouch(0).fingerId, 1);
}

TEST_F(InputTest, WithTouchEmulationTheMouseIsAFingerAndCtrlDragAPinch) {
  Input::setTouchEmulation(true);
  Input::moveMouse(Vec2(100, 100));
  Input::setMouseButton(0, true);
  step();
  ASSERT_EQ(Input::touchCount(), 1);
  EXPECT_EQ(Input::getTouch(0).position, Vec2(100, 100));
  Input::moveMouse(Vec2(120, 100));
  step();
  EXPECT_EQ(Input::getTouch(0).deltaPosition, Vec2(20, 0));
  Input::setMouseButton(0, false);
  // Two steps: the first shows the touch as ended, the second drops it.
  step();
  step();
  EXPECT_EQ(Input::touchCount(), 0);

  Input::setKey(Input::keyCode("Left Ctrl"), true);
  // Moved in the same frame as the press, so the pinch begins at (500, 300) and not where the last
  // drag stopped.
  Input::moveMouse(Vec2(500, 300));
  Input::setMouseButton(0, true);
  step();
  ASSERT_EQ(Input::touchCount(), 2);
  Input::moveMouse(Vec2(550, 300));
  step();
  const Touch a = Input::getTouch(0), b = Input::getTouch(1);
  EXPECT_EQ(a.position, Vec2(550, 300));
  // The mirror point is 2 * 500 - 550 = 450, so the two fingers are 100 apart.
  EXPECT_EQ(b.position, Vec2(450, 300)) << "mirrored around where the pinch began";
  EXPECT_FLOAT_EQ(glm::distance(a.position, b.position), 100);
  // Taking each finger's movement away gives its place a frame earlier: 550 - 50 and 450 + 50 are
  // both 500.
  EXPECT_FLOAT_EQ(glm::distance(a.position - a.deltaPosition, b.position - b.deltaPosition), 0) << "they started together";
}

}  // namespace
}  // namespace bs

namespace bs {
namespace {

// Events as the window hands them over: window coordinates from the top-left, SDL's button and
// key numbering, fingers in 0..1 of the screen.
TEST_F(InputTest, SdlEventsBecomeScreenPointsButtonsKeysAndFingers) {
  // The size enters the expected values: SDL counts y downwards, so a click at y 20 becomes 720 -
  // 20 = 700.
  Application::setScreenSize(1280, 720);
  SDL_Event e{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.button = SDL_BUTTON_RIGHT;
  e.button.x = 100;
  e.button.y = 20;
  Input::handleSdlEvent(e);
  // SDL_Event is a union, so it is cleared before it becomes another kind of event; otherwise
  // bytes of the last one would be read as fields of the next.
  e = SDL_Event{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = SDLK_ESCAPE;
  Input::handleSdlEvent(e);
  e.key.repeat = 1;  // auto-repeat is no new press
  Input::handleSdlEvent(e);
  e = SDL_Event{};
  e.type = SDL_FINGERDOWN;
  e.tfinger.touchId = 7;
  e.tfinger.fingerId = 123456;
  e.tfinger.x = 0.25f;
  e.tfinger.y = 0.75f;
  Input::handleSdlEvent(e);
  e = SDL_Event{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.y = -2;
  Input::handleSdlEvent(e);
  step();
  EXPECT_EQ(Input::mousePosition(), Vec2(100, 700));
  // SDL's right button is button 1 here, and the left one, 0, must stay untouched.
  EXPECT_TRUE(Input::getMouseButtonDown(1));
  EXPECT_FALSE(Input::getMouseButton(0));
  EXPECT_TRUE(Input::getKeyDown("Escape"));
  EXPECT_FLOAT_EQ(Input::getAxis("Mouse ScrollWheel"), -0.2f);
  ASSERT_EQ(Input::touchCount(), 1);
  EXPECT_EQ(Input::getTouch(0).fingerId, 0) << "SDL's finger ids become small ones";
  // x is 0.25 * 1280 = 320; y is turned over as for the mouse, (1 - 0.75) * 720 = 180.
  EXPECT_EQ(Input::getTouch(0).position, Vec2(320, 180));
  e = SDL_Event{};
  e.type = SDL_FINGERUP;
  // The same touch and finger ids as in the press, since they tie the release to the finger that
  // got the small id 0.
  e.tfinger.touchId = 7;
  e.tfinger.fingerId = 123456;
  e.tfinger.x = 0.25f;
  e.tfinger.y = 0.75f;
  Input::handleSdlEvent(e);
  step();
  EXPECT_EQ(Input::getTouch(0).phase, TouchPhase::ended);
}

}  // namespace
}  // namespace bs

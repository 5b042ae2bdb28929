/*
 * Checks how input becomes camera movement, for the keyboard-and-mouse controller and for the
 * touch joystick with its pinch and drag gestures. The fixtures build a small scene, feed made-up
 * keys, mouse moves and fingers to Input, advance frames with step() and read back positions,
 * angles or the field of view. The controller's speeds are static and shared by all tests, so the
 * fixtures put the defaults back in TearDown. Expected distances rest on 60 frames a second while
 * time runs; the keyboard camera counts 1/30 s a frame while it is paused.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>

#include <glm/geometric.hpp>

#include "camera/CamController.h"
#include "camera/CamJoystick.h"
#include "platform/core/time.h"
#include "platform/render/camera_component.h"
#include "screens/battle_doubles.h"
#include "platform/ui/ui_fixture.h"

namespace bs {
namespace {

// Comparing axis by axis makes a failure show which one is off. The tolerance absorbs the rounding
// that builds up when a move is summed over many frames.
void expectVec(Vec3 actual, Vec3 expected, const std::string& what = "") {
  EXPECT_NEAR(actual.x, expected.x, 1e-3) << what;
  EXPECT_NEAR(actual.y, expected.y, 1e-3) << what;
  EXPECT_NEAR(actual.z, expected.z, 1e-3) << what;
}

// The key stays down across later steps until this is called again with false.
void hold(const char* key, bool down) { Input::setKey(Input::keyCode(key), down); }

// Puts back all four static settings, as a value left behind would change the distances and angles
// in whichever test runs next.
void restoreCameraDefaults() {
  CamController::movespeed = CamController::kDefaultMoveSpeed;
  CamController::zoomSpeed = CamController::kDefaultZoomSpeed;
  CamController::mouseSensitivity = CamController::kDefaultMouseSensitivity;
  CamController::clampAngle = CamController::kDefaultClampAngle;
}

// ---------------------------------------------------------------------------------------------
// The keyboard-and-mouse camera

class FreeCamera : public testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // The expected numbers in the tables below are worked out from these four values, so changing
    // one means recalculating the rows that use it.
    CamController::movespeed = 3;
    CamController::zoomSpeed = 10;
    CamController::mouseSensitivity = 100;
    CamController::clampAngle = 80;
  }
  void TearDown() override {
    restoreCameraDefaults();
    UiTest::TearDown();
  }
  CamController& camera(Vec3 euler = Vec3(0)) {
    Object* o = createObject("Main Camera");
    // The angles are set before the controller is added and first stepped, because it carries on
    // from the pose it starts in: a start pitch of 20 turned down by 6 degrees has to end at 26.
    o->transform().setEulerAngles(euler);
    auto& c = o->addComponent<CamController>();
    step();
    return c;
  }
  // Holds the middle button and moves the mouse up by `pixels` every frame.
  void turnUp(float pixels, int frames) {
    // The pointer goes to mid-screen before the button is pressed, so the jump there is not taken
    // for a turn. The button is still held on return.
    Vec2 p(640, 360);
    moveTo(p);
    Input::setMouseButton(2, true);
    for (int i = 0; i < frames; ++i) {
      p.y += pixels;
      moveTo(p);
    }
  }
};

// A negative pixelsUpPerFrame moves the mouse down. The last field is the expected pitch, where
// negative looks up. The 120-frame rows would turn 200 degrees without a limit, far past both 30
// and 80, so they end exactly on the clamp.
struct ClampCase {
  float clampAngle, startPitch, pixelsUpPerFrame;
  int frames;
  float pitch;
};
// GoogleTest finds this by argument-dependent lookup and uses it to describe the parameter in its
// output, so it has to stay in the same namespace as the struct.
void PrintTo(const ClampCase& c, std::ostream* os) {
  *os << "clamp " << c.clampAngle << ", from " << c.startPitch << ", " << c.pixelsUpPerFrame << " px up × " << c.frames;
}
class PitchClamp : public FreeCamera, public ::testing::WithParamInterface<ClampCase> {};

TEST_P(PitchClamp, StopsAtTheClampAngle) {
  const ClampCase& c = GetParam();
  CamController::clampAngle = c.clampAngle;
  CamController& cam = camera(Vec3(c.startPitch, 0, 0));
  turnUp(c.pixelsUpPerFrame, c.frames);
  EXPECT_NEAR(cam.pitch(), c.pitch, 1e-3);
  // Checks the rotation really applied, not just the controller's own number. The upward rows need
  // -80 here, not the equal angle 280. The tolerance is wider because the angle is read back from
  // the transform.
  EXPECT_NEAR(cam.transform().eulerAngles().x, c.pitch, 1e-2);
}

// 100 degrees per axis unit per second × 0.1 unit per pixel × 1/60 s frames: 10 pixels a frame
// turn the pitch by 1.667 degrees, 6 pixels by 1 degree.
INSTANTIATE_TEST_SUITE_P(Table, PitchClamp,
                         ::testing::Values(ClampCase{80, 0, 10, 120, -80},   // mouse up looks up
                                           ClampCase{80, 0, -10, 120, 80},   // and down
                                           ClampCase{30, 0, -10, 120, 30},
                                           ClampCase{80, 20, -6, 6, 26},     // continues from the start pose
                                           ClampCase{80, -20, 6, 6, -26},
                                           ClampCase{0, 0, 10, 30, 0}));     // no settings yet: no turn

struct MoveCase {
  const char* input;  // a key, or "wheel"
  Vec3 delta;         // after one paused frame, camera yawed +90 (forward is +x, right is -z)
};
void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.input; }
class OwnAxes : public FreeCamera, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(OwnAxes, MovesAlongTheCameraAxesAtAThirtiethOfASecondWhilePaused) {
  CamController& cam = camera(Vec3(0, 90, 0));
  // With the clock stopped, movement by scaled frame time would be zero. The camera counts the
  // frame as 1/30 s instead, so a held key at speed 3 moves it by 0.1.
  Time::setTimeScale(0);
  const std::string input = GetParam().input;
  if (input == "wheel") {
    Input::scroll(3);  // 0.3 axis units × zoomSpeed 10 × 1/30 s
  } else {
    hold(GetParam().input, true);
  }
  step();
  expectVec(cam.transform().position(), GetParam().delta, input);
}

INSTANTIATE_TEST_SUITE_P(Table, OwnAxes,
                         ::testing::Values(MoveCase{"d", Vec3(0, 0, -0.1f)}, MoveCase{"a", Vec3(0, 0, 0.1f)},
                                           MoveCase{"w", Vec3(0, 0.1f, 0)}, MoveCase{"s", Vec3(0, -0.1f, 0)},
                                           MoveCase{"wheel", Vec3(0.1f, 0, 0)}));

TEST_F(FreeCamera, RunningItMovesByTheScaledFrameTime) {
  CamController& cam = camera();
  Time::setTimeScale(2);
  hold("d", true);
  step(30);  // 30 frames of 1/60 s at double speed: one game second
  expectVec(cam.transform().position(), Vec3(3, 0, 0));
}

// A battle started without the menu (a fresh store, `--scene`) has only the speeds a run starts with.
class CameraDefaults : public testing::UiTest {
 protected:
  void TearDown() override {
    restoreCameraDefaults();
    UiTest::TearDown();
  }
};

TEST_F(CameraDefaults, ACameraThatNoSettingsReachedMovesTurnsAndZooms) {
  // This fixture does not build on FreeCamera, whose SetUp would replace the defaults under test
  // with its own speeds.
  restoreCameraDefaults();
  Object* o = createObject("Main Camera");
  auto& cam = o->addComponent<CamController>();
  step();
  hold("d", true);
  step(60);
  hold("d", false);
  EXPECT_NEAR(cam.transform().position().x, CamController::kDefaultMoveSpeed, 0.01f) << "one second of d";

  Input::moveMouse(Vec2(640, 360));
  Input::setMouseButton(2, true);
  step();
  Input::moveMouse(Vec2(660, 360));
  step();
  EXPECT_GT(cam.yaw(), 1) << "20 pixels of mouse turn it";

  // Taken after the key and mouse parts, which have already moved and turned the camera. Only the
  // distance is compared, since its forward direction no longer lies along a world axis.
  const Vec3 before = cam.transform().position();
  Input::scroll(1);
  step();
  EXPECT_GT(glm::length(cam.transform().position() - before), 0.5f) << "a notch of the wheel moves it";
}

TEST_F(FreeCamera, StandsStillWhileThePlacementGridIsShown) {
  auto& grid = testing::panelAnimator("Grid", /*show=*/true, false);
  // The fake campaign holds the grid's animator, and the controller learns from its "show" flag
  // whether the grid is open.
  createObject("Character Placement")->addComponent<testing::FakeCampaign>().grid = &grid;
  CamController& cam = camera();
  hold("d", true);
  // The d key is held during these frames, so one run covers both refusals: no move and no turn.
  turnUp(10, 10);
  expectVec(cam.transform().position(), Vec3(0));
  EXPECT_EQ(cam.pitch(), 0);

  // The key is still down, so a single step after the grid closes shows that the grid alone was
  // holding the camera.
  grid.setBool("show", false);
  step();
  EXPECT_GT(cam.transform().position().x, 0);
}

// ---------------------------------------------------------------------------------------------
// The touch camera

class TouchCamera : public testing::UiTest {
 protected:
  static constexpr Vec2 kBaseAt{100, 100};  // screen point of the base's pivot
  static constexpr float kBaseSize = 200;

  void SetUp() override {
    UiTest::SetUp();
    // The camera stands apart from the rig, not under it, so a pinch shows on the one and a move
    // or turn on the other.
    Object* mainCamera = createObject("Main Camera");
    mainCamera->setTag("MainCamera");
    view = &mainCamera->addComponent<Camera>();
    view->fieldOfView = 60;
    rig = createObject("Mobile Camera");
  }
  void TearDown() override {
    restoreCameraDefaults();
    UiTest::TearDown();
  }

  // The joystick base (pivot as given) with its knob and a zoom indicator, started.
  CamJoystick& joystick(Vec2 pivot = Vec2(0)) {
    Object* ui = canvas();
    Object* base = box(ui, "Joystick", Vec2(0), kBaseAt, Vec2(kBaseSize), pivot);
    auto& baseImage = base->addComponent<Image>();
    Object* knob = box(base, "Knob", Vec2(0.5f), Vec2(0), Vec2(60));
    Object* zoom = box(ui, "Zoom", Vec2(1), Vec2(-150, -30), Vec2(200, 20));
    auto& slider = zoom->addComponent<Slider>();
    slider.minValue = 0;
    // Wide enough for the indicator to carry every field of view the pinch tests expect, from 11
    // to 102.
    slider.maxValue = 180;
    auto& j = base->addComponent<CamJoystick>();
    j.background = &baseImage;
    j.knob = &knob->addComponent<Image>();
    j.zoomIndicator = &slider;
    // The expected values follow from these: the rig moves 6 units a second at full deflection, a
    // pinch changes the view by 50 × 0.001 = 0.05 degrees a pixel, and a drag turns the rig by 0.2
    // degrees a pixel.
    j.sensitivity = 6;
    j.zoomSpeed = 50;
    j.rotateSpeed = 0.2f;
    step();
    return j;
  }
  // With the default arguments the panel is hidden, which pinch and turn need. The gesture tests
  // call this before joystick(), whose step starts the component.
  testing::FakeCampaign& campaign(bool hidePanel = true, bool panelActive = true) {
    auto& panel = testing::panelAnimator("Left Panel", false, hidePanel);
    panel.object().setActive(panelActive);
    auto& c = createObject("Character Placement")->addComponent<testing::FakeCampaign>();
    c.leftPanelAnimator = &panel;
    return c;
  }
  // The knob is anchored at the middle of the base, so (0, 0) means at rest.
  Vec2 knobAt(const CamJoystick& j) const { return j.knob->getComponent<RectTransform>()->anchoredPosition; }

  // Two fingers down, then moved apart (positive) or together (negative) by `pixels` in one frame.
  void pinch(float pixels, float startGap = 200) {
    // Both fingers move by half the distance about a fixed centre, so only the gap changes.
    const Vec2 centre(640, 360);
    Input::touchDown(0, centre - Vec2(startGap / 2, 0));
    Input::touchDown(1, centre + Vec2(startGap / 2, 0));
    step();
    // The step before this lets the starting gap register, and only the change from it counts:
    // with 100 pixels the gap goes from 200 to 300.
    Input::touchMove(0, centre - Vec2((startGap + pixels) / 2, 0));
    Input::touchMove(1, centre + Vec2((startGap + pixels) / 2, 0));
    step();
    // Lifted where they are, so the last frame adds no change.
    Input::touchUp(0, centre - Vec2((startGap + pixels) / 2, 0));
    Input::touchUp(1, centre + Vec2((startGap + pixels) / 2, 0));
    step();
  }
  // One finger dragged sideways by `pixels`, still held at the end.
  void dragFinger(float pixels, Vec2 from = Vec2(400, 500)) {
    Input::touchDown(0, from);
    step();
    Input::touchMove(0, from + Vec2(pixels, 0));
    step();
  }
  // Pass the point where the drag ended, such as (500, 500) after 100 pixels from the default
  // start, so that lifting adds no movement of its own.
  void liftFinger(Vec2 at = Vec2(400, 500)) {
    Input::touchUp(0, at);
    step();
  }

  Camera* view = nullptr;
  Object* rig = nullptr;
};

// The direction is given as x and z, the ground plane the rig moves on, while the knob's offset is
// in pixels on the base.
struct KnobCase {
  Vec2 pivot;
  Vec2 local;  // where the drag ends, relative to the base's pivot (pixels)
  Vec3 direction;
  Vec2 knob;
};
void PrintTo(const KnobCase& c, std::ostream* os) {
  *os << "pivot (" << c.pivot.x << ", " << c.pivot.y << "), drag to (" << c.local.x << ", " << c.local.y << ")";
}
class JoystickDirection : public TouchCamera, public ::testing::WithParamInterface<KnobCase> {};

TEST_P(JoystickDirection, MapsTheBaseToMinusOneToOneAndLimitsTheLength) {
  const KnobCase& c = GetParam();
  CamJoystick& j = joystick(c.pivot);
  // The middle of the base depends on its pivot: for pivot (1, 0) it is (100 - 100, 100 + 100) =
  // (0, 200).
  const Vec2 centre = kBaseAt + (Vec2(0.5f) - c.pivot) * kBaseSize;
  pressAt(centre);
  EXPECT_TRUE(j.joystick);
  moveTo(kBaseAt + c.local);
  expectVec(j.direction, c.direction);
  EXPECT_NEAR(knobAt(j).x, c.knob.x, 1e-3);
  EXPECT_NEAR(knobAt(j).y, c.knob.y, 1e-3);

  // Letting go has to clear the direction too, or the rig would go on moving with no finger down.
  releaseAt(kBaseAt + c.local);
  expectVec(j.direction, Vec3(0));
  EXPECT_EQ(knobAt(j), Vec2(0));
  EXPECT_FALSE(j.joystick);
}

// One over the square root of two. A drag to the corner maps to (1, 1), which is longer than 1 and
// is scaled back to this much on each axis.
constexpr float kDiag = 0.70710678f;
// The knob's offset at full deflection, 80 pixels for a base of 200. A drag to x = 150 maps to 150
// / 200 × 2 - 1 = 0.5 and puts the knob at 40.
constexpr float kTravel = 200 / 2.5f;
INSTANTIATE_TEST_SUITE_P(
    Table, JoystickDirection,
    ::testing::Values(KnobCase{Vec2(0), Vec2(200, 100), Vec3(1, 0, 0), Vec2(kTravel, 0)},     // right edge
                      KnobCase{Vec2(0), Vec2(100, 200), Vec3(0, 0, 1), Vec2(0, kTravel)},     // top edge
                      KnobCase{Vec2(0), Vec2(200, 200), Vec3(kDiag, 0, kDiag), Vec2(kDiag * kTravel)},  // corner
                      KnobCase{Vec2(0), Vec2(150, 100), Vec3(0.5f, 0, 0), Vec2(kTravel / 2, 0)},
                      // Past the edge the length stays 1.
                      KnobCase{Vec2(0), Vec2(500, 100), Vec3(1, 0, 0), Vec2(kTravel, 0)},
                      // A base pivoted at its top-right corner maps the same way.
                      KnobCase{Vec2(1), Vec2(-200, -200), Vec3(-kDiag, 0, -kDiag), Vec2(-kDiag * kTravel)},
                      KnobCase{Vec2(1, 0), Vec2(-200, 100), Vec3(-1, 0, 0), Vec2(-kTravel, 0)}));

TEST_F(TouchCamera, TheRigMovesAgainstTheKnobOnTheScaledClockAndTheKeyboardCameraEvenWhilePaused) {
  CamController::movespeed = 3;
  Object* desk = createObject("Desk Camera");
  desk->addComponent<CamController>();
  CamJoystick& j = joystick();
  pressAt(kBaseAt + Vec2(100));
  moveTo(kBaseAt + Vec2(200, 100));  // full right
  ASSERT_NEAR(j.direction.x, 1, 1e-4);
  hold("d", true);

  Time::setTimeScale(0);
  // Any movement from the press and drag frames is already in this position, so the paused and the
  // running check both measure from here.
  const Vec3 rigBefore = rig->transform().position();
  step(30);
  expectVec(rig->transform().position(), rigBefore, "the rig is paused");
  expectVec(desk->transform().position(), Vec3(3, 0, 0), "30 paused frames of 1/30 s at 3 m/s");

  Time::setTimeScale(1);
  step(60);
  expectVec(rig->transform().position(), rigBefore + Vec3(-6, 0, 0), "one second at 6 m/s, opposite to the knob");
}

TEST_F(TouchCamera, TheRigMovesInItsOwnAxes) {
  rig->transform().setEulerAngles(Vec3(0, 90, 0));
  CamJoystick& j = joystick();
  j.direction = Vec3(0, 0, 1);  // knob up: the rig's forward is +x, so it backs off along -x
  step(60);
  expectVec(rig->transform().position(), Vec3(-6, 0, 0));
}

// Fingers moving apart narrow the view, so a positive distance lowers it: 60 - 5 = 55. The bounds,
// 15 and 100, refuse only the direction that leads further out, and they are compared with the
// value before the step, so 16 can still drop to 11.
struct PinchCase {
  float startFov, pixelsApart, fov;
};
void PrintTo(const PinchCase& c, std::ostream* os) { *os << "fov " << c.startFov << ", " << c.pixelsApart << " px apart"; }
class Pinch : public TouchCamera, public ::testing::WithParamInterface<PinchCase> {};

TEST_P(Pinch, ChangesTheFieldOfViewWithinItsBounds) {
  campaign();
  CamJoystick& j = joystick();
  view->fieldOfView = GetParam().startFov;
  pinch(GetParam().pixelsApart);
  EXPECT_NEAR(view->fieldOfView, GetParam().fov, 1e-3);
  EXPECT_NEAR(j.zoomIndicator->value(), GetParam().fov, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(Table, Pinch,
                         ::testing::Values(PinchCase{60, 100, 55},     // 100 px × 50 × 0.001
                                           PinchCase{60, -100, 65},
                                           PinchCase{99, -60, 102},    // tested before the step
                                           PinchCase{100, -60, 100},   // at the bound: refused
                                           PinchCase{16, 100, 11},
                                           PinchCase{15, 100, 15},
                                           PinchCase{15, -100, 20}));  // narrowing still works at 15

TEST_F(TouchCamera, APinchPastTheBoundIsKeptAndTheNextOneRefused) {
  campaign();
  joystick();
  view->fieldOfView = 99;
  pinch(-60);
  EXPECT_NEAR(view->fieldOfView, 102, 1e-3);
  // At 102 the view is already beyond the bound, so widening is refused, but it is not pulled back
  // to 100 either.
  pinch(-60);
  EXPECT_NEAR(view->fieldOfView, 102, 1e-3);
}

TEST_F(TouchCamera, TheZoomIndicatorShowsOnlyWhilePinching) {
  campaign();
  CamJoystick& j = joystick();
  Object& indicator = j.zoomIndicator->object();
  Input::touchDown(0, Vec2(500, 360));
  Input::touchDown(1, Vec2(700, 360));
  step();
  EXPECT_TRUE(indicator.activeSelf());
  Input::touchUp(1, Vec2(700, 360));
  step();
  // The indicator may still be showing in the frame in which the finger leaves; it has to be gone
  // by the second.
  step();
  EXPECT_FALSE(indicator.activeSelf());
}

TEST_F(TouchCamera, OneFingerTurnsTheRigAndLevelsIt) {
  campaign();
  joystick();
  // The tilt of 10 is there to be lost: after the drag only the heading is left.
  rig->transform().setEulerAngles(Vec3(10, 30, 0));
  step();  // a frame without touches
  dragFinger(100);
  expectVec(rig->transform().eulerAngles(), Vec3(0, 50, 0));  // 30 + 100 px × 0.2
}

TEST_F(TouchCamera, AfterAPinchTurningWaitsUntilEveryFingerHasLeft) {
  campaign();
  joystick();
  Input::touchDown(0, Vec2(500, 360));
  Input::touchDown(1, Vec2(700, 360));
  step();
  Input::touchUp(1, Vec2(700, 360));
  step();
  Input::touchMove(0, Vec2(600, 360));  // the finger left behind drags
  step();
  // The finger left behind moved 100 pixels, which would have turned the rig by 20 degrees.
  EXPECT_NEAR(rig->transform().eulerAngles().y, 0, 1e-4);
  Input::touchUp(0, Vec2(600, 360));
  // Frames without any finger end the wait, after which a new drag of 50 pixels turns the usual 10
  // degrees.
  step();
  step();
  dragFinger(50);
  EXPECT_NEAR(rig->transform().eulerAngles().y, 10, 1e-3);
}

TEST_F(TouchCamera, AFingerOnTheJoystickDoesNotTurn) {
  campaign();
  CamJoystick& j = joystick();
  step();
  Input::touchDown(0, kBaseAt + Vec2(100));
  step();
  // The same 100 pixels of travel off the joystick would turn the rig by 20 degrees.
  Input::touchMove(0, kBaseAt + Vec2(200, 100));
  step();
  EXPECT_TRUE(j.joystick);
  EXPECT_NEAR(rig->transform().eulerAngles().y, 0, 1e-4);
}

// The last field is the expected result: pinch and turn work when the panel is hidden or its
// object is off, in the campaign and the sandbox alike.
struct PanelCase {
  bool hidePanel, panelActive, sandbox, gestures;
};
void PrintTo(const PanelCase& c, std::ostream* os) {
  *os << (c.sandbox ? "sandbox" : "campaign") << ", hide panel " << c.hidePanel << ", panel active " << c.panelActive;
}
class SidePanel : public TouchCamera, public ::testing::WithParamInterface<PanelCase> {};

TEST_P(SidePanel, AnOpenPanelStopsPinchAndTurnButNotTheJoystick) {
  const PanelCase& c = GetParam();
  if (c.sandbox) {
    auto& panel = testing::panelAnimator("Left Panel", false, c.hidePanel);
    panel.object().setActive(c.panelActive);
    // The sandbox has a controller type of its own, so its panel is reached by a separate path
    // that needs its own rows.
    createObject("Character Placement SB")->addComponent<testing::FakeSandbox>().leftPanelAnimator = &panel;
  } else {
    campaign(c.hidePanel, c.panelActive);
  }
  CamJoystick& j = joystick();
  step();
  pinch(100);
  EXPECT_NEAR(view->fieldOfView, c.gestures ? 55 : 60, 1e-3);
  // Turning stays blocked after a pinch until a frame passes without fingers.
  step();
  dragFinger(100);
  liftFinger(Vec2(500, 500));
  EXPECT_NEAR(rig->transform().eulerAngles().y, c.gestures ? 20 : 0, 1e-3);

  // The rig moves along its own axes. Left at the 20 degrees of the drag, it would cover only
  // about 5.64 of the 6 units along world x.
  rig->transform().setEulerAngles(Vec3(0));
  j.direction = Vec3(1, 0, 0);
  const float x = rig->transform().position().x;
  step(60);
  EXPECT_NEAR(rig->transform().position().x, x - 6, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(Table, SidePanel,
                         ::testing::Values(PanelCase{false, true, false, false},  // open
                                           PanelCase{true, true, false, true},    // hidden
                                           PanelCase{false, false, false, true},  // its object is off
                                           PanelCase{false, true, true, false},   // the sandbox's panel
                                           PanelCase{true, true, true, true}));

TEST_F(TouchCamera, TheJoystickMovesTheRigOfTheCameraBeingShown) {
  // Otherwise two active cameras would carry the MainCamera tag, and this one does not belong to
  // the rig.
  view->object().setActive(false);  // this fixture's loose camera
  Object* rigCamera = createObject("Main Camera", &rig->transform());
  rigCamera->setTag("MainCamera");
  rigCamera->addComponent<Camera>();
  Object* battleSetUp = createObject("Mobile Manager");
  Object* battleCamera = createObject("Battle Camera", &battleSetUp->transform());
  // Both cameras carry the same tag, so which of them is active decides whose parent object the
  // joystick moves.
  battleCamera->setTag("MainCamera");
  battleCamera->addComponent<Camera>();
  battleCamera->setActive(false);
  CamJoystick& j = joystick();
  // Set by hand and not by a press, the direction lasts through both runs, as no release clears
  // it.
  j.direction = Vec3(0, 0, 1);
  step(60);
  expectVec(rig->transform().position(), Vec3(0, 0, -6), "before the battle: the rig");
  expectVec(battleSetUp->transform().position(), Vec3(0));

  // The battle starts: its own camera set-up takes over the view.
  battleCamera->setActive(true);
  rigCamera->setActive(false);
  step(60);
  expectVec(battleSetUp->transform().position(), Vec3(0, 0, -6), "during the battle: the camera being shown");
  expectVec(rig->transform().position(), Vec3(0, 0, -6), "the hidden rig stays");
}

TEST_F(TouchCamera, WithoutABattleControllerOnlyTheJoystickWorks) {
  // Neither a campaign nor a sandbox controller exists here, so both gestures have to be ignored
  // and leave the view at 60 and the heading at 0.
  CamJoystick& j = joystick();
  pinch(100);
  dragFinger(100);
  EXPECT_NEAR(view->fieldOfView, 60, 1e-3);
  EXPECT_NEAR(rig->transform().eulerAngles().y, 0, 1e-4);
  j.direction = Vec3(0, 0, 1);
  step(60);
  expectVec(rig->transform().position(), Vec3(0, 0, -6));
}

}  // namespace
}  // namespace bs

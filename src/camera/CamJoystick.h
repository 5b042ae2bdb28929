#pragma once
// The touch camera: an on-screen joystick moves the camera rig of the camera being shown ("Mobile
// Camera" before the battle, the battle's camera set-up during it), a two-finger
// pinch changes the main camera's field of view and a one-finger drag turns the rig about its
// vertical axis. Pinch and turn are off while the battle scene's side panel is open; the
// joystick works regardless. The rig moves on the scaled clock, so it stands still while paused.
//
// The component sits on the joystick base (or an object above it): the event system sends it
// the base's press, drag and release.
#include "platform/core/reflection.h"
#include "platform/ui/events.h"
#include "platform/ui/graphic.h"
#include "platform/ui/slider.h"

namespace bs {

class CamJoystick : public Component, public PointerDownHandler, public PointerUpHandler, public DragHandler {
 public:
  Ref<Image> background;  // the base; laid out with pivot 0 or 1 on each axis
  Ref<Image> knob;
  float sensitivity = 10;   // rig speed at full deflection, metres per second
  float zoomSpeed = 50;     // field-of-view degrees per 1000 pixels of pinch
  float rotateSpeed = 0.2f; // yaw degrees per pixel of drag
  Ref<Slider> zoomIndicator;  // shows the field of view while pinching

  // Pinching narrows the view only below this field of view and widens it only above kMinFov;
  // the test comes before the step, so one step may pass a bound slightly.
  static constexpr float kMaxFov = 100;
  static constexpr float kMinFov = 15;
  static constexpr float kPinchScale = 0.001f;
  // The knob travels this fraction of the base's size from the centre at full deflection.
  static constexpr float kKnobTravel = 1 / 2.5f;

  Ref<Object> cameraController;  // the rig
  Vec3 direction{0};             // deflection (x, 0, z), length at most 1
  Ref<Component> characterPlacer;  // the battle controller (campaign or sandbox), if any
  // Named apart from start(): screen x where the current turn began.
  float turnStart = 0;
  float startRotation = 0;  // the rig's yaw then
  bool joystick = false;    // the joystick is held
  bool noTouch = false;     // every finger has left the screen since the last pinch

  void start() override;
  void update() override;

  void onPointerDown(PointerEventData& event) override;
  void onDrag(PointerEventData& event) override;
  void onPointerUp(PointerEventData& event) override;

  static void reflect(TypeBuilder<CamJoystick>& t);

 private:
  // The rig of the camera being shown: "Mobile Camera" while its camera is the main one, else the
  // object holding the main camera.
  Object* shownRig() const;
  bool gesturesAllowed() const;
  void Zoom();
  void Rotate();
  void moveKnob(Vec2 screen);

  bool turning_ = false;  // the current turn's start was taken
};

}  // namespace bs

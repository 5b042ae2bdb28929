#pragma once
// The keyboard-and-mouse free camera: a/d/w/s move it along its own right and up axes, the
// middle mouse button turns it, the scroll wheel moves it along its forward axis. It stands still
// while the battle's placement grid is shown.
//
// It keeps moving while the game is paused: with the time scale at 0 each frame counts as 1/30 s,
// so the player can look around a frozen battle.
#include "platform/core/reflection.h"

namespace bs {

class CamController : public Component {
 public:
  // What a battle started without the menu uses (a fresh store, `--scene`): a notch of the wheel
  // moves about 1.5 m, a 10-pixel mouse move turns about 5 degrees.
  static constexpr float kDefaultMoveSpeed = 15;
  static constexpr float kDefaultZoomSpeed = 900;
  static constexpr float kDefaultMouseSensitivity = 300;
  static constexpr float kDefaultClampAngle = 80;

  // The settings menu sets them for the whole run (they survive scene loads).
  static inline float movespeed = kDefaultMoveSpeed;                // metres per second
  static inline float zoomSpeed = kDefaultZoomSpeed;                // metres per scroll-axis unit per second
  static inline float mouseSensitivity = kDefaultMouseSensitivity;  // degrees per mouse-axis unit per second
  static inline float clampAngle = kDefaultClampAngle;              // largest pitch, degrees, up and down

  static constexpr float kPausedStep = 1.0f / 30.0f;  // seconds a paused frame counts as

  void start() override;
  void update() override;

  float pitch() const { return rotationX; }
  float yaw() const { return rotationY; }

  static void reflect(TypeBuilder<CamController>& t);

 private:
  void rotateCamera(float mouseX, float mouseY);

  float rotationY = 0;  // yaw, degrees
  float rotationX = 0;  // pitch, degrees
  float timescale = 0;  // this frame's step, seconds
  Ref<Component> characterPlacer;  // the battle controller, if the scene has one
};

}  // namespace bs

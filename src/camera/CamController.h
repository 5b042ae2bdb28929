#pragma once
// The keyboard-and-mouse free camera: a/d/w/s move it along its own right and up axes, the
// middle mouse button turns it, the scroll wheel moves it along its forward axis. It stands still
// while the campaign's placement grid is shown.
//
// It keeps moving while the game is paused: with the time scale at 0 each frame counts as 1/30 s,
// so the player can look around a frozen battle.
#include "platform/core/reflection.h"

namespace bs {

class CamController : public Component {
 public:
  // Set by the settings menu for the whole run (they survive scene loads); 0 until it starts,
  // which leaves the camera still.
  static inline float movespeed = 0;         // metres per second
  static inline float zoomSpeed = 0;         // metres per scroll-axis unit per second
  static inline float mouseSensitivity = 0;  // degrees per mouse-axis unit per second
  static inline float clampAngle = 0;        // largest pitch, degrees, up and down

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
  Ref<Component> characterPlacer;  // the campaign battle controller, if the scene has one
};

}  // namespace bs

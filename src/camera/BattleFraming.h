#pragma once
// Frames the battle for the camera it sits on. Before the battle it looks over the player's
// placement area from behind the player's side; once units fight it follows the centre of the
// fighting units, gliding there rather than jumping, at a distance where a unit in the middle of
// the screen stands about 100 pixels tall at 1280x720, and never below the ground under it. When
// the fighters spread wider across the view than that distance shows (two armies marching at each
// other from the screen's two sides), it draws back until all of them are in the picture.
//
// The free camera (keys, middle mouse, wheel; joystick and pinch on touch) takes over as soon as
// the player uses it; the key `resumeKey` or a button bound to `resume` gives the framing back.
#include <string>

#include "platform/core/reflection.h"

namespace bs {

class Camera;

class BattleFraming : public Component {
 public:
  float distance = 12;     // metres from the framed point to the camera
  float pitch = 30;        // degrees below the horizon
  float yaw = -90;         // heading of the view: toward -x, the enemy's side
  float followTime = 0.6f; // seconds in which the view closes about two thirds of the way
  float clearance = 1.5f;  // metres kept between the camera and the ground straight below it
  std::string resumeKey = "f";

  // Whether the framing drives the camera now (false once the free camera took over).
  bool framing() const { return framing_; }
  // Gives the framing back after the free camera took over.
  void resume();
  // The point the view aims at this frame (after smoothing).
  Vec3 framedPoint() const { return point_; }
  // Where the fight is: the mean position of the units that fight now, or the placement area's
  // centre while nobody fights yet.
  Vec3 focus() const;
  // The camera pose that frames a point; the position is raised above the ground below it.
  Vec3 cameraPositionFor(Vec3 point) const { return cameraPositionFor(point, distance); }
  Vec3 cameraPositionFor(Vec3 point, float range) const;
  // How far from `point` the camera stands to show every fighting unit across the screen's width:
  // `distance`, or more when the fighters spread wider.
  float distanceFor(Vec3 point) const;

  void onEnable() override;
  void lateUpdate() override;

  static void reflect(TypeBuilder<BattleFraming>& t);

 private:
  bool freeCameraUsed();
  void place(Vec3 point);

  bool framing_ = true;
  bool hasPoint_ = false;
  Vec3 point_{0};
  float range_ = 0;  // the camera's distance now (after smoothing)
  Quat rigRotation_{1, 0, 0, 0};  // the touch rig's turn when the framing last placed the camera
};

}  // namespace bs

#pragma once
// The Camera component: what the player sees, from its object's pose. Content sets the field of
// view (vertical, degrees), the clip planes (metres) and the clear colour; the renderer draws
// through Camera::main(). The projections work at the program's screen size, with or without a
// window (1280x720 headless, or --size).
#include <vector>

#include "platform/core/reflection.h"
#include "platform/render/camera.h"

namespace bs {

class Camera : public Component {
 public:
  float fieldOfView = 60;
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000;
  Color backgroundColor{0.49f, 0.66f, 0.85f, 1};

  // The first active, enabled camera tagged "MainCamera", in creation order; null when none.
  static Camera* main(World& world);
  // The running engine's: a shorthand for game code and tests that look from anywhere.
  static Camera* main();
  // Every active, enabled camera, in creation order.
  static std::vector<Camera*> allCameras(World& world);

  // The camera as plain data at the screen size now.
  CameraView view() const;
  // Screen points are pixels from the bottom-left corner; z is metres in front of the camera.
  Vec3 worldToScreenPoint(Vec3 world) const { return view().worldToScreenPoint(world); }
  Vec3 screenToWorldPoint(Vec3 screen) const { return view().screenToWorldPoint(screen); }
  Ray screenPointToRay(Vec3 screen) const { return view().screenPointToRay(Vec2(screen)); }
  float aspect() const { return view().aspect(); }

  static void reflect(TypeBuilder<Camera>& t);
};

}  // namespace bs

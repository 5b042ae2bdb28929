#pragma once
// What a camera sees, as plain data, and the projections the game needs without any GL: world to
// screen, screen to world, and the ray through a screen point (picking, UI, physics ray casts).
//
// The view is left-handed: looking along the camera's +z (forward), +x is screen-right and +y
// screen-up. Screen points are pixels with the origin at the bottom-left corner and y up; their z is
// the distance in metres in front of the camera, measured along its forward axis.
#include <array>

#include "platform/core/math.h"

namespace bs {

struct CameraView {
  Vec3 position{0};
  Quat rotation{1, 0, 0, 0};
  float fieldOfView = 60;   // vertical, degrees, (0, 180)
  float nearClip = 0.3f;    // metres, > 0
  float farClip = 1000;     // metres, > nearClip
  Color clearColor{0.49f, 0.66f, 0.85f, 1};
  Vec2 screenSize{1280, 720};  // pixels

  float aspect() const { return screenSize.y > 0 ? screenSize.x / screenSize.y : 1.0f; }
  Vec3 forward() const { return forwardOf(rotation); }
  Vec3 right() const { return rightOf(rotation); }
  Vec3 up() const { return upOf(rotation); }

  Mat4 view() const;        // world to camera space (+z forward)
  Mat4 projection() const;  // camera space to GL clip space (depth -1..1)
  Mat4 viewProjection() const { return projection() * view(); }

  Vec3 worldToScreenPoint(Vec3 world) const;
  Vec3 screenToWorldPoint(Vec3 screen) const;
  // From the point on the near plane under the screen point, away from the camera.
  Ray screenPointToRay(Vec2 screen) const;
  // True when the point is in front of the camera and inside the screen rectangle.
  bool sees(Vec3 world) const;
  // True when any part of the sphere may be inside the view (the renderer's culling test).
  bool seesSphere(Vec3 centre, float radius) const;
};

// The six planes (inward normal, distance) of a view-projection's frustum.
std::array<Vec4, 6> frustumPlanes(const Mat4& viewProjection);
bool sphereInFrustum(const std::array<Vec4, 6>& planes, Vec3 centre, float radius);

}  // namespace bs

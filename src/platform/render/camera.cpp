#include "platform/render/camera.h"

#include <glm/gtc/matrix_transform.hpp>

namespace bs {

Mat4 CameraView::view() const {
  const Mat4 cameraToWorld = glm::translate(Mat4(1), position) * glm::mat4_cast(glm::normalize(rotation));
  return glm::inverse(cameraToWorld);
}

Mat4 CameraView::projection() const {
  return glm::perspectiveLH_NO(fieldOfView * kDegToRad, aspect(), nearClip, farClip);
}

Vec3 CameraView::worldToScreenPoint(Vec3 world) const {
  const Vec4 clip = viewProjection() * Vec4(world, 1);
  const float depth = glm::dot(world - position, forward());
  if (std::abs(clip.w) < 1e-8f) return {0, 0, depth};
  const Vec2 ndc = Vec2(clip) / clip.w;
  return {(ndc.x * 0.5f + 0.5f) * screenSize.x, (ndc.y * 0.5f + 0.5f) * screenSize.y, depth};
}

Vec3 CameraView::screenToWorldPoint(Vec3 screen) const {
  // In camera space a point at depth z projects to ndc.x = x / (z * tan(fov/2) * aspect).
  const float t = std::tan(fieldOfView * kDegToRad * 0.5f);
  const Vec2 ndc(screen.x / screenSize.x * 2 - 1, screen.y / screenSize.y * 2 - 1);
  const Vec3 local(ndc.x * screen.z * t * aspect(), ndc.y * screen.z * t, screen.z);
  return position + rotation * local;
}

Ray CameraView::screenPointToRay(Vec2 screen) const {
  const Vec3 onNear = screenToWorldPoint({screen.x, screen.y, nearClip});
  return {onNear, glm::normalize(onNear - position)};
}

bool CameraView::sees(Vec3 world) const {
  const Vec3 s = worldToScreenPoint(world);
  return s.z >= nearClip && s.z <= farClip && s.x >= 0 && s.y >= 0 && s.x <= screenSize.x &&
         s.y <= screenSize.y;
}

}  // namespace bs

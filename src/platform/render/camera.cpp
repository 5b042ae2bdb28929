/*
 * Converts points between world and screen, and tests points and spheres against the view.
 * Projecting and culling go through the combined view-projection matrix, while the way back from
 * the screen works directly from field of view and aspect. Nothing is cached, so each call sees
 * the current fields.
 */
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
  // A point in the camera's own plane has w near 0, and dividing by it would blow up.
  if (std::abs(clip.w) < 1e-8f) return {0, 0, depth};
  // Behind the camera w is negative, which mirrors x and y, so callers must check z too.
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

std::array<Vec4, 6> frustumPlanes(const Mat4& m) {
  // glm stores columns first, so m[column][row] is gathered here into rows.
  const Vec4 r0(m[0][0], m[1][0], m[2][0], m[3][0]), r1(m[0][1], m[1][1], m[2][1], m[3][1]),
      r2(m[0][2], m[1][2], m[2][2], m[3][2]), r3(m[0][3], m[1][3], m[2][3], m[3][3]);
  // A clip point is inside when -w <= x <= w, so r3 + r0 and r3 - r0 bound left and right; y and z
  // follow alike.
  std::array<Vec4, 6> p = {r3 + r0, r3 - r0, r3 + r1, r3 - r1, r3 + r2, r3 - r2};
  // Unit normals make the plane distances metres, comparable with a sphere's radius.
  for (Vec4& v : p) v /= glm::length(Vec3(v));
  return p;
}

bool sphereInFrustum(const std::array<Vec4, 6>& planes, Vec3 c, float r) {
  for (const Vec4& p : planes)
    if (glm::dot(Vec3(p), c) + p.w < -r) return false;
  return true;
}

bool CameraView::seesSphere(Vec3 centre, float radius) const {
  return sphereInFrustum(frustumPlanes(viewProjection()), centre, radius);
}

bool CameraView::sees(Vec3 world) const {
  const Vec3 s = worldToScreenPoint(world);
  return s.z >= nearClip && s.z <= farClip && s.x >= 0 && s.y >= 0 && s.x <= screenSize.x &&
         s.y <= screenSize.y;
}

}  // namespace bs

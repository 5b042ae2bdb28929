#include "platform/core/math.h"

#include <cmath>

namespace bs {

Quat eulerToQuat(Vec3 degrees) {
  const Vec3 r = degrees * kDegToRad;
  const Quat yaw = glm::angleAxis(r.y, Vec3(0, 1, 0));
  const Quat pitch = glm::angleAxis(r.x, Vec3(1, 0, 0));
  const Quat roll = glm::angleAxis(r.z, Vec3(0, 0, 1));
  return yaw * pitch * roll;
}

Vec3 quatToEuler(Quat q) {
  // Rotation matrix of Ry * Rx * Rz; read pitch from m[2][1] (row 1, column 2 in math terms).
  const glm::mat3 m = glm::mat3_cast(glm::normalize(q));
  // glm is column-major: m[col][row].
  const float sinPitch = -m[2][1];
  float pitch, yaw, roll;
  if (std::abs(sinPitch) < 0.99999f) {
    pitch = std::asin(sinPitch);
    yaw = std::atan2(m[2][0], m[2][2]);
    roll = std::atan2(m[0][1], m[1][1]);
  } else {
    // Gimbal lock: fold roll into yaw.
    pitch = sinPitch > 0 ? glm::half_pi<float>() : -glm::half_pi<float>();
    yaw = std::atan2(-m[0][2], m[0][0]);
    roll = 0;
  }
  return Vec3(pitch, yaw, roll) * kRadToDeg;
}

Quat lookRotation(Vec3 direction, Vec3 up) {
  const float len = glm::length(direction);
  if (len < 1e-6f) return Quat(1, 0, 0, 0);
  const Vec3 f = direction / len;
  Vec3 r = glm::cross(up, f);
  if (glm::length(r) < 1e-6f) r = glm::cross(Vec3(0, 0, 1), f);
  if (glm::length(r) < 1e-6f) r = Vec3(1, 0, 0);
  r = glm::normalize(r);
  const Vec3 u = glm::cross(f, r);
  glm::mat3 m;
  m[0] = r;
  m[1] = u;
  m[2] = f;
  return glm::normalize(glm::quat_cast(m));
}

}  // namespace bs

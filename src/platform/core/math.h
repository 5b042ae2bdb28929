#pragma once
// World conventions: y is up, forward is +z, right is +x. Euler angles are degrees applied as yaw
// (y), then pitch (x), then roll (z): q = Ry * Rx * Rz, so a yaw of +90 degrees turns +z to +x.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace bs {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat4 = glm::mat4;

struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  bool operator==(const Color&) const = default;
};

inline constexpr float kDegToRad = 0.017453292519943295f;
inline constexpr float kRadToDeg = 57.29577951308232f;

// Euler degrees (x = pitch, y = yaw, z = roll) to a rotation, as Ry * Rx * Rz.
Quat eulerToQuat(Vec3 degrees);
// The inverse of eulerToQuat: pitch in [-90, 90], yaw and roll in (-180, 180].
Vec3 quatToEuler(Quat q);

inline Vec3 forwardOf(Quat q) { return q * Vec3(0, 0, 1); }
inline Vec3 rightOf(Quat q) { return q * Vec3(1, 0, 0); }
inline Vec3 upOf(Quat q) { return q * Vec3(0, 1, 0); }

// The rotation whose forward is `direction` and whose up leans toward `up` (identity for a zero
// direction).
Quat lookRotation(Vec3 direction, Vec3 up = Vec3(0, 1, 0));

inline float distance(Vec3 a, Vec3 b) { return glm::length(a - b); }

// A half-line in the world. Cameras hand out unit directions; physics queries take any length.
struct Ray {
  Vec3 origin{0.0f};
  Vec3 direction{0.0f, 0.0f, 1.0f};
  Vec3 at(float distance) const { return origin + direction * distance; }
};

}  // namespace bs

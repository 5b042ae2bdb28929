#pragma once
// glm <-> Bullet conversions for code that drives Bullet objects directly.
#include <LinearMath/btTransform.h>

#include "platform/core/math.h"

namespace bs::physics::detail {

inline btVector3 toBt(Vec3 v) { return {v.x, v.y, v.z}; }
inline Vec3 toGlm(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline btQuaternion toBt(Quat q) { return {q.x, q.y, q.z, q.w}; }
inline Quat toGlm(const btQuaternion& q) { return Quat(q.w(), q.x(), q.y(), q.z()); }

inline bool isFinite(const btVector3& v) {
  return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z());
}

}  // namespace bs::physics::detail

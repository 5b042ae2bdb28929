/*
 * Converts joint rotations and limits into the negated angles the constraint measures.
 */
#include "platform/ragdoll/detail/joint_angles.h"

#include <algorithm>

namespace bs::ragdoll::detail {

btVector3 constraintAngles(const btMatrix3x3& r) {
  // The XYZ decomposition of r's transpose: r^T = Rx(x) Ry(y) Rz(z).
  const btScalar sy = std::clamp(r[2][0], btScalar(-1), btScalar(1));
  // Near ±90° about y, x and z turn about the same line, so x takes the whole turn and z is 0.
  if (sy < btScalar(0.99999)) {
    if (sy > btScalar(-0.99999))
      return {btAtan2(-r[2][1], r[2][2]), btAsin(sy), btAtan2(-r[1][0], r[0][0])};
    return {-btAtan2(r[0][1], r[1][1]), -SIMD_HALF_PI, 0};
  }
  return {btAtan2(r[0][1], r[1][1]), SIMD_HALF_PI, 0};
}

void constraintLimits(Vec3 minDegrees, Vec3 maxDegrees, btVector3& lower, btVector3& upper) {
  for (int axis = 0; axis < 3; ++axis) {
    // Negation swaps the ends: -20 to 45 degrees becomes -45 to 20.
    lower[axis] = -maxDegrees[axis] * kDegToRad;
    upper[axis] = -minDegrees[axis] * kDegToRad;
  }
}

}  // namespace bs::ragdoll::detail

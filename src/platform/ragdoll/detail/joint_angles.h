#pragma once
// btGeneric6DofSpring2Constraint (RO_XYZ) reads its three angles from the transposed relative
// rotation: for a child turned by +a about the joint's x axis it reports -a. Spring equilibrium
// points and limits are therefore given in the constraint's own reading, computed here.
#include <LinearMath/btMatrix3x3.h>

#include "platform/core/math.h"

namespace bs::ragdoll::detail {

// The angles the constraint reports when the child's joint frame sits at `childInParent` in the
// parent's joint frame.
btVector3 constraintAngles(const btMatrix3x3& childInParent);

// Limits in degrees about the child's own axes, as the constraint's lower and upper angles (rad).
void constraintLimits(Vec3 minDegrees, Vec3 maxDegrees, btVector3& lower, btVector3& upper);

}  // namespace bs::ragdoll::detail

#pragma once
// The project's humanoid rig in the raw baseline's own terms (bench/ragdoll_raw_baseline.h), so
// that both sides of a comparison carry the same bodies, joints and limits.
#include <vector>

#include "platform/physics/detail/bullet_convert.h"
#include "platform/ragdoll/detail/joint_angles.h"
#include "platform/ragdoll/rig_desc.h"
#include "ragdoll_raw_baseline.h"

namespace rawbench {

inline std::vector<RawMuscle> rawRig(const bs::ragdoll::RigDesc& rig) {
  using bs::physics::detail::toBt;
  std::vector<RawMuscle> raw;
  for (const bs::ragdoll::MuscleDesc& m : rig.muscles) {
    RawMuscle r;
    r.parent = m.parent;
    r.bind = btTransform(toBt(m.bind.rotation), toBt(m.bind.position));
    r.shape = btTransform(toBt(m.shape.rotation), toBt(m.shape.position));
    r.radius = m.radius;
    r.length = m.length;
    r.mass = m.mass;
    bs::ragdoll::detail::constraintLimits(m.limits.min, m.limits.max, r.lower, r.upper);
    r.stiffness = m.stiffness;
    raw.push_back(r);
  }
  return raw;
}

}  // namespace rawbench

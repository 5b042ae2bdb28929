#pragma once
// The humanoid ragdoll every unit shares, built from a handful of numbers, and the poses the lab,
// the tests and the benchmarks drive it with. Bone order is muscle order; muscle 0 is the pelvis.
#include <span>
#include <vector>

#include "platform/ragdoll/rig_desc.h"

namespace bs::ragdoll {

enum HumanoidBone : int {
  kPelvis, kChest, kHead, kUpperArmL, kForearmL, kUpperArmR, kForearmR, kThighL, kShinL, kThighR, kShinR,
  kHumanoidBoneCount
};

// "Pelvis", "Chest", "Head", "UpperArm.L", "Forearm.L", … "Shin.R": the names of the bone objects.
const char* humanoidBoneName(int bone);

struct HumanoidDesc {
  float height = 1.8f;    // feet to crown, m; every length scales with it
  float mass = 70.0f;     // kg in all, shared out as pelvis 17 %, chest 29 %, head 7 %, thigh 11 % …
  float build = 1.0f;     // thickness of trunk and limbs
  float strength = 1.0f;  // joint springs
};

// Standing on the rig origin, facing +z, arms down; every bone's bind rotation is the identity.
RigDesc buildHumanoid(const HumanoidDesc& desc = {});

// World bone poses of `rig` at `root` with each joint turned by `jointDegrees[i]` (about the
// child's x, y, z axes, as in JointLimits; applied z · y · x). Entry 0 turns the pelvis itself.
std::vector<Pose> poseBones(const RigDesc& rig, const Pose& root, std::span<const Vec3> jointDegrees);

// A relaxed stance: hips and knees a little bent, chest a little forward.
std::vector<Pose> standingPose(const RigDesc& rig, const Pose& root);
// One walk cycle per unit of `phase`: legs and arms swing; moving the root is up to the caller.
std::vector<Pose> walkingPose(const RigDesc& rig, const Pose& root, float phase);

}  // namespace bs::ragdoll

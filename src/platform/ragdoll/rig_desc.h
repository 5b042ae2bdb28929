#pragma once
// What a ragdoll is made of: muscles (capsule bodies) on a bone tree, each joined to its parent by
// a limited, sprung joint. Plain data, so unit templates and tests can build one from a few numbers.
#include <string>
#include <vector>

#include "platform/physics/physics_world.h"

namespace bs::ragdoll {

using physics::Pose;

// The child's rotation about its joint's x, y and z axes (the child bone's axes in the bind pose),
// in degrees. An axis whose min equals its max is locked (knees and elbows bend about x only).
struct JointLimits {
  Vec3 min{0.0f};
  Vec3 max{0.0f};
};

struct MuscleDesc {
  std::string name;   // the bone it follows
  int parent = -1;    // an earlier muscle; -1 only for muscle 0, the pelvis
  Pose bind;          // the bone's pose in the rig's own space; the joint sits at its origin
  Pose shape;         // the capsule's centre and axis (its local y) in the bone's axes
  float radius = 0.1f;
  float length = 0.4f;  // capsule tip to tip, m
  float mass = 1.0f;    // kg; keep neighbours within 10:1 or the joints gain energy
  JointLimits limits;
  float stiffness = 100.0f;  // joint spring, N·m/rad at muscle strength 1
};

struct RigDesc {
  std::vector<MuscleDesc> muscles;  // parents before children
};

}  // namespace bs::ragdoll

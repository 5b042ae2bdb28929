/*
 * Builds a humanoid muscle rig from a table measured at one reference size and computes world
 * poses for its joints. buildHumanoid() scales the table rows by height and mass into a RigDesc.
 * poseBones() walks such a rig from the root outward, chaining bind offsets and joint turns.
 * standingPose() and walkingPose() only choose the angles, indexed by bone constants, so they need
 * a rig with this table's bone count and order.
 */
#include "platform/ragdoll/humanoid.h"

#include <array>
#include <cassert>
#include <cmath>

namespace bs::ragdoll {

namespace {

constexpr float kReferenceHeight = 1.8f;
constexpr float kReferenceMass = 69.6f;  // the masses below add up to this

// Shares its index with kSpecs: buildHumanoid() pairs the two by position, so a reordering must
// touch both.
const std::array<const char*, kHumanoidBoneCount> kNames = {
    "Pelvis", "Chest", "Head", "UpperArm.L", "Forearm.L", "UpperArm.R", "Forearm.R",
    "Thigh.L", "Shin.L", "Thigh.R", "Shin.R"};

// A capsule lying along x (pelvis, chest) rather than along the bone's y.
const Quat kAcross = eulerToQuat({0, 0, 90});

struct BoneSpec {
  // Index of another row, -1 for the root. Parents stand before their children, which poseBones()
  // relies on.
  int parent;
  Vec3 origin;      // joint point at 1.8 m, standing on the origin
  Vec3 center;      // capsule centre from the joint
  bool across;      // capsule along x
  float radius;
  float length;
  float mass;       // kg at 69.6 kg in all
  // Degrees about x, y and z. Equal ends leave an axis no range, as y and z in the elbows and
  // knees. Left and right limbs mirror their z range: -90 to 15 for the left upper arm, -15 to 90
  // for the right.
  Vec3 minDegrees;
  Vec3 maxDegrees;
  float stiffness;  // N·m/rad
};

// Left is -x: a left limb spreads outward with a negative turn about z.
const std::array<BoneSpec, kHumanoidBoneCount> kSpecs = {{
    {-1, {0, 0.95f, 0}, {0, 0.02f, 0}, true, 0.12f, 0.34f, 12.0f, {0, 0, 0}, {0, 0, 0}, 0},
    {kPelvis, {0, 1.05f, 0}, {0, 0.24f, 0}, true, 0.14f, 0.40f, 20.0f, {-20, -30, -25}, {45, 30, 25}, 500},
    {kChest, {0, 1.47f, 0}, {0, 0.17f, 0}, false, 0.11f, 0.28f, 5.0f, {-40, -60, -30}, {50, 60, 30}, 80},
    {kChest, {-0.22f, 1.42f, 0}, {0, -0.15f, 0}, false, 0.05f, 0.32f, 2.5f, {-120, -45, -90}, {45, 45, 15}, 100},
    {kUpperArmL, {-0.22f, 1.12f, 0}, {0, -0.14f, 0}, false, 0.045f, 0.30f, 1.8f, {-140, 0, 0}, {0, 0, 0}, 60},
    {kChest, {0.22f, 1.42f, 0}, {0, -0.15f, 0}, false, 0.05f, 0.32f, 2.5f, {-120, -45, -15}, {45, 45, 90}, 100},
    {kUpperArmR, {0.22f, 1.12f, 0}, {0, -0.14f, 0}, false, 0.045f, 0.30f, 1.8f, {-140, 0, 0}, {0, 0, 0}, 60},
    {kPelvis, {-0.09f, 0.92f, 0}, {0, -0.21f, 0}, false, 0.075f, 0.46f, 8.0f, {-100, -30, -45}, {30, 30, 15}, 400},
    {kThighL, {-0.09f, 0.50f, 0}, {0, -0.245f, 0}, false, 0.055f, 0.50f, 4.0f, {0, 0, 0}, {140, 0, 0}, 300},
    {kPelvis, {0.09f, 0.92f, 0}, {0, -0.21f, 0}, false, 0.075f, 0.46f, 8.0f, {-100, -30, -15}, {30, 30, 45}, 400},
    {kThighR, {0.09f, 0.50f, 0}, {0, -0.245f, 0}, false, 0.055f, 0.50f, 4.0f, {0, 0, 0}, {140, 0, 0}, 300},
}};

// Takes b, given in a's frame, into the frame a is given in; the order of the arguments matters.
Pose compose(const Pose& a, const Pose& b) { return {a.position + a.rotation * b.position, a.rotation * b.rotation}; }

Quat jointRotation(Vec3 degrees) {
  const Vec3 r = degrees * kDegToRad;
  // The x turn acts first, then y, then z. The transpose of this product is Rx(-x) Ry(-y) Rz(-z),
  // the form constraintAngles() takes apart, so that function reports these angles negated.
  return glm::angleAxis(r.z, Vec3(0, 0, 1)) * glm::angleAxis(r.y, Vec3(0, 1, 0)) * glm::angleAxis(r.x, Vec3(1, 0, 0));
}

}  // namespace

const char* humanoidBoneName(int bone) {
  assert(bone >= 0 && bone < kHumanoidBoneCount);
  return kNames[bone];
}

RigDesc buildHumanoid(const HumanoidDesc& desc) {
  // Lengths scale by s and masses by m; at 1.8 m and 69.6 kg both are 1 and the table applies as
  // written.
  const float s = desc.height / kReferenceHeight;
  const float m = desc.mass / kReferenceMass;
  RigDesc rig;
  for (int i = 0; i < kHumanoidBoneCount; ++i) {
    const BoneSpec& def = kSpecs[i];
    MuscleDesc muscle;
    muscle.name = kNames[i];
    muscle.parent = def.parent;
    muscle.bind.position = def.origin * s;
    muscle.shape.position = def.center * s;
    if (def.across) muscle.shape.rotation = kAcross;
    muscle.radius = def.radius * s * desc.build;
    // A capsule cannot be shorter than its two end caps. At 1.8 m a build of 1.5 gives the chest a
    // radius of 0.21, so its length rises from 0.40 to 0.42.
    muscle.length = std::max(def.length * s, 2 * muscle.radius);
    muscle.mass = def.mass * m;
    muscle.limits = {def.minDegrees, def.maxDegrees};
    // Stiffness against the same angle grows with mass × lever: m · s².
    muscle.stiffness = def.stiffness * desc.strength * m * s * s;
    rig.muscles.push_back(muscle);
  }
  return rig;
}

std::vector<Pose> poseBones(const RigDesc& rig, const Pose& root, std::span<const Vec3> jointDegrees) {
  assert(jointDegrees.size() == rig.muscles.size());
  std::vector<Pose> poses(rig.muscles.size());
  for (size_t i = 0; i < rig.muscles.size(); ++i) {
    const MuscleDesc& muscle = rig.muscles[i];
    const Pose turn{Vec3(0.0f), jointRotation(jointDegrees[i])};
    if (muscle.parent < 0) {
      // The root has no parent pose to build on, so its bind pose is placed by `root`; its own
      // joint angles still turn it.
      poses[i] = compose(compose(root, muscle.bind), turn);
      continue;
    }
    const MuscleDesc& parent = rig.muscles[muscle.parent];
    const Quat parentInverse = glm::conjugate(parent.bind.rotation);
    // Bind poses share one rig space, so the parent's is taken out first: the left forearm at y
    // 1.12 under an upper arm at 1.42 sits at -0.30 in the parent.
    const Pose inParent{parentInverse * (muscle.bind.position - parent.bind.position),
                        parentInverse * muscle.bind.rotation};
    // The parent's pose must already be filled in. The turn comes last, so it rotates the bone
    // about its own joint without moving that joint.
    poses[i] = compose(compose(poses[muscle.parent], inParent), turn);
  }
  return poses;
}

std::vector<Pose> standingPose(const RigDesc& rig, const Pose& root) {
  std::array<Vec3, kHumanoidBoneCount> angles{};
  angles[kChest] = {5, 0, 0};
  // Turns add up along the chain: the head's -5 cancels the chest's 5 and stays level, while thigh
  // -8 and shin 12 leave the shin at 4.
  angles[kHead] = {-5, 0, 0};
  angles[kForearmL] = angles[kForearmR] = {-10, 0, 0};
  angles[kThighL] = angles[kThighR] = {-8, 0, 0};
  angles[kShinL] = angles[kShinR] = {12, 0, 0};
  return poseBones(rig, root, angles);
}

std::vector<Pose> walkingPose(const RigDesc& rig, const Pose& root, float phase) {
  // One unit of phase is a full stride; sine and cosine repeat, so the phase may keep growing
  // without being wrapped.
  const float a = 6.28318530718f * phase;
  const float swing = std::sin(a);
  std::array<Vec3, kHumanoidBoneCount> angles{};
  angles[kChest] = {8, 4 * swing, 0};
  // The opposite twist cancels the chest's, so the head keeps facing ahead.
  angles[kHead] = {-6, -4 * swing, 0};
  // Arms swing against the legs: at phase 0.25 the left arm is at 20 and the left thigh at -27, a
  // negative turn being forward.
  angles[kUpperArmL] = {20 * swing, 0, -4};
  angles[kUpperArmR] = {-20 * swing, 0, 4};
  angles[kForearmL] = angles[kForearmR] = {-20, 0, 0};
  angles[kThighL] = {-5 - 22 * swing, 0, 0};
  angles[kThighR] = {-5 + 22 * swing, 0, 0};
  // The knee folds while its leg swings forward and stays nearly straight while it carries.
  angles[kShinL] = {8 + 35 * std::max(0.0f, std::cos(a)), 0, 0};
  // Half a stride behind the left knee: at phase 0 the left shin is at 43 degrees and the right at
  // 8, at phase 0.5 the reverse.
  angles[kShinR] = {8 + 35 * std::max(0.0f, -std::cos(a)), 0, 0};
  return poseBones(rig, root, angles);
}

}  // namespace bs::ragdoll

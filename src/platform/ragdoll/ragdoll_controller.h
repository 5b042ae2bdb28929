#pragma once
// The active-ragdoll component of a unit. Its muscles are child objects of the controller's
// object (named after their bones, on layer 9, each with a CapsuleCollider, a Rigidbody and a
// MuscleHit receiver); they follow the bones of the animated `target` object, which the animator
// (or, until one runs, the standing pose the builder leaves there) moves.
//
// The builder makes everything from the short `skeleton` record of the unit's template: the bone
// objects under the target (when it has no "Pelvis" yet) and the muscles. Bone objects nest like
// the skeleton: Pelvis/Chest/Head, Pelvis/Chest/UpperArm.L/Forearm.L, Pelvis/Thigh.L/Shin.L, ...
// (names in platform/ragdoll/humanoid.h). The targets are read in every fixed step after
// fixedUpdate and navigation, right before the physics step. Deactivating the controller's object takes the muscles
// out of the world; activating it again builds them afresh on the target's pose.
#include <memory>
#include <vector>

#include "platform/core/reflection.h"
#include "platform/ragdoll/humanoid.h"
#include "platform/ragdoll/ragdoll.h"

namespace bs {

class Collider;
class Subsystem;
class Rigidbody;
class MuscleHit;
using ragdoll::RagdollMode;

// A humanoid in a few numbers (template field "skeleton").
struct HumanoidSkeleton {
  float height = 1.8f;    // m, feet to crown
  float mass = 70.0f;     // kg in all
  float build = 1.0f;     // thickness of trunk and limbs
  float strength = 1.0f;  // joint springs
  static void reflect(TypeBuilder<HumanoidSkeleton>& t);
};

// How the body goes when killed: the pins let go at once, the joints fade to deadMuscleWeight of
// their strength over fadeSeconds.
struct RagdollStateSettings {
  float fadeSeconds = 0.5f;
  float deadMuscleWeight = 0.02f;
  static void reflect(TypeBuilder<RagdollStateSettings>& t);
};

class RagdollController : public Component {
 public:
  // The loop's step that hands every live controller its targets.
  static std::unique_ptr<Subsystem> makeTargets();
  struct Muscle {
    Ref<Object> object;  // the muscle: its pose is the capsule's
    Ref<Object> bone;    // the animated bone it follows
    Ref<Rigidbody> rigidbody;
    Ref<Collider> collider;
  };

  Object* target() const { return target_.get(); }
  void setTarget(Object* target) { target_ = target; }

  RagdollMode mode() const { return mode_; }
  void setMode(RagdollMode mode);
  // 1: the body follows the animation; 0: it no longer follows and falls limp. Ignored once dead.
  float pinWeight() const { return pinWeight_; }
  void setPinWeight(float weight);
  float muscleStrength() const { return muscleStrength_; }
  void setMuscleStrength(float strength);

  const RagdollStateSettings& defaultStateSettings() const { return stateSettings_; }
  // Limp for good (pins and mode ignore later changes; hits still push the body). The dead cost
  // what they must only: the muscles move to the dead-body layer and may sleep, the triggers of
  // the unit's hierarchy (its capsule, its weapons) go out of the world, and once the body has
  // settled its muscles leave the world too and stay where they lie.
  void kill();
  void kill(const RagdollStateSettings& settings);
  bool isDead() const { return dead_; }

  // Level of detail. A resting ragdoll needs no solved body: its muscles ride kinematically on
  // the animation (they still push what they meet, and mode() still reads active). rest() takes
  // an alive, active, fully pinned ragdoll whose muscles lie within kRestPoseError of the
  // animation and returns whether it now rests; wake() brings the full ragdoll back with the
  // muscles' motion kept. A hit, a pin weight below 1, a kill or a kinematic mode wake it first.
  static constexpr float kRestPoseError = 0.05f;
  bool isResting() const { return resting_; }
  bool rest();
  void wake();

  // In bone order; muscle 0 is the pelvis. Empty until the controller has woken.
  const std::vector<Muscle>& muscles() const { return muscles_; }
  // Loosens a muscle by `unpin` and pushes it (the MuscleHit receivers call this).
  void hitMuscle(int muscle, float unpin, Vec3 force, Vec3 position);
  // Thrown by a hit lately and not yet landed and still (see ragdoll::Ragdoll::hit).
  bool isKnockedDown() const { return ragdoll_ && ragdoll_->knockedDown(); }
  // Where the head is now (the lab and the unit's fall checks read it).
  Vec3 headPosition() const;
  ragdoll::Ragdoll* rig() const { return ragdoll_.get(); }
  // The skeleton as built (bone order, bind poses): what an animator poses.
  const ragdoll::RigDesc& rigDesc() const { return rigDesc_; }

  void awake() override;
  void onEnable() override;
  void onDisable() override;
  void onDestroy() override;

  static void reflect(TypeBuilder<RagdollController>& t);

  // Right before the physics step, after navigation has moved the units: the bones' poses become
  // the muscles' targets for that step. Touches this controller's rig alone, so the controllers
  // take theirs at once on the workers. True when the body has settled instead: then
  // freezeSettled follows, one controller at a time.
  bool takeTargets();
  // Takes the settled body's joints and muscles out of the world, and the controller out of the
  // loop's list.
  void freezeSettled();

 private:
  void build();
  void buildBones(Object& target);
  // The unit's own colliders (its capsule, the weapons on its bones) never meet its muscles.
  void shareCollisionGroup();
  void quietTriggers();
  void createRagdoll();
  void releaseRagdoll();
  void bonePoses(std::vector<physics::Pose>& poses) const;

  Ref<Object> target_;
  HumanoidSkeleton skeleton_;
  RagdollMode mode_ = RagdollMode::active;
  float pinWeight_ = 1.0f;
  float muscleStrength_ = 1.0f;
  RagdollStateSettings stateSettings_;
  // The game's pushers speak in thousands of newtons over one step. At 0.8 a melee blow of
  // 2 000–20 000 is 32–320 N·s: its weak half staggers a 70 kg fighter, its strong end throws
  // him 2–3 m (a bomber's blast beside him as far and a metre up, a giant's blows farther), and
  // a 150 kg brute only goes for a giant's hardest. Past that the throws of a battle start to carry bodies out of
  // the fight for longer than they take to win it (see tools/throw_survey).
  float hitForceScale_ = 0.8f;

  bool dead_ = false;
  bool resting_ = false;
  ragdoll::RigDesc rigDesc_;
  std::unique_ptr<ragdoll::Ragdoll> ragdoll_;
  std::vector<Muscle> muscles_;
  std::vector<physics::Pose> poses_;  // the bones' poses of the step, kept for its storage
};

// On every muscle: the receiver the game's weapons push through. Bodies that are no ragdoll's
// muscle but answer blows all the same (a heavy animal's hide) derive their own answer.
class MuscleHit : public Component {
 public:
  // Loosens this muscle by `unpin` (1 or more: fully, for a moment) and pushes it with `force`
  // at the world point `position`.
  virtual void hit(float unpin, Vec3 force, Vec3 position);
  RagdollController* controller() const { return controller_.get(); }
  int muscleIndex() const { return index_; }

  static void reflect(TypeBuilder<MuscleHit>& t);

 private:
  friend class RagdollController;
  Ref<RagdollController> controller_;
  int index_ = -1;
};

}  // namespace bs

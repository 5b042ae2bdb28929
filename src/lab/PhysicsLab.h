#pragma once
// The Physics Lab: two groups of ragdoll humanoids walk into each other, shove, fall when a blow
// knocks them down and stand up again. A test bed for the physical world, not one of the game's
// scenes. Every logEvery game seconds it logs "lab t=… standing=… fallen=…" (a humanoid stands
// while its head is above 1 m).
//
// Each humanoid's unit object has a NavMeshAgent that walks it toward the nearest standing foe
// over the navmesh of the lab's ground; its Animator walks the bones as fast as the agent walks
// (a template without one gets a built-in walk cycle), and the ragdoll's pins keep the body on them, so bodies meet, press and shove. Blows are real hits
// through the muscles' MuscleHit receivers; a knocked-down humanoid lies limp (pin weight 0) for
// downSeconds and then gets up where it lies.
#include <memory>
#include <vector>

#include "platform/core/reflection.h"
#include "platform/core/template.h"

namespace bs {

class Animator;
class NavMeshAgent;
class RagdollController;

class PhysicsLab : public Component {
 public:
  int standingCount() const;
  int fallenCount() const;
  int humanoidCount() const { return static_cast<int>(humanoids_.size()); }
  // Times a humanoid whose head had gone below 1 m got it back above.
  int standUpCount() const { return standUps_; }

  void start() override;
  void fixedUpdate() override;

  static void reflect(TypeBuilder<PhysicsLab>& t);

 private:
  struct Humanoid {
    Ref<Object> root;
    Ref<Object> unit;  // the animated target
    Ref<RagdollController> ragdoll;
    Ref<NavMeshAgent> agent;
    Ref<Animator> animator;  // optional: without one the lab swings the bones itself
    int side = 0;
    float phase = 0;        // walk cycle
    double nextBlow = 0;    // lab seconds
    double standUpAt = -1;  // lab seconds; < 0 while not knocked down
    bool wasStanding = true;
  };

  void spawn();
  void drive(Humanoid& h);
  void animate(Humanoid& h, Vec3 velocity);
  void strike(Humanoid& attacker, Humanoid& target);
  int nearestFoe(const Humanoid& h, Vec3 pelvis) const;
  bool isStanding(const Humanoid& h) const;

  std::shared_ptr<Template> humanoid_;
  // The red group's humanoid (side 1), so the two groups can be told apart; unset, both groups
  // use `humanoid`.
  std::shared_ptr<Template> redHumanoid_;
  int perSide_ = 20;
  float spacing_ = 1.2f;       // m between neighbours of a group
  float startDistance_ = 6.0f; // m from the middle to each group's front row
  float walkSpeed_ = 1.4f;     // m/s
  float reach_ = 0.9f;         // m, pelvis to pelvis, for a blow
  float knockDownChance_ = 0.35f;
  float downSeconds_ = 1.5f;   // pin weight 0 this long after a knock-down
  float logEvery_ = 5.0f;

  std::vector<Humanoid> humanoids_;
  int64_t steps_ = 0;
  int standUps_ = 0;
};

}  // namespace bs

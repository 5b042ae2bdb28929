#pragma once
// One fighter. Once the battle has started it finds an opponent by tag, walks to it, switches
// its attack animation on and off, lands blows, takes damage from every weapon, shows a health
// bar once hurt, stumbles and stands up (ragdoll-driven units), and dies: a ragdoll-driven unit
// goes limp and untagged where it stands, any other unit is replaced by a dead-body template.
//
// Two shapes of unit exist. A ragdoll-driven unit is a root with two direct children, the unit
// object (this component) and the ragdoll object; any other unit is a root that is itself the
// unit object and names a dead-body template in `ragdoll`.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio/audio_clip.h"
#include "platform/core/reflection.h"
#include "platform/core/routine.h"
#include "platform/core/template.h"

namespace bs {

class Animator;
class AudioSource;
class HealthBar;
class NavMeshAgent;
class ParticleSystem;
class RagdollController;
class TagGrid;
class WalkArea;

class Unit : public Component {
 public:
  // Ragdoll-driven units only: the weapon's trigger deals melee damage, not Hit_Target.
  bool isUse_WeaponTrigger = true;
  float lives = 0;  // its value at start is the maximum
  float damage = 0;
  std::string attackTag;
  std::shared_ptr<Template> ragdoll;  // dead body of units that are not ragdoll-driven
  ClipRef runAudio;
  std::vector<ClipRef> au_Hello;
  std::vector<ClipRef> au_Die;
  Ref<Object> currentTarget;
  // Spread attackers over the opponents; always off for archers and the enemy side.
  bool spread = false;
  Ref<NavMeshAgent> agent;
  Ref<Object> health;
  Ref<Object> healthbar;
  float startLives = 0;
  float defaultStoppingDistance = 0;
  float DistanceToTarget = 0;  // measured in the last chasing step
  Ref<Animator> animator;
  Ref<AudioSource> source;
  std::optional<Vec3> randomTarget;  // the ground point it wanders to, once one is drawn
  Ref<WalkArea> area;
  Ref<ParticleSystem> dustEffect;
  // How many non-archer allies may already attack an opponent before this unit looks elsewhere;
  // a search that finds every opponent taken raises it for good.
  int maxAlliesPerEnemy = 1;
  bool dead = false;
  bool isUse_Puppet = false;
  Ref<RagdollController> puppet;
  bool isPuppet_LoseBalance = false;
  bool isHitTarget = false;  // a blow is landing (for 0.5 s after Hit_Target)
  bool isHitBomd = false;    // pushed lately (for 0.5 s): the pushers skip the unit
  bool isAutoChangeTarget = true;
  float timeFindTarget = 2;  // seconds between periodic searches
  float timeFindTarget_timer = 0;
  Ref<Object> nextTarget;
  float health_To_fallDown = 0.4f;  // share of startLives below which the unit is badly hurt
  bool ishealth_To_fallDown = false;
  bool isBattleStart = false;  // the unit has run its first fixed step

  void start() override;
  void fixedUpdate() override;

  void BattleStart();
  Object* findCurrentTarget();
  bool canAttack(Object* target) const;
  void Onupdate_Change_Closest_Target();
  void OnUpdate_Moving_Animation();
  void walkRandomly();
  std::optional<Vec3> getRandomPosition(const WalkArea& walkArea) const;
  void Hit_Target();
  void Push_Do_Damage_4_Target();
  void Take_Damage(float amount);
  // Marks the unit as just pushed; the mark clears itself 0.5 s later. The clearing runs on the
  // unit itself, not on the pusher, so a pusher removed within those 0.5 s cannot leave the
  // unit unpushable for the rest of the battle.
  void markHitBomd();
  void Ozo_Puppet_FallDown();
  void SoundHello();
  void SoundDie();
  void SoundRun() {}

  // Whether the unit may start or keep its attack animation: not ragdoll-driven, or standing.
  bool canSwing() const;
  // The levels of detail saw, in the fixed step at `stepTime`, the ragdoll up and pinned with no
  // change to make: nothing in the behaviour phase before the unit's own turn knocks it down, so
  // the unit's turn need not look at the body again unless it dies in it.
  void noteBodyUp(double stepTime) { bodyUpAt_ = stepTime; }
  // Whether the object shoots with an Archer (bow archers are not spread nor counted as attackers).
  static bool isArcher(const Object& object);
  // Whether the sandbox controller has woken (a sandbox match) rather than the campaign's.
  bool inSandbox() const;

  static void reflect(TypeBuilder<Unit>& t);

 private:
  Routine isHitTarget_Reset();
  Routine isHitBomb_Reset();
  Routine Ozo_Puppet_Standup();
  // While its body is thrown or lies limp the unit waits; once the body is up again it moves to it
  // (true meanwhile).
  bool followThrownBody();
  // The chase of the target standing at `there` by the unit standing at `here`: swings when in
  // reach, runs again when out of it.
  void closeIn(Vec3 here, Vec3 there);
  Routine die();
  void startDying();
  bool attacking() const;
  void setAttacking(bool on);
  // Through the step's grid of opponents when there is one (combat/UnitIndex.h), else the world.
  bool anyOpponent() const;
  Object* findCurrentTargetIn(const TagGrid& grid);
  void playRunAudio();
  void showHealth();
  void hideShadow();

  RoutineHandle hitTargetReset_;
  double bodyUpAt_ = -1;  // see noteBodyUp
  bool thrown_ = false;  // the body was thrown in an earlier step and has not got up yet
  Vec3 healthBarPlace_{0.0f};  // the health bar's own place on the unit, while it follows a thrown body
  static constexpr float kBarAboveThrownBody = 1.0f;  // m above the pelvis of a body lying down
  Ref<HealthBar> bar_;
};

}  // namespace bs

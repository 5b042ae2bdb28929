/*
 * Runs one fighter, from finding a target to dying. Each fixed step goes in a set order: choose
 * the target, check for death, follow a knocked-down body (which ends the step while it lies),
 * then close in on the target, wander or stand idle. Blows arrive between steps through operations
 * such as Hit_Target and Take_Damage, which lower lives and may knock a unit over; the death
 * itself is started by the victim's own fixedUpdate. Routines undo the timed states: hit flags
 * after half a second, let-go pins after one.
 */
#include "combat/Unit.h"

#include <algorithm>
#include <limits>

#include "audio/SoundManager.h"
#include "combat/Archer.h"
#include "combat/CombatParts.h"
#include "combat/GameManager.h"
#include "combat/SandboxMatch.h"
#include "combat/UnitIndex.h"
#include "combat/WalkArea.h"
#include "platform/anim/animator.h"
#include "platform/audio/audio_source.h"
#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/core/time.h"
#include "platform/core/world.h"
#include "platform/nav/nav_mesh_agent.h"
#include "platform/physics/physics.h"
#include "platform/ragdoll/ragdoll_controller.h"
#include "platform/render/camera_component.h"
#include "platform/render/health_bar.h"
#include "platform/render/particle_system.h"

namespace bs {

void Unit::reflect(TypeBuilder<Unit>& t) {
  t.field("isUse_WeaponTrigger", &Unit::isUse_WeaponTrigger)
      .field("lives", &Unit::lives)
      .field("damage", &Unit::damage)
      .field("attackTag", &Unit::attackTag)
      .field("ragdoll", &Unit::ragdoll)
      .field("runAudio", &Unit::runAudio)
      .field("au_Hello", &Unit::au_Hello)
      .field("au_Die", &Unit::au_Die)
      .field("spread", &Unit::spread)
      .operation("BattleStart", &Unit::BattleStart)
      .operation("Hit_Target", &Unit::Hit_Target)
      .operation("Push_Do_Damage_4_Target", &Unit::Push_Do_Damage_4_Target)
      .operation("Take_Damage", &Unit::Take_Damage)
      .operation("Ozo_Puppet_FallDown", &Unit::Ozo_Puppet_FallDown)
      .operation("SoundHello", &Unit::SoundHello)
      .operation("SoundDie", &Unit::SoundDie)
      .operation("SoundRun", &Unit::SoundRun);
}
BS_REFLECT(Unit);

namespace {
// Bounds the spread search: each fruitless pass raises the unit's limit of allies per enemy by one
// and tries again.
constexpr int kSpreadPasses = 300;

// Looks at direct children only and returns the first of that name, or null.
Object* childNamed(Object& parent, std::string_view name) {
  for (int i = 0; i < parent.transform().childCount(); i++) {
    Object& child = parent.transform().child(i).object();
    if (child.name() == name) return &child;
  }
  return nullptr;
}
}  // namespace

bool Unit::isArcher(const Object& object) { return object.getComponent<Archer>() != nullptr; }

bool Unit::inSandbox() const { return SandboxMatch::playing(engine()); }

void Unit::start() {
  Object& self = object();
  // A unit placed under a parent counts as puppet-driven, a root object does not; falling,
  // swinging and following the body all depend on this.
  isUse_Puppet = transform().parent() != nullptr;
  if (isArcher(self) || self.compareTag("Enemy")) spread = false;
  source = getComponent<AudioSource>();
  agent = getComponent<NavMeshAgent>();
  animator = getComponent<Animator>();
  maxAlliesPerEnemy = 1;

  Object* healthObject = childNamed(self, "Health");
  Object* bar = healthObject ? childNamed(*healthObject, "Healthbar") : nullptr;
  HealthBar* barShown = bar ? bar->getComponent<HealthBar>() : nullptr;
  if (!barShown) {
    // Every unit template must carry its health bar; a unit without one cannot fight.
    Log::error("unit \"" + self.path() + "\" has no HealthBar on Health/Healthbar; it stays out of the battle");
    setEnabled(false);
    return;
  }
  health = healthObject;
  healthbar = bar;
  bar_ = barShown;
  // The bar stays hidden until lives first differ from startLives, when fixedUpdate begins calling
  // showHealth.
  healthObject->setActive(false);
  barShown->setValue(1);

  // The full measure for both the bar's share and the fall threshold in Take_Damage, so it is
  // taken before any step can compare against it.
  startLives = lives;
  // Kept because walkRandomly lowers the agent's distance; fixedUpdate puts this one back once
  // there is a target.
  if (NavMeshAgent* a = agent.get()) defaultStoppingDistance = a->stoppingDistance();
  if (Object* dust = childNamed(self, "dust")) dustEffect = dust->getComponent<ParticleSystem>();
  area = world().findObjectOfType<WalkArea>();
  if (isUse_Puppet) {
    if (Object* ragdollObject = GameManager::Ozo_Find_PUPPET(&transform().root()->object())) {
      puppet = ragdollObject->getComponent<RagdollController>();
    }
  }
}

void Unit::fixedUpdate() {
  if (dead) return;
  if (!isBattleStart) {
    if (GameManager* manager = GameManager::instance.get(); manager && manager->isBattleStart) BattleStart();
    isBattleStart = true;
  }
  if (lives != startLives) showHealth();

  Object* target = currentTarget.get();
  // A target is lost when its object is gone or its tag has changed, as die() does to puppet
  // units. Asking anyOpponent first spares the search when nobody is left.
  if ((!target || !target->compareTag(attackTag)) && anyOpponent()) {
    currentTarget = findCurrentTarget();
  }
  Onupdate_Change_Closest_Target();
  // Remembered so that a death begun within this step can be told from the checks below: position
  // and body state must then be read afresh.
  const bool wasDead = dead;
  if (lives < 1 && !dead) startDying();
  // Where it stands, read once for the rest of the step: only getting up or dying moves it.
  Vec3 here = transform().position();
  // A unit that has dropped below -100 dies whatever lives it has. The test of dead keeps a second
  // die() from starting when the lives check above has just started one.
  if (here.y < -100 && !dead) startDying();
  // Saved before followThrownBody clears thrown_, since getting up can warp the unit and make
  // `here` stale.
  const bool getsUp = thrown_;
  // When bodyUpAt_ holds this very step's time, the look at the controller can be skipped, but not
  // for a unit that was thrown or has just died.
  const bool bodySeenUp = !getsUp && dead == wasDead && bodyUpAt_ == Time::time();
  if (!bodySeenUp && followThrownBody()) return;
  if (getsUp || dead != wasDead) here = transform().position();

  // Dust runs whenever the unit is not swinging. Checking isPlaying means play and stop are called
  // on a change only, not on each step.
  if (ParticleSystem* dust = dustEffect.get()) {
    const bool swinging = attacking();
    if (!swinging && !dust->isPlaying()) {
      dust->play();
    } else if (swinging && dust->isPlaying()) {
      dust->stop();
    }
  }

  target = currentTarget.get();
  if (target && target->compareTag(attackTag)) {
    const Vec3 there = target->transform().position();
    if (NavMeshAgent* a = agent.get()) {
      // Undoes the shorter distance set while wandering; closeIn uses the same value as the reach
      // of a blow.
      if (a->stoppingDistance() != defaultStoppingDistance) a->setStoppingDistance(defaultStoppingDistance);
      a->setStopped(false);
      a->requestDestination(there);
    }
    closeIn(here, there);
    return;
  }
  if (!inSandbox()) {
    walkRandomly();
    return;
  }
  Animator* anim = animator.get();
  // Once Idle is playing this test fails, so the switch to standing is not repeated on every step.
  if (anim && !anim->currentState(0).isName("Idle")) {
    anim->play("Idle", 0);
    anim->setBool("Start", false);
    if (AudioSource* s = source.get()) s->setEnabled(false);
    if (NavMeshAgent* a = agent.get()) a->setEnabled(false);
  }
}

void Unit::BattleStart() {
  Log::debug("battle start");
  if (!isUse_Puppet) return;
  // Only a kinematic ragdoll is switched over; one in any other mode is left as it is.
  if (RagdollController* p = puppet.get(); p && p->mode() == RagdollMode::kinematic) p->setMode(RagdollMode::active);
}

bool Unit::anyOpponent() const {
  // Uses the step's index when there is one and otherwise searches the world, as findCurrentTarget
  // and canAttack do too.
  const UnitIndex* index = UnitIndex::current();
  if (const TagGrid* grid = index ? index->grid(attackTag) : nullptr) return grid->anyValid();
  return world().findWithTag(attackTag) != nullptr;
}

// The same answers as the plain search below, from the grid of the step.
Object* Unit::findCurrentTargetIn(const TagGrid& grid) {
  const Vec3 here = transform().position();
  const std::vector<Object*>& candidates = grid.objects();
  if (!spread) {
    const int nearest = grid.nearest(here);
    return nearest < 0 ? nullptr : candidates[static_cast<size_t>(nearest)];
  }
  // The grid's list may hold entries that are no longer valid, so only the valid ones set the
  // number of attempts in a pass.
  size_t count = 0;
  for (int i = 0; i < static_cast<int>(candidates.size()); i++) count += grid.valid(i);
  std::vector<char> taken(candidates.size(), 0);
  int target = -1;
  // Take two enemies with one melee attacker each and a limit of 1: the first pass tries the
  // nearer, marks it taken, tries the other and fails on both. The limit becomes 2, the marks are
  // cleared, and the second pass returns the nearer one.
  for (int pass = 0; pass < kSpreadPasses; pass++) {
    for (size_t attempt = 0; attempt < count; attempt++) {
      if (const int nearest = grid.nearest(here, &taken); nearest >= 0) target = nearest;
      if (target >= 0 && canAttack(candidates[static_cast<size_t>(target)])) return candidates[static_cast<size_t>(target)];
      if (target >= 0) taken[static_cast<size_t>(target)] = 1;
    }
    // The raised limit stays with the unit, so its later searches start from it.
    maxAlliesPerEnemy += 1;
    std::fill(taken.begin(), taken.end(), 0);
  }
  Log::error("Infinite loop");
  return nullptr;
}

Object* Unit::findCurrentTarget() {
  const UnitIndex* index = UnitIndex::current();
  if (const TagGrid* grid = index ? index->grid(attackTag) : nullptr) return findCurrentTargetIn(*grid);
  const std::vector<Object*> candidates = world().findObjectsWithTag(attackTag);
  const Vec3 here = transform().position();
  // The strict comparison lets the earlier of two equally near objects win; an empty list gives
  // null.
  auto nearestOf = [&](const std::vector<Object*>& objects) -> Object* {
    Object* best = nullptr;
    float bestDistance = std::numeric_limits<float>::infinity();
    for (Object* o : objects) {
      const float d = distance(here, o->transform().position());
      if (d < bestDistance) {
        bestDistance = d;
        best = o;
      }
    }
    return best;
  };
  if (!spread) return nearestOf(candidates);

  // Shrinks by one refused target per attempt and is refilled for the next pass, doing the work of
  // the `taken` marks in the grid search.
  std::vector<Object*> available = candidates;
  Object* target = nullptr;
  for (int pass = 0; pass < kSpreadPasses; pass++) {
    for (size_t attempt = 0; attempt < candidates.size(); attempt++) {
      if (Object* nearest = nearestOf(available)) target = nearest;
      if (target && canAttack(target)) return target;
      std::erase(available, target);
    }
    maxAlliesPerEnemy += 1;
    available = candidates;
  }
  Log::error("Infinite loop");
  return nullptr;
}

// Counts the units of this unit's own tag that already aim at the target. Archers are left out, as
// are tagged objects without a Unit. The comparison is strict: a limit of 1 admits only a target
// that none of those counted aims at.
bool Unit::canAttack(Object* target) const {
  int attackers = 0;
  auto count = [&](Object* ally) {
    const Unit* unit = ally->getComponent<Unit>();
    if (unit && unit->currentTarget == target && !isArcher(*ally)) attackers++;
  };
  const UnitIndex* index = UnitIndex::current();
  if (const TagGrid* allies = index ? index->grid(object().tag()) : nullptr) {
    for (int i = 0; i < static_cast<int>(allies->objects().size()); i++) {
      if (allies->valid(i)) count(allies->objects()[static_cast<size_t>(i)]);
    }
  } else {
    for (Object* ally : world().findObjectsWithTag(object().tag())) count(ally);
  }
  return attackers < maxAlliesPerEnemy;
}

void Unit::Onupdate_Change_Closest_Target() {
  if (!isAutoChangeTarget) return;
  timeFindTarget_timer += Time::fixedDeltaTime();
  // The timer adds up fixed steps, and the costly search runs only once it has passed
  // timeFindTarget.
  if (timeFindTarget_timer <= timeFindTarget) return;
  timeFindTarget_timer = 0;
  nextTarget = findCurrentTarget();
  // A search that finds nobody leaves the present target in place.
  if (nextTarget && !(nextTarget == currentTarget)) currentTarget = nextTarget;
}

// A unit without a puppet can swing at any time. A puppet unit needs a controller with pins
// holding and its balance kept, so one whose controller is missing cannot swing.
bool Unit::canSwing() const {
  if (!isUse_Puppet) return true;
  const RagdollController* p = puppet.get();
  return p && p->pinWeight() != 0 && !isPuppet_LoseBalance;
}

// The animator's flag is the only record of a swing. Without an animator this stays false even
// after setAttacking(true), which is why closeIn reads it back.
bool Unit::attacking() const {
  const Animator* anim = animator.get();
  return anim && anim->getBool("Attacking");
}

void Unit::setAttacking(bool on) {
  if (Animator* anim = animator.get()) anim->setBool("Attacking", on);
}

void Unit::playRunAudio() {
  AudioSource* s = source.get();
  // The clip in place serves as the marker: if it is already the run clip, a repeated call does
  // not start it over.
  if (!s || s->clip() == runAudio) return;
  s->setClip(runAudio);
  s->play();
}

void Unit::OnUpdate_Moving_Animation() {
  Object* target = currentTarget.get();
  if (!target) return;
  closeIn(transform().position(), target->transform().position());
}

// Turning to the target moves neither it nor the unit: the distance measured first holds for the
// whole step.
void Unit::closeIn(Vec3 here, Vec3 there) {
  NavMeshAgent* a = agent.get();
  // The agent halts at the same distance at which blows begin, so a unit that has arrived is in
  // reach.
  const float reach = a ? a->stoppingDistance() : defaultStoppingDistance;
  DistanceToTarget = distance(there, here);
  bool swinging = attacking();
  if (DistanceToTarget <= reach) {
    // Looks at the target's x and z but at its own height, so the unit turns without tilting up or
    // down a slope.
    transform().lookAt(Vec3(there.x, here.y, there.z));
    if (AudioSource* s = source.get()) s->stop();
    if (!swinging && canSwing()) {
      setAttacking(true);
      swinging = attacking();
    }
  }
  if (!swinging) return;
  // A puppet that lost its pins or balance in mid-swing has the swing cut off here, whatever the
  // distance.
  if (isUse_Puppet && !canSwing()) {
    setAttacking(false);
    if (AudioSource* s = source.get()) s->stop();
    return;
  }
  // With a reach of 2, a target at 2.0 is still struck; at 2.1 the swing ends and the run sound
  // may return.
  if (DistanceToTarget > reach) {
    setAttacking(false);
    playRunAudio();
  }
}

void Unit::walkRandomly() {
  const WalkArea* walkArea = area.get();
  if (!walkArea) return;
  NavMeshAgent* a = agent.get();
  // A new place is chosen within 3 m of the old one, so the agent must be allowed closer than
  // that: with a stopping distance of 5 it would halt at 5 m and never get a new goal.
  if (a && a->stoppingDistance() > 2) a->setStoppingDistance(2);
  if (!randomTarget || distance(transform().position(), *randomTarget) < 3) {
    // May come back empty when no ground was hit; the unit then does nothing more in this step and
    // tries again in the next.
    randomTarget = getRandomPosition(*walkArea);
  }
  if (!randomTarget) return;
  if (attacking()) {
    setAttacking(false);
    if (AudioSource* s = source.get(); s && s->clip() != runAudio) {
      Log::debug("walk Randomly - Play run audio");
      playRunAudio();
    }
  }
  if (a && a->isActiveAndEnabled()) {
    a->setStopped(false);
    a->requestDestination(*randomTarget);
  }
}

std::optional<Vec3> Unit::getRandomPosition(const WalkArea& walkArea) const {
  const Vec3 c = walkArea.center;
  const Vec3 size = walkArea.area;
  const float x = Random::range(c.x - size.x / 2, c.x + size.x / 2);
  const float z = Random::range(c.z - size.z / 2, c.z + size.z / 2);
  // The ray starts at the top of the area's box and is as long as the box is high: with centre y 0
  // and height 10 it runs from 5 down to -5, so ground outside the box is not found.
  const auto hit = Physics::raycast(Vec3(x, c.y + size.y / 2, z), Vec3(0, -1, 0), size.y);
  if (!hit) return std::nullopt;
  return hit->point;
}

void Unit::Hit_Target() {
  Object* target = currentTarget.get();
  if (!target || !target->compareTag(attackTag)) return;
  Unit* victim = target->getComponent<Unit>();
  if (!victim) return;
  isHitTarget = true;
  // Stops the reset still waiting from an earlier blow, so the flag lasts half a second from the
  // latest one: after blows at 0 and 0.3 s it drops at 0.8 s, not at 0.5.
  if (hitTargetReset_) stopRoutine(hitTargetReset_);
  hitTargetReset_ = startRoutine(isHitTarget_Reset());
  // For a puppet unit with weapon triggers this call only marks the hit and deals no damage
  // itself.
  if (isUse_Puppet && isUse_WeaponTrigger) return;
  victim->Take_Damage(damage * GameManager::Damage_Ratio());
}

// Deals the plain damage, without the ratio Hit_Target applies and without checking the target's
// tag.
void Unit::Push_Do_Damage_4_Target() {
  Object* target = currentTarget.get();
  if (Unit* victim = target ? target->getComponent<Unit>() : nullptr) victim->Take_Damage(damage);
}

void Unit::Take_Damage(float amount) {
  lives -= amount;
  auto bleed = [this] {
    if (GameManager* manager = GameManager::instance.get()) manager->Create_Blood_for_Unit(transform().position());
  };
  // If health_To_fallDown were 0.3 and the unit started with 100 lives, the threshold would be 30.
  // The first blow to bring it below that always knocks it down. Later ones draw blood by chance,
  // or surely at 0 lives or less, and only then may fell it; above the threshold a single draw
  // decides both.
  const float threshold = health_To_fallDown * startLives;
  if (lives < threshold) {
    if (!ishealth_To_fallDown) {
      ishealth_To_fallDown = true;
      Ozo_Puppet_FallDown();
      bleed();
      return;
    }
    if (Random::value() > 0.5f || lives <= 0) {
      bleed();
      if (Random::value() > 0.4f) Ozo_Puppet_FallDown();
    }
    return;
  }
  if (Random::value() > 0.8f) {
    bleed();
    Ozo_Puppet_FallDown();
  }
}

void Unit::markHitBomd() {
  isHitBomd = true;
  startRoutine(isHitBomb_Reset());
}

void Unit::Ozo_Puppet_FallDown() {
  if (!isUse_Puppet) return;
  RagdollController* p = puppet.get();
  if (!p) return;
  // Zero pin weight is what the other methods read as lying down: canSwing refuses and
  // followThrownBody holds the unit until the routine below restores the pins.
  p->setPinWeight(0);
  startRoutine(Ozo_Puppet_Standup());
}

Routine Unit::isHitTarget_Reset() {
  co_await wait(0.5);
  isHitTarget = false;
}

Routine Unit::isHitBomb_Reset() {
  co_await wait(0.5);
  isHitBomd = false;
}

Routine Unit::Ozo_Puppet_Standup() {
  co_await wait(1.0);
  // The controller is fetched anew after the wait, as it may have gone in the meantime.
  if (RagdollController* p = puppet.get()) p->setPinWeight(1);
}

// The pins of a thrown body let go, so the body flies free of its unit; so do those of a unit
// that falls down limp (a stumble, a bad wound). The unit keeps still meanwhile and then steps
// to where the body came down: the body gets up where it lies rather than being hauled back
// through the air to where the unit stood, or dragged along behind a unit walking on.
bool Unit::followThrownBody() {
  // Returns true while the body is down, which ends the caller's step. It returns false both for a
  // standing unit and in the step where it gets up, so that step goes on as usual.
  RagdollController* body = isUse_Puppet ? puppet.get() : nullptr;
  if (!body) return false;
  // Looked up only when needed: this runs for every unit every step, mostly standing.
  if (body->isKnockedDown() || body->pinWeight() <= 0) {
    NavMeshAgent* a = agent.get();
    Object* pelvis = firstMuscle(*body);
    Object* bar = health.get();
    // Saved only on the first step of a fall, before the bar is moved below; a later save would
    // record the moved place instead.
    if (!thrown_ && bar) healthBarPlace_ = bar->transform().localPosition();
    thrown_ = true;
    if (a) a->setStopped(true);
    if (attacking()) setAttacking(false);
    // The health bar goes with the body, not with the unit left behind.
    if (bar && pelvis) bar->transform().setPosition(pelvis->transform().position() + Vec3(0, kBarAboveThrownBody, 0));
    return true;
  }
  if (!thrown_) return false;
  // Reached once per fall, on the first step with the pins back and the body no longer knocked
  // down.
  thrown_ = false;
  NavMeshAgent* a = agent.get();
  Object* pelvis = firstMuscle(*body);
  Object* bar = health.get();
  if (pelvis && a) {
    // Only x and z come from the pelvis; the unit keeps its own height, because the pelvis need
    // not lie at the level of the unit's origin.
    const Vec3 lies = pelvis->transform().position();
    a->warp(Vec3(lies.x, transform().position().y, lies.z));
  }
  if (bar) bar->transform().setLocalPosition(healthBarPlace_);
  return false;
}

void Unit::startDying() { startRoutine(die()); }

Routine Unit::die() {
  // Set before anything else, as fixedUpdate relies on it to start only one death.
  dead = true;
  Object& self = object();
  // Without a puppet the unit is replaced by a copy of its ragdoll template and destroyed. With
  // one, the object stays on the field as its own corpse and is only switched off piece by piece.
  if (!GameManager::Ozo_Find_PUPPET(&transform().root()->object())) {
    if (Object* body = instantiate(ragdoll, transform().position(), transform().rotation()))
      body->setLayer(physics::kDeadBodyLayer);
    co_await endOfFrame();
    // This routine ends with its component, so `self` is still alive here.
    destroy(&self);
    hideShadow();
    co_return;
  }
  // Losing the tag takes the corpse out of target searches and out of the Skirmish's count of who
  // is left.
  self.setTag("Untagged");
  self.setLayer(physics::kDeadBodyLayer);
  // The dead swing no more: their animation events would still land blows.
  setAttacking(false);
  // A dead unit's agent would stay in the crowd as an invisible post that the living walk round.
  if (NavMeshAgent* a = agent.get()) a->setEnabled(false);
  if (AudioSource* s = source.get()) s->setEnabled(false);
  if (Object* h = health.get()) h->setActive(false);
  if (RagdollController* p = puppet.get()) p->kill();
  hideShadow();
}

void Unit::hideShadow() {
  if (Object* shadow = childNamed(object(), "SpriteShadow")) shadow->setActive(false);
}

void Unit::showHealth() {
  Object* h = health.get();
  if (!h) return;
  if (!h->activeSelf()) h->setActive(true);
  // With the unit at x = 5 and the camera at x = 0, the point looked at is x = 10, on the far side
  // of the unit.
  if (Camera* camera = Camera::main()) {
    // The bar faces the way the camera looks through the unit, so it reads flat on screen.
    h->transform().lookAt(2.0f * transform().position() - camera->transform().position());
  }
  // The bar draws a share of its length: lives left of those the unit started with.
  if (HealthBar* b = bar_.get()) b->setValue(startLives > 0 ? std::clamp(lives / startLives, 0.0f, 1.0f) : 0.0f);
}

void Unit::SoundHello() {
  SoundManager* sounds = SoundManager::instance.get();
  if (!sounds) return;
  // A unit without greetings of its own uses the manager's general one; SoundDie has no such
  // fallback and stays silent.
  if (au_Hello.empty()) {
    sounds->soundHello();
    return;
  }
  // An empty entry in the list plays nothing when it is drawn.
  if (const ClipRef& clip = au_Hello[static_cast<size_t>(Random::range(0, static_cast<int>(au_Hello.size())))]) {
    sounds->sound(clip);
  }
}

void Unit::SoundDie() {
  SoundManager* sounds = SoundManager::instance.get();
  if (!sounds || au_Die.empty()) return;
  if (const ClipRef& clip = au_Die[static_cast<size_t>(Random::range(0, static_cast<int>(au_Die.size())))]) {
    sounds->sound(clip);
  }
}

}  // namespace bs

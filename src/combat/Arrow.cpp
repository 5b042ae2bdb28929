/*
 * Flies an arrow and settles what its first decisive contact does. The trigger passes each struck
 * object to onTouch, which picks the shield, body or ground outcome by tag. All three outcomes
 * clear isTouchEnable, so later contacts are ignored. Body and ground hits then run
 * arrow_Explosion, which hands the arrow's damage and tag to the blast it creates.
 */
#include "combat/Arrow.h"

#include "audio/SoundManager.h"
#include "combat/Arrow_explore.h"
#include "combat/CombatParts.h"
#include "combat/GameManager.h"
#include "combat/Ozo_TriggerPusher_Bomb.h"
#include "combat/Unit.h"
#include "platform/core/world.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigidbody.h"
#include "platform/ragdoll/ragdoll_controller.h"

namespace bs {

namespace {
constexpr float kMinTurnSpeed = 1e-3f;  // m/s: slower than this the arrow keeps its heading

Object& rootOf(Object& o) { return o.transform().root()->object(); }
}  // namespace

void Arrow::reflect(TypeBuilder<Arrow>& t) {
  t.field("arrowExplosion_refabs", &Arrow::arrowExplosion_refabs)
      .field("isArrow_Stay", &Arrow::isArrow_Stay)
      .field("isExploreObj_Stay", &Arrow::isExploreObj_Stay)
      .field("percent_Damage", &Arrow::percent_Damage)
      .field("isAutoRotate", &Arrow::isAutoRotate)
      .field("myDamage", &Arrow::myDamage)
      .field("Attack_Tag", &Arrow::Attack_Tag)
      .field("isStay_Enable", &Arrow::isStay_Enable)
      .field("auTouch_Shield", &Arrow::auTouch_Shield)
      .field("auTouch_Body", &Arrow::auTouch_Body)
      .field("auTouch_Ground", &Arrow::auTouch_Ground)
      .field("isTouchEnable", &Arrow::isTouchEnable)
      .operation("arrow_Explosion", &Arrow::arrow_Explosion);
}
BS_REFLECT(Arrow);

// The timer starts with the arrow and is independent of what it hits, so it also removes arrows
// that missed, bounced or stuck.
void Arrow::start() { destroy(&object(), kLifeSeconds); }

void Arrow::update() {
  Rigidbody* body = getComponent<Rigidbody>();
  // A bounce clears isStay_Enable, so the arrow flies back without turning round to face its new
  // direction.
  if (!body || !isAutoRotate || !isStay_Enable) return;
  const Vec3 v = body->velocity();
  if (glm::length(v) > kMinTurnSpeed) transform().setRotation(lookRotation(v));
}

void Arrow::onTriggerEnter(Collider& other) { onTouch(other.object()); }

void Arrow::onTouch(Object& struck) {
  if (!isTouchEnable) return;
  // The shield carries its own tag, so its side is read from the unit found under its root. This
  // test comes before the body test; a shield of another side falls through to the tests below.
  if (struck.compareTag("Shield")) {
    Object* owner = GameManager::Ozo_FindChild_Unit_Puppet(&rootOf(struck));
    if (owner && owner->compareTag(Attack_Tag)) return bounceOffShield();
  }
  if (struck.compareTag(Attack_Tag) && isStay_Enable) return stickInBody(struck);
  if (struck.compareTag("Battle ground")) return hitGround();
  // Allied shields and bodies and untagged objects: the arrow flies on.
}

void Arrow::bounceOffShield() {
  isStay_Enable = false;
  isTouchEnable = false;
  // The negative factor reverses the flight: a velocity of (10, 0, 0) becomes (-4, 0, 0).
  if (Rigidbody* body = getComponent<Rigidbody>()) body->setVelocity(body->velocity() * kBounce);
  play(auTouch_Shield);
}

void Arrow::stickInBody(Object& struck) {
  isAutoRotate = false;
  isTouchEnable = false;
  if (Rigidbody* body = getComponent<Rigidbody>()) {
    body->setVelocity(Vec3(0.0f));
    body->setIsKinematic(true);
  }
  // A stuck arrow never reacts again: its trigger leaves the physics world rather than follow
  // every step of what holds it (200 stuck arrows cost more than a whole battle's triggers).
  if (Collider* trigger = getComponent<Collider>()) trigger->setEnabled(false);
  Arrow_Stay_In_Enemy(&struck);
  // With myDamage 10, percent_Damage 1 and the default ratio range, the victim loses between 8 and
  // 12. Only a Unit on the struck object itself is hurt; parents are not searched.
  if (Unit* victim = struck.getComponent<Unit>()) victim->Take_Damage(myDamage * percent_Damage * GameManager::Damage_Ratio());
  // Runs after the arrow is attached and the damage dealt, because it may destroy the arrow.
  // Without an explosion template it returns at once and the arrow stays stuck until its life
  // ends.
  arrow_Explosion();
  play(auTouch_Body);
}

void Arrow::hitGround() {
  isAutoRotate = false;
  isTouchEnable = false;
  // The ground removes the arrow even with isArrow_Stay set. The calls below still use this
  // object, so they rely on destroy not tearing it down at once.
  destroy(&object());
  arrow_Explosion();
  play(auTouch_Ground);
}

void Arrow::Arrow_Stay_In_Enemy(Object* enemy) {
  if (!enemy) return;
  // The struck object is the fallback holder when there is no puppet, no controller on it, or no
  // muscle yet.
  Object* holder = enemy;
  if (Object* puppet = GameManager::Ozo_Find_PUPPET(&rootOf(*enemy))) {
    const RagdollController* ragdoll = puppet->getComponent<RagdollController>();
    if (Object* muscle = ragdoll ? firstMuscle(*ragdoll) : nullptr) holder = muscle;
  }
  transform().setParent(&holder->transform(), true);
}

void Arrow::arrow_Explosion() {
  if (!arrowExplosion_refabs) return;
  Object* blast = arrowExplosion_refabs->instantiate(transform().position(), Quat(1, 0, 0, 0));
  if (blast) {
    if (Arrow_explore* explosion = blast->getComponent<Arrow_explore>()) {
      // The explosion reads these fields when its delayed check runs, so they must be filled in
      // right after it is created.
      explosion->myDamage = myDamage;
      explosion->Attack_Tag = Attack_Tag;
    }
    // Only direct children of the blast are searched for bombs; deeper ones would keep their own
    // damage and tag.
    for (int i = 0; i < blast->transform().childCount(); i++) {
      if (auto* bomb = blast->transform().child(i).object().getComponent<Ozo_TriggerPusher_Bomb>()) {
        bomb->myDamage = myDamage;
        bomb->Attack_Tag = Attack_Tag;
      }
    }
    if (!isExploreObj_Stay) destroy(blast, kExplosionSeconds);
  }
  // Staying only disables this component: the object remains visible where it is until the timer
  // from start removes it.
  if (isArrow_Stay) {
    setEnabled(false);
  } else {
    destroy(&object());
  }
}

void Arrow::play(const ClipRef& clip) {
  if (!clip) return;
  if (SoundManager* sounds = SoundManager::instance.get()) sounds->sound(clip);
}

}  // namespace bs

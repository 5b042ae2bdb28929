/*
 * Times, spawns and throws a bow shot, using helpers that take the shooter's data as arguments.
 * The frame update watches the animation loop and starts a routine that spawns the arrow and
 * raises addArrowForce; the late update sees that flag, pushes the arrow at the target and lowers
 * it. A second flag, shooting, spaces the shots independently of whether the throw has happened
 * yet.
 */
#include "combat/Archer.h"

#include <cmath>

#include "combat/Arrow.h"
#include "combat/Unit.h"
#include "platform/anim/animator.h"
#include "platform/core/world.h"
#include "platform/physics/rigidbody.h"

namespace bs {

namespace shot {

Vec3 localThrow(float strength, float rise, float forward, float upward) {
  // For a target 20 m away and 2 m higher, at default scales, lift is 2 * 45 + 20 * 12 = 330 and
  // push is 20 * 55 = 1100.
  return Vec3(0, upward * (rise * kLiftPerHeight + strength * kLiftPerMetre), strength * kPushPerMetre * forward);
}

float loopPosition(const Animator& animator) {
  // Whole loops are dropped: 3.97 gives 0.97, which is past the release point.
  const double t = animator.currentState(0).normalizedTime;
  return static_cast<float>(t - std::floor(t));
}

Object* spawnArrow(const std::shared_ptr<Template>& arrow, Object* spawner, const Unit& shooter) {
  if (!arrow || !spawner) return nullptr;
  const Transform& at = spawner->transform();
  Object* copy = arrow->instantiate(at.position(), at.rotation());
  if (!copy) return nullptr;
  Arrow* flight = copy->getComponent<Arrow>();
  if (!flight) {
    destroy(copy);
    return nullptr;
  }
  flight->myDamage = shooter.damage;
  flight->Attack_Tag = shooter.attackTag;
  return copy;
}

bool throwArrow(Object& arrow, const Object& shooter, Vec3 localForce) {
  Rigidbody* body = arrow.getComponent<Rigidbody>();
  if (!body) return false;
  const Vec3 world = shooter.transform().rotation() * localForce;
  // A NaN or infinite force also returns false, leaving the body unpushed.
  if (!std::isfinite(world.x) || !std::isfinite(world.y) || !std::isfinite(world.z)) return false;
  body->addForce(world, ForceMode::force);
  return true;
}

void requireFlyingShot(const std::shared_ptr<Template>& arrow, CompileContext& ctx) {
  if (!arrow) return;
  bool hasArrow = false, hasBody = false;
  // Only the root's own components are read; when both are missing, the message names Arrow.
  const Json& components = arrow->mergedJson().value("components", Json::array());
  for (const Json& c : components) {
    if (!c.is_object()) continue;
    const std::string type = c.value("type", "");
    hasArrow |= type == "Arrow";
    hasBody |= type == "Rigidbody";
  }
  if (hasArrow && hasBody) return;
  ctx.fail("a shot template whose root holds an Arrow and a Rigidbody (\"" + arrow->resourcePath() + "\" has no " +
           (hasArrow ? "Rigidbody" : "Arrow") + ")");
}

}  // namespace shot

void Archer::reflect(TypeBuilder<Archer>& t) {
  t.field("arrow", &Archer::arrow, shot::requireFlyingShot)
      .field("arrowSpawner", &Archer::arrowSpawner)
      .field("animationArrow", &Archer::animationArrow)
      .operation("Go_Shoot", &Archer::Go_Shoot);
}
BS_REFLECT(Archer);

void Archer::start() {
  animator = getComponent<Animator>();
  unit_ = getComponent<Unit>();
}

bool Archer::wantsToShoot(float loop) const {
  const Unit* unit = unit_.get();
  const Animator* anim = animator.get();
  // The last 5% of a loop can span several frames, so without the shooting test each of them would
  // start another shot.
  return anim && anim->getBool("Attacking") && loop >= shot::kRelease && !shooting && unit && unit->currentTarget;
}

void Archer::update() {
  const Animator* anim = animator.get();
  // With no animator the position is 0, which neither shoots nor shows the hand arrow.
  const float loop = anim ? shot::loopPosition(*anim) : 0.0f;
  if (wantsToShoot(loop)) Go_Shoot();
  if (Object* hand = animationArrow.get()) {
    const bool drawn = loop > shot::kDrawStart && loop < shot::kRelease;
    if (hand->activeSelf() != drawn) hand->setActive(drawn);
  }
}

void Archer::Go_Shoot() { startRoutine(shoot()); }

Routine Archer::shoot() {
  shooting = true;
  if (const Unit* unit = unit_.get()) newArrow = shot::spawnArrow(arrow, arrowSpawner.get(), *unit);
  addArrowForce = true;
  co_await wait(shot::kShotSeconds);
  shooting = false;
}

void Archer::lateUpdate() {
  if (!addArrowForce) return;
  const Unit* unit = unit_.get();
  Object* target = unit ? unit->currentTarget.get() : nullptr;
  Object* flying = newArrow.get();
  // Leaving here keeps addArrowForce raised, so the throw is tried again next frame.
  if (!target || !flying || !arrowSpawner) return;
  const Vec3 from = transform().position();
  const Vec3 to = target->transform().position();
  shootingForce = glm::distance(from, to);
  shot::throwArrow(*flying, object(), shot::localThrow(shootingForce, to.y - from.y));
  // Lowered whatever throwArrow returned, so a shot gets one push at most.
  addArrowForce = false;
}

}  // namespace bs

/*
 * Copies what the pushers need out of engine colliders into small views, one for each collider a
 * sphere query returns.
 */
#include "combat/CombatParts.h"

#include "platform/physics/physics.h"
#include "platform/ragdoll/ragdoll_controller.h"

namespace bs {

ColliderView viewOf(const Collider& collider) {
  ColliderView view;
  view.object = &collider.object();
  view.layer = collider.object().layer();
  view.position = collider.position();
  // The receiver is looked up on the body's object, so a collider placed elsewhere than its body
  // still finds it.
  if (Rigidbody* body = collider.attachedRigidbody()) view.hitReceiver = body->object().getComponent<MuscleHit>();
  return view;
}

Object* firstMuscle(const RagdollController& body) {
  return body.muscles().empty() ? nullptr : body.muscles().front().object.get();
}

std::vector<ColliderView> collidersInSphere(Vec3 center, float radius) {
  std::vector<ColliderView> out;
  for (const Collider* c : Physics::overlapSphere(center, radius)) out.push_back(viewOf(*c));
  return out;
}

}  // namespace bs

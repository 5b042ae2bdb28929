#pragma once
// What the pushers see of the colliders a blow, a blast or an explosion reaches, and the muscle of
// a body that arrows stick in and health bars follow. Everything else combat asks of the engine
// it asks of the engine's own components on the unit: NavMeshAgent, Animator, RagdollController,
// ParticleSystem, HealthBar, Rigidbody and MuscleHit.
#include <vector>

#include "platform/core/object.h"

namespace bs {

class Collider;
class MuscleHit;
class RagdollController;

// A collider as the pushers see it: its object, its layer, its position and the hit receiver of
// the body it is attached to.
struct ColliderView {
  Ref<Object> object;
  int layer = 0;
  Vec3 position{0.0f};
  Ref<MuscleHit> hitReceiver;  // empty when the attached body carries none
};

ColliderView viewOf(const Collider& collider);

// The first muscle of the body (the pelvis), or null before the controller has built its muscles.
Object* firstMuscle(const RagdollController& body);

// Every collider of the physics world whose volume meets the sphere, in the world's order
// (creation order).
std::vector<ColliderView> collidersInSphere(Vec3 center, float radius);

}  // namespace bs

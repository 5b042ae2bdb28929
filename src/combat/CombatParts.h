#pragma once
// What the pushers see of the colliders a blow, a blast or an explosion reaches. Everything else
// combat asks of the engine it asks of the engine's own components on the unit: NavMeshAgent,
// Animator, RagdollController, ParticleSystem, HealthBar, Rigidbody and MuscleHit.
#include <functional>
#include <vector>

#include "platform/core/object.h"

namespace bs {

class Collider;
class Engine;
class MuscleHit;

// A collider as the pushers see it: its object, its layer, its position and the hit receiver of
// the body it is attached to.
struct ColliderView {
  Ref<Object> object;
  int layer = 0;
  Vec3 position{0.0f};
  Ref<MuscleHit> hitReceiver;  // empty when the attached body carries none
};

ColliderView viewOf(const Collider& collider);

// The sphere query of one engine's pushers. Empty, the physics world answers; a test sets its own
// answer on its own engine to choose exactly which muscles a pusher meets.
struct SphereQuery {
  std::function<std::vector<ColliderView>(Vec3 center, float radius)> answer;
};

// Every collider whose volume meets the sphere, in the physics world's order (creation order).
std::vector<ColliderView> collidersInSphere(Engine& engine, Vec3 center, float radius);

}  // namespace bs

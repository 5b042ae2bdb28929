#pragma once
// The hit receiver of a unit that has no ragdoll (an animal). The pushers only strike units
// through a layer-9 collider whose body answers hits, so an animal carries one ("Hide", on a
// kinematic body that follows it) with this receiver on the body's object. The animal is too
// heavy to be thrown about: a shove costs it lives through the pusher, as for any unit, but does
// not move it. The receiver keeps the last hit so that effects and tests can see it landed.
#include "platform/core/reflection.h"
#include "platform/ragdoll/ragdoll_controller.h"

namespace bs {

class BodyHit : public MuscleHit {
 public:
  void hit(float unpin, Vec3 force, Vec3 position) override;

  int hits() const { return hits_; }
  Vec3 lastForce() const { return lastForce_; }

  static void reflect(TypeBuilder<BodyHit>& t);

 private:
  int hits_ = 0;
  Vec3 lastForce_{0.0f};
};

}  // namespace bs

#pragma once
// What a ragdoll-driven soldier looks like. The body the player sees has to be the physical one:
// when a blow loosens the ragdoll, the limbs that fly are the muscles, not the animated bones. So
// the dress sits on the muscles, which the ragdoll controller only makes when it wakes.
//
// On the ragdoll object, after its RagdollController. When it wakes it gives every muscle a
// coloured capsule of the muscle's own size (skin for the head, `shirt` for trunk and arms,
// `trousers` for hips and legs) and moves the children of the child "Dress/<bone name>" (helmets,
// weapons, shields: any objects, colliders included) onto the muscle of that name. Dress objects
// are authored as they sit on a 1.8 m soldier standing facing +z: relative to the bone's joint, in
// the body's axes (x right, y up, z forward); a taller or shorter skeleton scales them with it.
#include "platform/core/reflection.h"

namespace bs {

class RagdollDress : public Component {
 public:
  Color skin{0.87f, 0.68f, 0.54f, 1};
  Color shirt{0.75f, 0.12f, 0.1f, 1};
  Color trousers{0.28f, 0.24f, 0.2f, 1};
  // Thicker or thinner than the physical capsule (1: the same).
  float bulk = 1.15f;

  void awake() override;
  void start() override;

  static void reflect(TypeBuilder<RagdollDress>& t);

 private:
  void dress();
  bool dressed_ = false;
};

}  // namespace bs

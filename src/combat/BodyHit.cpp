/*
 * Counts hits and keeps the latest force, ignoring unpin and position.
 */
#include "combat/BodyHit.h"

namespace bs {

void BodyHit::reflect(TypeBuilder<BodyHit>& t) { t.operation("hit", &BodyHit::hit); }
BS_REFLECT(BodyHit);

void BodyHit::hit(float, Vec3 force, Vec3) {
  hits_++;
  lastForce_ = force;
}

}  // namespace bs

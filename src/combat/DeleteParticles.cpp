/*
 * Files a dead body under the manager, if there is one, and tosses it once with a random force.
 */
#include "combat/DeleteParticles.h"

#include "combat/GameManager.h"
#include "platform/core/random.h"
#include "platform/physics/rigidbody.h"

namespace bs {

void DeleteParticles::reflect(TypeBuilder<DeleteParticles>& t) { t.operation("PushMe", &DeleteParticles::PushMe); }
BS_REFLECT(DeleteParticles);

void DeleteParticles::start() {
  if (GameManager* manager = GameManager::instance.get()) manager->Ragdoll_Add(&object());
  PushMe();
}

void DeleteParticles::PushMe() {
  const Vec3 r = Random::insideUnitSphere();
  // The sideways part is at most 1 against 1 upwards, so the tilt never exceeds 45 degrees.
  // Normalizing below leaves the strength to Force_Push alone.
  Force_Direct = Vec3(r.x, 1.0f, r.z);
  Force_Push = Random::range(Force_Push_Min, Force_Push_Max);
  if (auto* body = getComponent<Rigidbody>()) body->addForce(glm::normalize(Force_Direct) * Force_Push);
}

}  // namespace bs

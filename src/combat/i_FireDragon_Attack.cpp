/*
 * Registers the hit reaction as an operation that can be invoked by name, next to the two fields
 * it works on.
 */
#include "combat/i_FireDragon_Attack.h"

#include "platform/render/particle_system.h"

namespace bs {

void i_FireDragon_Attack::reflect(TypeBuilder<i_FireDragon_Attack>& t) {
  t.field("objectShow", &i_FireDragon_Attack::objectShow)
      .field("fireParticle", &i_FireDragon_Attack::fireParticle)
      .operation("OnHitTouch", &i_FireDragon_Attack::OnHitTouch);
}
BS_REFLECT(i_FireDragon_Attack);

void i_FireDragon_Attack::OnHitTouch() {
  for (const Ref<Object>& o : objectShow) {
    if (Object* shown = o.get(); shown && !shown->activeInHierarchy()) shown->setActive(true);
  }
  Object* fireObject = fireParticle.get();
  // With no object set, or one without a particle system, the hit still shows the objects but
  // plays nothing.
  if (ParticleSystem* fire = fireObject ? fireObject->getComponent<ParticleSystem>() : nullptr) fire->play();
}

}  // namespace bs

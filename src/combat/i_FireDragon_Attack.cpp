#include "combat/i_FireDragon_Attack.h"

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
  if (ParticlePart* fire = linkPart<ParticlePart>(fireParticle.get())) fire->play();
}

}  // namespace bs

/*
 * Checks its settings, draws one copy count and one force for the whole burst, then spawns the
 * copies at its own position and pushes each its own way.
 */
#include "combat/Ozo_Multi_Object.h"

#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/physics/rigidbody.h"

namespace bs {

void Ozo_Multi_Object::reflect(TypeBuilder<Ozo_Multi_Object>& t) {
  t.field("objPrefabs", &Ozo_Multi_Object::objPrefabs)
      .field("intNumb_Copy", &Ozo_Multi_Object::intNumb_Copy)
      .field("ForcePush", &Ozo_Multi_Object::ForcePush);
}
BS_REFLECT(Ozo_Multi_Object);

void Ozo_Multi_Object::Go_Muti() {
  // Both lists come from content and are read at [0] and [1] below, so shorter ones must stop
  // here.
  if (intNumb_Copy.size() < 2 || ForcePush.size() < 2) {
    Log::warning("Ozo_Multi_Object on \"" + object().path() + "\": intNumb_Copy and ForcePush need two bounds each");
    return;
  }
  if (!objPrefabs) {
    Log::warning("Ozo_Multi_Object on \"" + object().path() + "\": no objPrefabs to copy");
    return;
  }
  intNumb = Random::range(intNumb_Copy[0], intNumb_Copy[1]);
  force = Random::range(ForcePush[0], ForcePush[1]);
  const Vec3 at = transform().position();
  for (int i = 0; i < intNumb; i++) {
    Object* copy = objPrefabs->instantiate(at, Quat(1, 0, 0, 0));
    if (!copy) continue;
    // start calls Go_Muti, so a copy left enabled would spawn copies in turn.
    if (auto* burst = copy->getComponent<Ozo_Multi_Object>()) burst->setEnabled(false);
    if (auto* body = copy->getComponent<Rigidbody>()) body->addForce(Random::onUnitSphere() * force);
  }
}

}  // namespace bs

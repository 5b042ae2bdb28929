#pragma once
// Sets off an effect template where a blow lands: a bomber's blast, a mage's flash. Authored blow
// callbacks (OnSlapHit.SlapEvent) call Spawn; the copy is a root object of its own, so a blast
// that carries an Ozo_TriggerPusher_Bomb has no arrow above it and hits units of both sides.
#include <memory>

#include "platform/core/reflection.h"
#include "platform/core/template.h"

namespace bs {

class SpawnOnHit : public Component {
 public:
  std::shared_ptr<Template> prefab;
  Ref<Object> point;      // where the copy appears (facing as the point faces); unset: this object
  float lifetime = 1.5f;  // seconds until the copy is removed; 0 or less keeps it

  void Spawn();
  static void reflect(TypeBuilder<SpawnOnHit>& t);
};

}  // namespace bs

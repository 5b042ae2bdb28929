/*
 * Resolves an authored callback by name each time it runs, and calls the operation on the target's
 * component.
 */
#include "combat/CombatCallback.h"

#include "platform/core/log.h"

namespace bs {

void CombatCallback::reflect(TypeBuilder<CombatCallback>& t) {
  t.field("target", &CombatCallback::target).field("call", &CombatCallback::call);
}
BS_REFLECT(CombatCallback);

void CombatCallback::run() const {
  Object* o = target.get();
  if (!o) return;
  // "DeleteParticles.PushMe" splits at the first dot into type and operation. A call without a dot
  // takes the same error path as an unknown type.
  const size_t dot = call.find('.');
  const TypeInfo* type = dot == std::string::npos ? nullptr : Registry::byName(std::string_view(call).substr(0, dot));
  if (!type) {
    Log::error("callback \"" + call + "\" on \"" + o->path() + "\": no such component type");
    return;
  }
  if (Component* c = o->getComponent(*type)) callOperation(*c, std::string_view(call).substr(dot + 1));
}

void runAll(const std::vector<CombatCallback>& callbacks) {
  // A callback may destroy or re-parent objects; each one resolves its own target.
  for (const CombatCallback& c : callbacks) c.run();
}

}  // namespace bs

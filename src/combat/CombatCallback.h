#pragma once
// An authored callback: a registered operation (no arguments) of a component on an object of the
// same tree, written in content as {"target": "path", "call": "Type.operation"}. Effect templates
// use lists of them for what happens at a blow or a trigger.
#include <string>
#include <vector>

#include "platform/core/reflection.h"

namespace bs {

struct CombatCallback {
  Ref<Object> target;
  std::string call;  // "Type.operation"

  // Runs it; a missing target or component is skipped, a bad name logged.
  void run() const;
  static void reflect(TypeBuilder<CombatCallback>& t);
};

void runAll(const std::vector<CombatCallback>& callbacks);

}  // namespace bs

#include "combat/SandboxMatch.h"

#include "platform/core/engine.h"
#include "platform/core/world.h"

namespace bs {

namespace {

// The engine's sandbox controller; its handle goes null with the controller.
struct WokenSandbox {
  Ref<Component> controller;
};

}  // namespace

bool SandboxMatch::inScene(World& world) {
  for (Object* o : world.allObjects()) {
    for (const auto& c : o->components()) {
      if (dynamic_cast<SandboxMatch*>(c.get())) return true;
    }
  }
  return false;
}

bool SandboxMatch::playing(Engine& engine) { return bool(engine.part<WokenSandbox>().controller); }

void SandboxMatch::woke(Component& controller) { controller.engine().part<WokenSandbox>().controller = &controller; }

}  // namespace bs

#pragma once
// What combat asks about the match its scene plays. The sandbox sits above combat in the build:
// its controller implements SandboxMatch and says so when it wakes, so combat asks its own
// question and never includes the sandbox.
#include "platform/core/object.h"

namespace bs {

// The controller of a sandbox match (both armies placed by the player, one budget). In such a
// match a unit that has no target stands idle rather than wandering off.
class SandboxMatch {
 public:
  virtual ~SandboxMatch() = default;

  // Whether `world` holds a sandbox controller, woken or not: objects wake in tree order, so a
  // manager earlier in the scene asks before the controller could have said anything.
  static bool inScene(World& world);
  // Whether the sandbox controller of `engine` has woken and still exists.
  static bool playing(Engine& engine);
  // The controller says it has woken; it stays the engine's until it is destroyed or the engine
  // resets.
  static void woke(Component& controller);
};

}  // namespace bs

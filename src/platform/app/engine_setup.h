#pragma once
// The engine the program and the tests run: every platform subsystem, added in one place.
#include <memory>

#include "platform/core/engine.h"

namespace bs {

// Adds input, UI events, navigation (with the static colliders as its ground), ragdoll targets,
// physics, rendering, the store's retries, the ads stand-in and audio, each at its SubsystemOrder.
void addPlatformSubsystems(Engine& engine);

// A new engine with every platform subsystem; it runs from now until it is destroyed.
std::unique_ptr<Engine> buildEngine();

}  // namespace bs

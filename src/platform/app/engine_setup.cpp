/*
 * Builds an engine by handing its constructor the function that adds the platform's subsystems.
 * The engine takes ownership of each one; Navigation and Physics are both given the engine's
 * WorkerPool setting, and two others are built on its world.
 */
#include "platform/app/engine_setup.h"

#include "platform/ads/local_ads.h"
#include "platform/core/worker_pool.h"
#include "platform/audio/audio_subsystem.h"
#include "platform/input/input.h"
#include "platform/nav/navigation.h"
#include "platform/nav/physics_ground.h"
#include "platform/physics/physics.h"
#include "platform/ragdoll/ragdoll_controller.h"
#include "platform/render/render_subsystem.h"
#include "platform/store/store.h"
#include "platform/ui/events.h"

namespace bs {

// In SubsystemOrder, so the list reads as the loop runs them.
void addPlatformSubsystems(Engine& engine) {
  engine.own(Input::makeSubsystem());
  engine.own(EventSystem::makeSubsystem());
  // own returns a reference to the subsystem it has taken, which is how the static colliders can
  // be attached as ground afterwards.
  Navigation& navigation = engine.own(std::make_unique<Navigation>(&engine.setting<WorkerPool>()));
  navigation.addGroundSource(&staticColliderGround());
  engine.own(std::make_unique<KeyValueStore>());
  engine.own(std::make_unique<LocalAds>(engine.world()));
  engine.own(std::make_unique<RenderSubsystem>(engine.world()));
  engine.own(RagdollController::makeTargets());
  engine.own(std::make_unique<Physics>(&engine.setting<WorkerPool>()));
  engine.own(std::make_unique<AudioSubsystem>());
}

std::unique_ptr<Engine> buildEngine() { return std::make_unique<Engine>(addPlatformSubsystems); }

}  // namespace bs

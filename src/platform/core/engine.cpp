#include "platform/core/engine.h"

#include <algorithm>
#include <chrono>

#include "platform/core/routine.h"
#include "platform/core/scene_manager.h"
#include "platform/core/time.h"
#include "platform/core/world.h"

namespace bs {

Engine& Engine::get() {
  static Engine engine;
  static const bool wired = [] {
    World::get().onComponentStopped = [](Component& c) { Routines::stopAll(c); };
    return true;
  }();
  (void)wired;
  return engine;
}

void Engine::addSubsystem(Subsystem* subsystem) {
  if (std::find(subsystems_.begin(), subsystems_.end(), subsystem) != subsystems_.end()) return;
  subsystems_.push_back(subsystem);
  std::stable_sort(subsystems_.begin(), subsystems_.end(),
                   [](Subsystem* a, Subsystem* b) { return a->order() < b->order(); });
}

void Engine::removeSubsystem(Subsystem* subsystem) { std::erase(subsystems_, subsystem); }

void Engine::runFixedStep() {
  World& world = World::get();
  Time::detail::beginFixedStep();
  world.runPendingStarts();
  for (Subsystem* s : subsystems_) s->beforeFixedUpdate();
  world.runFixedUpdate();
  for (Subsystem* s : subsystems_) s->fixedStep();
  for (Subsystem* s : subsystems_) s->afterFixedStep();
  Routines::runFixedStep();
  Time::detail::endFixedStep();
}

void Engine::frame(float unscaledDelta, bool draw) {
  Time::detail::beginFrame(unscaledDelta);
  runFixedSteps();
  runFrameLogic();
  if (draw) render();
  finishFrame();
}

bool Engine::play(float realSeconds, const std::function<bool()>& beforeEachFrame) {
  owedRealTime_ += realSeconds;
  int owed = static_cast<int>((owedRealTime_ + 1e-6) / kGameFrame);
  owedRealTime_ = std::max(0.0, owedRealTime_ - owed * double(kGameFrame));
  if (owed > kMostGameFramesPerRender) {
    owed = kMostGameFramesPerRender;
    owedRealTime_ = 0;  // the rest is not played later: game time slows
  }
  if (owed == 0) render();
  const auto started = std::chrono::steady_clock::now();
  for (int i = 0; i < owed; ++i) {
    if (beforeEachFrame && !beforeEachFrame()) {
      if (i > 0) render();  // the last frame played was not drawn yet
      return false;
    }
    const bool late = std::chrono::steady_clock::now() - started > std::chrono::duration<double>(kCatchUpSeconds);
    const bool last = i + 1 == owed || late;
    frame(kGameFrame, last);
    if (last) break;
  }
  return true;
}

void Engine::runFixedSteps() {
  fixedAccumulator_ += Time::deltaTime();
  const float step = Time::fixedDeltaTime();
  int steps = 0;
  while (fixedAccumulator_ >= step - 1e-7 && steps < kMaxFixedStepsPerFrame) {
    fixedAccumulator_ -= step;
    runFixedStep();
    steps++;
  }
  if (steps == kMaxFixedStepsPerFrame) fixedAccumulator_ = std::min<double>(fixedAccumulator_, step);
}

// Input, update, routines on time or the next frame, late update.
void Engine::runFrameLogic() {
  World& world = World::get();
  for (Subsystem* s : subsystems_) s->input();
  world.runPendingStarts();
  world.runUpdate();
  for (Subsystem* s : subsystems_) s->afterUpdate();
  Routines::runFrame();
  world.runLateUpdate();
}

void Engine::render() {
  for (Subsystem* s : subsystems_) s->render();
}

// End-of-frame routines, pending destroys, a pending scene load.
void Engine::finishFrame() {
  Routines::runEndOfFrame();
  for (Subsystem* s : subsystems_) s->endOfFrame();
  World::get().flushDestroys();
  if (SceneManager::hasPendingLoad()) {
    for (Subsystem* s : subsystems_) s->onSceneUnloading();
    SceneManager::performPendingLoad();
    for (Subsystem* s : subsystems_) s->onSceneLoaded();
  }
}

void Engine::loadSceneNow(const std::string& name) {
  for (Subsystem* s : subsystems_) s->onSceneUnloading();
  SceneManager::loadNow(name);
  for (Subsystem* s : subsystems_) s->onSceneLoaded();
}

void Engine::advance(double gameSeconds, float frameDelta) {
  const double end = Time::detail::frameTime() + gameSeconds;
  const long maxFrames = static_cast<long>(gameSeconds / frameDelta * 4) + 4;
  for (long i = 0; i < maxFrames && Time::detail::frameTime() < end - 1e-9; i++) frame(frameDelta);
}

void Engine::advanceFrames(int frames, float frameDelta) {
  for (int i = 0; i < frames; i++) frame(frameDelta);
}

void Engine::reset() {
  Routines::clear();
  World::get().clear();
  Routines::clear();
  SceneManager::reset();
  Time::detail::reset();
  fixedAccumulator_ = 0;
  owedRealTime_ = 0;
}

}  // namespace bs

/*
 * Runs the frame loop and manages the life of an engine's world, subsystems and parts. play()
 * turns real time into whole game frames, and frame() takes each through fixed steps, frame logic,
 * an optional draw and the work at its end. The constructor, destructor and reset() share build()
 * and dropEverything(). A file-wide pointer names the running engine, which code without an engine
 * at hand reaches through Engine::running().
 */
#include "platform/core/engine.h"

#include <algorithm>
#include <cassert>
#include <chrono>

#include "platform/core/routine.h"
#include "platform/core/scene_manager.h"
#include "platform/core/time.h"
#include "platform/core/world.h"

namespace bs {

namespace {
Engine* runningEngine = nullptr;

// Makes `engine` the running one for a while (its own building and dropping reach it through
// Engine::running()), then the one that ran before.
class RunningFor {
 public:
  explicit RunningFor(Engine* engine) : before_(runningEngine) { runningEngine = engine; }
  ~RunningFor() { runningEngine = before_; }
  RunningFor(const RunningFor&) = delete;
  RunningFor& operator=(const RunningFor&) = delete;

 private:
  Engine* before_;
};
}  // namespace

Engine::Engine(Install install) : install_(std::move(install)), previous_(runningEngine) {
  runningEngine = this;
  build();
}

// Hands back to the engine that ran before this one was built, so engines must be destroyed in the
// reverse order of their building.
Engine::~Engine() {
  dropEverything();
  runningEngine = previous_;
}

Engine& Engine::running() {
  assert(runningEngine && "no engine: the program or the test builds one");
  return *runningEngine;
}

Engine* Engine::runningIfAny() { return runningEngine; }

// One count serves parts, settings and subsystem lookups in every engine, so a type has the same
// index everywhere and the lists may hold empty slots.
size_t Engine::nextPartIndex() {
  static size_t next = 0;
  return next++;
}

void Engine::build() {
  RunningFor self(this);
  world_ = std::make_unique<World>(*this);
  world_->onComponentStopped = [](Component& c) { Routines::stopAll(c); };
  if (install_) install_(*this);
}

// Objects first (their components still reach every subsystem as they go), then the subsystems,
// then the parts' state.
void Engine::dropEverything() {
  RunningFor self(this);
  clearObjects();
  Routines::clear();
  for (auto it = owned_.rbegin(); it != owned_.rend(); ++it) {
    Subsystem* s = it->get();
    // Off the list and out of the cache before it dies, so a lookup made during its destructor
    // cannot return it. The cache is cleared every round, since such a lookup may fill it again.
    std::erase(subsystems_, s);
    foundSystems_.clear();
    it->reset();
  }
  owned_.clear();
  world_.reset();
  // A part that logs as it goes may make the log's part again: it joins a list not being walked.
  auto parts = std::move(parts_);
  parts_.clear();
  while (!parts.empty()) parts.pop_back();
  clock_ = Time::Clock{};
  fixedAccumulator_ = 0;
  owedRealTime_ = 0;
}

void Engine::addSubsystem(Subsystem* subsystem) {
  if (std::find(subsystems_.begin(), subsystems_.end(), subsystem) != subsystems_.end()) return;
  subsystems_.push_back(subsystem);
  foundSystems_.clear();
  // Equal orders keep the order they were added in. The phases walk this list directly, so it must
  // not change from inside one of their calls.
  std::stable_sort(subsystems_.begin(), subsystems_.end(),
                   [](Subsystem* a, Subsystem* b) { return a->order() < b->order(); });
}

void Engine::removeSubsystem(Subsystem* subsystem) {
  std::erase(subsystems_, subsystem);
  foundSystems_.clear();
}

void Engine::runFixedStep() {
  World& world = *world_;
  Time::detail::beginFixedStep();
  world.runPendingStarts();
  for (Subsystem* s : subsystems_) s->beforeFixedUpdate();
  world.runFixedUpdate();
  for (Subsystem* s : subsystems_) s->fixedStep();
  // A loop of its own, so every subsystem has finished its step before the first one reacts to it.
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
  // With 0.04 s owed, 2 frames run and about 0.0067 s stays for the next call. The 1e-6 counts a
  // frame that rounding left just short, which is why the remainder is held at 0 or above.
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
    // Measured before the frame, so the one that finds the time used up is the one drawn. Owed
    // frames after it are not played later: their time was already taken off above.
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
  // At the cap at most one step stays owed: with steps of 0.02 s, 0.5 s runs 8 and cuts the 0.34 s
  // left to 0.02.
  if (steps == kMaxFixedStepsPerFrame) fixedAccumulator_ = std::min<double>(fixedAccumulator_, step);
}

// Input, update, posing, routines on time or the next frame, late update.
void Engine::runFrameLogic() {
  World& world = *world_;
  for (Subsystem* s : subsystems_) s->input();
  world.runPendingStarts();
  world.runUpdate();
  world.runPoses();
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
  world_->flushDestroys();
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
  // Ends the loop when scaled time moves slowly or not at all: 1 s in frames of 0.25 s needs 4
  // frames at normal speed and may take up to 4 * 4 + 4 = 20.
  const long maxFrames = static_cast<long>(gameSeconds / frameDelta * 4) + 4;
  for (long i = 0; i < maxFrames && Time::detail::frameTime() < end - 1e-9; i++) frame(frameDelta);
}

void Engine::advanceFrames(int frames, float frameDelta) {
  for (int i = 0; i < frames; i++) frame(frameDelta);
}

void Engine::clearObjects() {
  Routines::clear();
  world_->clear();
  // Drops routines started while the objects were being destroyed.
  Routines::clear();
}

void Engine::reset() {
  dropEverything();
  build();
}

}  // namespace bs

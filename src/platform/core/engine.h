#pragma once
// The engine loop. One frame is a short list of named phases:
//   fixed steps (accumulated scaled time; each: fixedUpdate -> subsystems' physics step ->
//   trigger callbacks -> routines waiting for the fixed step) -> input -> update -> routines on
//   time or the next frame -> lateUpdate -> render -> end-of-frame routines -> pending destroys ->
//   a pending scene load.
#include <memory>
#include <string>
#include <vector>

namespace bs {

// Engine services hook into the phases of the loop (physics, navigation, input, rendering, audio).
class Subsystem {
 public:
  virtual ~Subsystem() = default;
  // Lower runs first within a phase.
  virtual int order() const { return 0; }
  virtual void beforeFixedUpdate() {}
  virtual void fixedStep() {}
  virtual void afterFixedStep() {}  // trigger callbacks
  virtual void input() {}
  virtual void afterUpdate() {}
  virtual void render() {}
  virtual void endOfFrame() {}
  virtual void onSceneLoaded() {}
  virtual void onSceneUnloading() {}
};

class Engine {
 public:
  static Engine& get();

  void addSubsystem(Subsystem* subsystem);
  void removeSubsystem(Subsystem* subsystem);
  template <class T>
  T* subsystem() const {
    for (Subsystem* s : subsystems_) {
      if (auto* t = dynamic_cast<T*>(s)) return t;
    }
    return nullptr;
  }

  // Runs one frame of `unscaledDelta` real seconds.
  void frame(float unscaledDelta);
  // Runs frames until `gameSeconds` of scaled time have passed (tests, headless runs); at time
  // scale 0 it runs as many frames as the same real time would take.
  void advance(double gameSeconds, float frameDelta = 1.0f / 60.0f);
  void advanceFrames(int frames, float frameDelta = 1.0f / 60.0f);
  // Loads a scene now, outside the frame (program start, tests), with the subsystems' hooks.
  void loadSceneNow(const std::string& name);
  void runFixedStep();

  // Destroys every object, routine and pending load and resets the clock (tests).
  void reset();

  // Fixed steps run per frame at most; a slower machine plays the game slower, not jerkier.
  static constexpr int kMaxFixedStepsPerFrame = 8;

 private:
  std::vector<Subsystem*> subsystems_;
  double fixedAccumulator_ = 0;
};

}  // namespace bs

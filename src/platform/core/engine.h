#pragma once
// The engine loop. One frame is a short list of named phases:
//   fixed steps (accumulated scaled time; each: fixedUpdate -> subsystems' physics step ->
//   trigger callbacks -> routines waiting for the fixed step) -> input -> update -> routines on
//   time or the next frame -> lateUpdate -> render -> end-of-frame routines -> pending destroys ->
//   a pending scene load.
//
// The game advances only in frames of kGameFrame, in a window as headless: play() turns a rendered
// frame of any real length into the whole game frames it is owed, so the same seed and script give
// the same battle however fast the screen draws. A renderer or a simulation that cannot keep up
// gets fewer game frames per rendered frame than it is owed, and game time slows instead of the
// window freezing.
#include <functional>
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

  // Runs one frame of `unscaledDelta` real seconds; without `draw` the render phase is left out
  // (a game frame caught up between two rendered ones).
  void frame(float unscaledDelta, bool draw = true);
  // One rendered frame `realSeconds` after the last: the game frames now owed, each after
  // `beforeEachFrame` (false stops here, and play answers false), drawing only the last one; with
  // none owed the same state is drawn again.
  bool play(float realSeconds, const std::function<bool()>& beforeEachFrame = {});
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
  // The unscaled length of every game frame (headless runs, windows, tests).
  static constexpr float kGameFrame = 1.0f / 60.0f;
  // Game frames per rendered frame at most: a renderer down to 15 frames a second keeps game time
  // at full speed; a slower one slows it.
  static constexpr int kMostGameFramesPerRender = 4;
  // Catching up stops once the game frames of one rendered frame took this much real time, so a
  // simulation that cannot keep up still draws about 20 times a second.
  static constexpr double kCatchUpSeconds = 0.05;

 private:
  void runFixedSteps();
  void runFrameLogic();
  void render();
  void finishFrame();

  std::vector<Subsystem*> subsystems_;
  double fixedAccumulator_ = 0;
  double owedRealTime_ = 0;  // real seconds not yet played as game frames, below one frame
};

}  // namespace bs

#pragma once
// The engine loop. One frame is a short list of named phases:
//   fixed steps (accumulated scaled time; each: fixedUpdate -> subsystems' physics step ->
//   trigger callbacks -> routines waiting for the fixed step) -> input -> update -> posing (on the
//   worker pool) -> routines on time or the next frame -> lateUpdate -> render -> end-of-frame
//   routines -> pending destroys -> a pending scene load.
//
// The game advances only in frames of kGameFrame, in a window as headless: play() turns a rendered
// frame of any real length into the whole game frames it is owed, so the same seed and script give
// the same battle however fast the screen draws. A renderer or a simulation that cannot keep up
// gets fewer game frames per rendered frame than it is owed, and game time slows instead of the
// window freezing.
#include <cassert>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/time.h"

namespace bs {

class World;

// Where each subsystem runs within every phase of the frame, lowest first. This is the one list of
// that order; the engine's builder (platform/app/engine_setup.cpp) adds the subsystems in it.
namespace SubsystemOrder {
inline constexpr int input = -100;         // the frame's input before anything reads it
inline constexpr int uiEvents = -90;       // pointer events, right after input
inline constexpr int navigation = -10;     // agents move their objects before the bodies follow
inline constexpr int standard = 0;         // game hooks, the store's retries, the ads stand-in, render
inline constexpr int ragdollTargets = 5;   // after navigation moved the objects, before physics
inline constexpr int physics = 10;         // after the movers, so their poses go into this step
inline constexpr int audio = 100;          // last at the frame's end: counts sounds stopped this frame
}  // namespace SubsystemOrder

// Engine services hook into the phases of the loop (physics, navigation, input, rendering, audio).
class Subsystem {
 public:
  virtual ~Subsystem() = default;
  // Lower runs first within a phase (a value of SubsystemOrder).
  virtual int order() const { return SubsystemOrder::standard; }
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

// The engine owns everything a running game has: the world of objects, the routines, the clock,
// the scene state, its subsystems and the state of the parts that keep some (input, UI events,
// the store). The program and every test build one; destroying it (or reset()) leaves nothing.
class Engine {
 public:
  // Adds the subsystems, at construction and again after each reset().
  using Install = std::function<void(Engine&)>;
  explicit Engine(Install install = {});
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // The engine that runs now: the one built last of those alive. Objects and components know
  // their engine (Object::engine, Component::engine); this is for code that has neither (the
  // clock's and the input's free functions, tests, tools).
  static Engine& running();
  // The running engine, or null before the first and after the last (the log, which writes from
  // anywhere).
  static Engine* runningIfAny();

  World& world() { return *world_; }
  Time::Clock& clock() { return clock_; }

  // A subsystem the engine owns from now on, placed in the loop by its order().
  template <class T>
  T& own(std::unique_ptr<T> subsystem) {
    T& added = *subsystem;
    owned_.push_back(std::move(subsystem));
    addSubsystem(&added);
    return added;
  }
  // A subsystem the caller keeps (phase marks of tests and benchmarks).
  void addSubsystem(Subsystem* subsystem);
  void removeSubsystem(Subsystem* subsystem);
  template <class T>
  T* subsystem() const {
    // Components ask for their subsystem every step: the first answer per type is kept until the
    // list changes, so the casts over the list run once, not on every call.
    const size_t index = partIndex<T>();
    if (index < foundSystems_.size() && foundSystems_[index]) return static_cast<T*>(foundSystems_[index]);
    for (Subsystem* s : subsystems_) {
      if (auto* t = dynamic_cast<T*>(s)) {
        if (index >= foundSystems_.size()) foundSystems_.resize(index + 1);
        foundSystems_[index] = t;
        return t;
      }
    }
    return nullptr;
  }
  // A subsystem the engine was built with (physics, navigation, render, audio, the store).
  template <class T>
  T& system() const {
    T* found = subsystem<T>();
    assert(found && "the engine was built without this subsystem");
    return *found;
  }

  // The engine's one piece of state of type T (a part's bookkeeping: the routine scheduler, the
  // input state, the store), made on first use and destroyed with the engine or by reset().
  template <class T>
  T& part() {
    return slotOf<T>(parts_);
  }
  // A setting of type T that the program or a test gives the engine after building it (the
  // content folder, a quiet log, the sound device): kept by reset(), destroyed with the engine.
  template <class T>
  T& setting() {
    return slotOf<T>(settings_);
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

  // Destroys every object and routine (the program's end, before the store closes).
  void clearObjects();
  // Destroys every object, routine, pending load, subsystem and part, resets the clock, and adds
  // the subsystems again: what the engine was when it was built.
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

  struct AnyPart {
    virtual ~AnyPart() = default;
  };
  template <class T>
  struct PartOf : AnyPart {
    T value{};
  };
  // The one T in `list`, made on first use.
  template <class T>
  static T& slotOf(std::vector<std::unique_ptr<AnyPart>>& list) {
    const size_t index = partIndex<T>();
    if (index >= list.size()) list.resize(index + 1);
    if (!list[index]) list[index] = std::make_unique<PartOf<T>>();
    return static_cast<PartOf<T>&>(*list[index]).value;
  }
  static size_t nextPartIndex();
  template <class T>
  static size_t partIndex() {
    static const size_t index = nextPartIndex();
    return index;
  }
  void build();
  void dropEverything();

  Install install_;
  Engine* previous_ = nullptr;  // the engine that ran before this one was built
  Time::Clock clock_;
  std::vector<std::unique_ptr<AnyPart>> parts_;
  std::vector<std::unique_ptr<AnyPart>> settings_;
  std::unique_ptr<World> world_;
  std::vector<Subsystem*> subsystems_;
  mutable std::vector<void*> foundSystems_;  // the T* found, by type index; cleared when the list changes
  std::vector<std::unique_ptr<Subsystem>> owned_;
  double fixedAccumulator_ = 0;
  double owedRealTime_ = 0;  // real seconds not yet played as game frames, below one frame
};

}  // namespace bs

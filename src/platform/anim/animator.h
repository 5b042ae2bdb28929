#pragma once
// The Animator component: plays an AnimatorController on its object's children. It keeps the
// controller's parameters, runs each layer's state machine, poses the child objects the clips key
// and calls the clips' events on the components of its own object. It advances in the frame's
// update phase by the scaled frame time × `speed`; while it is disabled, or its object inactive,
// it stands still (parameters can still be set and read).
//
// Each advance: every layer's clock moves on, the events its state's clip passed fire (in time
// order; during a cross-fade only those of the state faded to), then one transition per layer may
// be taken, then the children are posed, layer over layer.
//
// In the frame's update the clocks, events and transitions run in the update pass as ever, and
// the pose waits for the World's posing pass right after it, where the animators pose their
// children side by side on the worker pool. It is the pose the update would have made: one asked
// for and not yet made is made first whenever the animator's states change again (play,
// crossFade, another advance, another controller). An animator poses at once in its update, as
// before, when waiting could change what a frame sees: its clips write component fields (setters
// may reach anything), it shares objects with another animator (one on its object or above it),
// or an object it poses holds or lies over a component that updates (it reads or moves its own
// transform); also the first time it poses a clip and while some of a clip's objects are missing.
// The objects are looked at when a clip is bound: animators and updating components put above or
// under them later are not seen.
// Components elsewhere that read the posed objects in their own update see the last frame's pose.
//
// Content: {"type": "Animator", "controller": "animations/Humanoid", "speed": 1}.
// Automation and button bindings reach setBool, setTrigger, resetTrigger, setFloat and play.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/anim/animator_controller.h"
#include "platform/core/reflection.h"

namespace bs {

struct AnimatorStateInfo {
  std::string_view name;      // empty without a controller; valid while the controller is kept
  double normalizedTime = 0;  // whole passes + the position in the current pass (0 to 1)
  float length = 0;           // seconds of one pass at speed 1
  bool loop = false;

  bool isName(std::string_view stateName) const { return name == stateName; }
};

class Animator : public Component {
 public:
  std::shared_ptr<AnimatorController> controller;
  float speed = 1;  // negative values are taken as 0

 private:
  // What every update reads sits here and first below, beside the fields above: a battle's
  // thousand animators each cost a cache miss for every further line the update touches.
  bool poseDue_ = false;                // an update asked the posing pass for a pose not yet made
  mutable bool keysFields_ = false;     // some clip of the controller writes component fields
  mutable bool besideAnother_ = false;  // another animator on this object or above, when last bound
  mutable const AnimatorController* bound_ = nullptr;  // the controller the state below is for

 public:

  // Parameters by name. An unknown name (or one of another kind) is logged once per animator
  // and name; getters then answer false or 0.
  bool hasParameter(std::string_view name) const;
  void setBool(std::string_view name, bool value);
  bool getBool(std::string_view name) const;
  void setTrigger(std::string_view name);
  void resetTrigger(std::string_view name);
  void setFloat(std::string_view name, float value);
  float getFloat(std::string_view name) const;

  // Switches a layer to the state at once, at `normalizedTime`, without a cross-fade; layer -1
  // takes the first layer that has the state. An unknown state is logged and changes nothing.
  void play(std::string_view state, int layer = -1, double normalizedTime = 0);
  // As play, but fading from the current pose over `seconds`.
  void crossFade(std::string_view state, float seconds, int layer = -1);

  int layerCount() const;
  // The state a layer is in (the one faded to during a cross-fade).
  AnimatorStateInfo currentState(int layer = 0) const;
  bool isInTransition(int layer = 0) const;

  // Runs the state machines `seconds` of scaled time forward (× speed), fires the events passed
  // and poses the children at once; nothing while the animator is off.
  void advance(float seconds);

  // Every frame: advance by the frame's scaled time, posing in the posing pass (see above).
  void update() override;
  // A pose asked for and not yet made is dropped.
  void onDisable() override;

  static void reflect(TypeBuilder<Animator>& t);

 private:
  struct LayerState {
    int state = 0;
    double time = 0;      // seconds of the state's clip played (× state speed), unwrapped
    double prevTime = 0;  // `time` before the last advance
    bool entered = true;  // the next advance includes events at the very start
    int fadeFrom = -1;    // the state faded out of, or -1
    double fadeFromTime = 0;
    float fadeElapsed = 0, fadeDuration = 0;
  };
  static constexpr int kRebindInterval = 30;
  // Where a clip's channels land under this object, resolved once per clip.
  struct Binding {
    const AnimationClip* clip = nullptr;
    std::vector<Ref<Object>> targets;
    std::vector<Ref<Component>> components;  // field channels
    std::vector<Vec3> rest;                  // relative position channels
    std::vector<float> scale;                // and what their offsets are multiplied by
    bool incomplete = false;                 // some channel found nothing to pose
    int retryIn = kRebindInterval;           // poses until the missing ones are looked for again
    bool quiet = false;                      // no target holds or lies over a component that updates
  };

  bool ready() const;
  int parameterIndex(std::string_view name, ParameterKind kind) const;
  void warnOnce(const std::string& message) const;
  float stateSpeed(const AnimatorState& state) const;
  void enter(LayerState& layer, int state, double normalizedTime, float fade, const AnimatorLayer& desc);
  // The first layer (or the given one) that has the state enters it.
  void enterByName(std::string_view state, int layer, double normalizedTime, float fade);
  bool fireEvents(const AnimatorState& state, double from, double to, bool includeStart);
  void takeTransition(int layerIndex);
  bool conditionsHold(const AnimatorTransition& t) const;
  // Clocks, events and transitions; false when there is nothing to pose (the animator is off, or
  // an event switched it off or changed its controller).
  bool step(float seconds);
  // The posing pass: the pose this frame's update asked for, if it still stands.
  void pose() override;
  bool canPoseLater() const;
  bool clipCanPoseLater(const AnimationClip* clip) const;
  bool sharesObjectsWithAnotherAnimator() const;
  // Poses now what an earlier update asked for, before the states it was asked with change.
  void flushPose();
  void flushPosesAbove();
  void poseNow();
  void poseLayers();
  void poseClip(const AnimationClip& clip, double time, bool loop, float weight);
  Binding& bindingFor(const AnimationClip& clip);
  void bindChannel(Binding& binding, size_t channel, bool warn);
  static bool quietTargets(const Binding& binding);
  static bool quietUnder(const Object& target);

  // Reflected operations (content arguments arrive as strings).
  void opSetBool(const std::string& name, bool value) { setBool(name, value); }
  void opSetTrigger(const std::string& name) { setTrigger(name); }
  void opResetTrigger(const std::string& name) { resetTrigger(name); }
  void opSetFloat(const std::string& name, float value) { setFloat(name, value); }
  void opPlay(const std::string& state) { play(state); }

  // Each binding's clip and whether its pose can wait, side by side: looked at by every update,
  // where a walk over the bindings themselves touched a cache line or two per clip.
  struct ClipLater {
    const AnimationClip* clip;
    bool canWait;
  };
  mutable std::vector<LayerState> layers_;
  mutable std::vector<float> values_;  // per parameter; bools and triggers 0/1
  mutable std::vector<ClipLater> clipsLater_;
  mutable std::shared_ptr<AnimatorController> keep_;  // holds the bound controller while bound
  mutable std::vector<std::string> warned_;
  mutable std::vector<Binding> bindings_;  // in the order of clipsLater_
  // Where each object moved by a relative channel stood before this animator first posed it.
  std::vector<std::pair<Ref<Object>, Vec3>> restPositions_;
};

}  // namespace bs

#pragma once
// An animator controller: the parameters an animator holds and, per layer, a state machine of
// clips with transitions on those parameters. Controllers are content resources:
//
//   {"controller": "Humanoid",
//    "parameters": {"Start": false, "Speed": 1.0, "fade": "trigger"},
//    "layers": [{"name": "Base", "default": "Idle",
//      "states": [{"name": "Idle", "clip": "animations/Idle"},
//                 {"name": "Walk", "clip": "animations/Walk", "speed": 1.2, "speedParameter": "Speed"}],
//      "transitions": [
//        {"from": "Idle", "to": "Walk", "when": [{"bool": "Start", "is": true}], "duration": 0.2},
//        {"from": "*", "to": "Idle", "when": [{"trigger": "fade"}]},
//        {"from": "Walk", "to": "Idle", "when": [{"float": "Speed", "less": 0.1}], "exitTime": 0.5}]}]}
//
// A parameter's default tells its kind: true/false a bool, a number a float, "trigger" a trigger.
// A state's `loop` defaults to its clip's; a state without a clip lasts one second. "from": "*"
// is any state (never the state itself unless "toSelf": true). A transition fires when all its
// conditions hold and, with an exit time, once the state's normalized time has reached it (for a
// looping state with an exit time below 1: that point of every loop). `duration` is a cross-fade
// in seconds. The first transition that can fire, any-state ones first, is taken; the triggers its
// conditions use are consumed.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/anim/animation_clip.h"
#include "platform/core/resources.h"

namespace bs {

enum class ParameterKind : uint8_t { boolean, trigger, number };

struct AnimatorParameter {
  std::string name;
  ParameterKind kind = ParameterKind::boolean;
  float defaultValue = 0;  // bools and triggers: 0 or 1
};

struct AnimatorCondition {
  enum class Mode : uint8_t { isTrue, isFalse, triggerSet, greater, less };
  int parameter = 0;
  Mode mode = Mode::isTrue;
  float threshold = 0;
};

struct AnimatorTransition {
  static constexpr int kAnyState = -1;
  int from = kAnyState;
  int to = 0;
  std::vector<AnimatorCondition> conditions;
  std::optional<float> exitTime;  // normalized time
  float duration = 0;             // cross-fade, seconds
  bool toSelf = false;            // an any-state transition may restart the current state
};

struct AnimatorState {
  std::string name;
  std::shared_ptr<AnimationClip> clip;
  bool loop = false;
  float speed = 1;
  int speedParameter = -1;  // a float parameter multiplying `speed`

  // Seconds of one pass: the clip's length, or 1 s for a state without a clip.
  float length() const { return clip ? clip->length() : 1.0f; }
};

struct AnimatorLayer {
  std::string name;
  float weight = 1;  // how much this layer's channels override the layers below (layer 0: 1)
  std::vector<AnimatorState> states;
  int defaultState = 0;
  std::vector<AnimatorTransition> transitions;  // any-state transitions first, then in file order

  int findState(std::string_view stateName) const;
};

class AnimatorController : public Resource {
 public:
  // Compiles a controller file's JSON (loading the clips it names). Throws ContentError naming
  // `file` and the JSON path.
  static std::shared_ptr<AnimatorController> fromJson(const nlohmann::json& json, const std::string& file);

  const std::vector<AnimatorParameter>& parameters() const { return parameters_; }
  const std::vector<AnimatorLayer>& layers() const { return layers_; }
  // -1 when there is none of that name.
  int findParameter(std::string_view name) const;

 private:
  std::vector<AnimatorParameter> parameters_;
  std::vector<AnimatorLayer> layers_;
};

}  // namespace bs

/*
 * Turns the JSON text of an animator controller into an AnimatorController, checking it as it goes
 * and resolving the names it uses into indices. The "controller" kind is registered with Resources
 * during static initialisation, and its loader hands the parsed file to fromJson. From there
 * control goes down through layers to states, transitions and conditions, with one CompileContext
 * passed along to report errors. Order matters: parameters are read before layers, and a layer's
 * states before its default and transitions, because each later step looks names up in what the
 * earlier one filled. The readers rely on ctx.fail not returning.
 */
#include "platform/anim/animator_controller.h"

#include <algorithm>

#include "platform/anim/detail/content.h"
#include "platform/core/reflection.h"

namespace bs {

namespace {

// The constant exists so that its initialiser runs the registration before any code asks for a
// controller at run time; its value carries nothing.
const bool registeredControllerKind = [] {
  Resources::registerJsonKind("controller",
                              [](const std::filesystem::path& file, const std::string&) -> std::shared_ptr<Resource> {
                                // The file path goes along only to label errors through ctx.file.
                                return AnimatorController::fromJson(anim::detail::readJsonFile(file), file.string());
                              });
  return true;
}();

// These are the words content uses, so a number parameter is called "float" in messages, like the
// key in a condition.
const char* kindName(ParameterKind kind) {
  switch (kind) {
    case ParameterKind::boolean:
      return "bool";
    case ParameterKind::trigger:
      return "trigger";
    case ParameterKind::number:
      return "float";
  }
  // Reached only by a value outside the enum.
  return "?";
}

// A parameter's position in the result is the index that conditions and states store, so the order
// must not change afterwards. Defaults share one float: {"grounded": true, "pace": 2} gives a bool
// of 1 and a float of 2. Null, which also stands for a missing section, yields no parameters.
std::vector<AnimatorParameter> readParameters(const Json& j, CompileContext& ctx) {
  std::vector<AnimatorParameter> out;
  if (j.is_null()) return out;
  if (!j.is_object()) ctx.fail("an object of parameter names to defaults (true/false, a number or \"trigger\")");
  for (auto& [name, value] : j.items()) {
    ctx.at(name, [&] {
      AnimatorParameter p;
      p.name = name;
      if (value.is_boolean()) {
        p.kind = ParameterKind::boolean;
        p.defaultValue = value.get<bool>() ? 1.0f : 0.0f;
      } else if (value.is_number()) {
        p.kind = ParameterKind::number;
        p.defaultValue = value.get<float>();
      } else if (value == "trigger") {
        p.kind = ParameterKind::trigger;
      } else {
        ctx.fail("true/false (a bool), a number (a float) or \"trigger\"");
      }
      out.push_back(std::move(p));
      // ctx.at passes on what its lambda returns; a lambda that works by side effect returns a 0
      // nobody reads.
      return 0;
    });
  }
  return out;
}

// Finds the parameter by name and requires the kind to match, so a float can't be used where a
// trigger is expected. Asking for a bool named "jump" when "jump" is a trigger fails with a
// message naming both kinds, while an unknown name gets its own message.
int parameterOf(const std::vector<AnimatorParameter>& parameters, const Json& j, ParameterKind kind,
                CompileContext& ctx) {
  const std::string expected = std::string("the name of a ") + kindName(kind) + " parameter";
  if (!j.is_string()) ctx.fail(expected);
  for (size_t i = 0; i < parameters.size(); i++) {
    if (parameters[i].name != j.get<std::string>()) continue;
    if (parameters[i].kind != kind)
      ctx.fail(expected + " (\"" + parameters[i].name + "\" is a " + kindName(parameters[i].kind) + ")");
    return static_cast<int>(i);
  }
  ctx.fail(expected + " (there is no \"" + j.get<std::string>() + "\")");
}

// The key that is present picks the kind of condition, tested in the order "bool", "trigger",
// "float"; when several are present the first one tested wins and the rest are ignored.
AnimatorCondition readCondition(const std::vector<AnimatorParameter>& parameters, const Json& j, CompileContext& ctx) {
  AnimatorCondition c;
  const char* expected =
      "{\"bool\": NAME, \"is\": true|false}, {\"trigger\": NAME} or {\"float\": NAME, \"greater\"|\"less\": NUMBER}";
  if (!j.is_object()) ctx.fail(expected);
  if (j.contains("bool")) {
    c.parameter = ctx.at("bool", [&] { return parameterOf(parameters, j["bool"], ParameterKind::boolean, ctx); });
    // "is" has no default: a bool condition must say which value it waits for.
    ctx.at("is", [&] {
      if (!j.contains("is") || !j["is"].is_boolean()) ctx.fail("true or false");
      c.mode = j["is"].get<bool>() ? AnimatorCondition::Mode::isTrue : AnimatorCondition::Mode::isFalse;
      return 0;
    });
  } else if (j.contains("trigger")) {
    c.parameter = ctx.at("trigger", [&] { return parameterOf(parameters, j["trigger"], ParameterKind::trigger, ctx); });
    c.mode = AnimatorCondition::Mode::triggerSet;
  } else if (j.contains("float")) {
    c.parameter = ctx.at("float", [&] { return parameterOf(parameters, j["float"], ParameterKind::number, ctx); });
    // With neither key present this falls to "less", and the check below then fails. With both,
    // "greater" wins. {"float": "pace", "less": 0.1} gives mode less and threshold 0.1.
    const char* key = j.contains("greater") ? "greater" : "less";
    ctx.at(key, [&] {
      if (!j.contains(key) || !j[key].is_number()) ctx.fail("a threshold number under \"greater\" or \"less\"");
      c.mode = j.contains("greater") ? AnimatorCondition::Mode::greater : AnimatorCondition::Mode::less;
      c.threshold = j[key].get<float>();
      return 0;
    });
  } else {
    ctx.fail(expected);
  }
  return c;
}

AnimatorState readState(const std::vector<AnimatorParameter>& parameters, const Json& j, CompileContext& ctx) {
  AnimatorState s;
  if (!j.is_object()) ctx.fail("a state {\"name\", \"clip\", \"loop\", \"speed\"}");
  ctx.at("name", [&] {
    // "*" is reserved because a transition's "from" uses it for any state.
    if (!j.contains("name") || !j["name"].is_string() || j["name"].get<std::string>().empty() || j["name"] == "*") {
      ctx.fail("a state name (not empty, not \"*\")");
    }
    s.name = j["name"].get<std::string>();
    return 0;
  });
  if (j.contains("clip") && !j["clip"].is_null()) {
    ctx.at("clip", [&] {
      if (!j["clip"].is_string()) ctx.fail("the resource path of a clip, or null");
      s.clip = Resources::loadChecked<AnimationClip>(j["clip"].get<std::string>(), ctx, "clip");
      return 0;
    });
  }
  // The clip must be loaded by now, since its own loop flag is the default. An explicit "loop"
  // below overrides it either way; a state without a clip starts as not looping.
  s.loop = s.clip && s.clip->loop();
  ctx.at("loop", [&] {
    if (!j.contains("loop")) return 0;
    if (!j["loop"].is_boolean()) ctx.fail("true or false");
    s.loop = j["loop"].get<bool>();
    return 0;
  });
  ctx.at("speed", [&] {
    if (!j.contains("speed")) return 0;
    // Zero is accepted; only negative speeds are refused.
    if (!j["speed"].is_number() || j["speed"].get<float>() < 0) ctx.fail("a speed at or above 0");
    s.speed = j["speed"].get<float>();
    return 0;
  });
  if (j.contains("speedParameter")) {
    s.speedParameter = ctx.at("speedParameter",
                              [&] { return parameterOf(parameters, j["speedParameter"], ParameterKind::number, ctx); });
  }
  return s;
}

// Resolves a state name to its index in this layer. "*" becomes kAnyState only where the caller
// allows it; elsewhere it is looked up like any name and fails, as no state can be called that.
int stateOf(const AnimatorLayer& layer, const Json& j, bool anyAllowed, CompileContext& ctx) {
  const std::string expected =
      anyAllowed ? "the name of a state of this layer, or \"*\" for any state" : "the name of a state of this layer";
  if (!j.is_string()) ctx.fail(expected);
  if (anyAllowed && j == "*") return AnimatorTransition::kAnyState;
  const int s = layer.findState(j.get<std::string>());
  if (s < 0) ctx.fail(expected + " (there is no \"" + j.get<std::string>() + "\")");
  return s;
}

AnimatorTransition readTransition(const std::vector<AnimatorParameter>& parameters, const AnimatorLayer& layer,
                                  const Json& j, CompileContext& ctx) {
  AnimatorTransition t;
  if (!j.is_object()) ctx.fail("a transition {\"from\", \"to\", \"when\", \"exitTime\", \"duration\"}");
  // A missing key is passed as null, which fails stateOf's string check with the proper message;
  // indexing a const object with an absent key is not allowed.
  t.from = ctx.at("from", [&] { return stateOf(layer, j.contains("from") ? j["from"] : Json(), true, ctx); });
  t.to = ctx.at("to", [&] { return stateOf(layer, j.contains("to") ? j["to"] : Json(), false, ctx); });
  if (j.contains("when")) {
    ctx.at("when", [&] {
      if (!j["when"].is_array()) ctx.fail("an array of conditions");
      for (size_t i = 0; i < j["when"].size(); i++) {
        t.conditions.push_back(ctx.at(std::to_string(i), [&] { return readCondition(parameters, j["when"][i], ctx); }));
      }
      return 0;
    });
  }
  ctx.at("exitTime", [&] {
    if (!j.contains("exitTime")) return 0;
    if (!j["exitTime"].is_number() || j["exitTime"].get<float>() < 0) ctx.fail("a normalized time at or above 0");
    t.exitTime = j["exitTime"].get<float>();
    return 0;
  });
  ctx.at("duration", [&] {
    if (!j.contains("duration")) return 0;
    if (!j["duration"].is_number() || j["duration"].get<float>() < 0)
      ctx.fail("a cross-fade in seconds, at or above 0");
    t.duration = j["duration"].get<float>();
    return 0;
  });
  ctx.at("toSelf", [&] {
    if (!j.contains("toSelf")) return 0;
    if (!j["toSelf"].is_boolean()) ctx.fail("true or false");
    t.toSelf = j["toSelf"].get<bool>();
    return 0;
  });
  // Without either it would fire on every update and the state could never play.
  if (t.conditions.empty() && !t.exitTime) ctx.fail("a transition with conditions (\"when\") or an exit time");
  return t;
}

// The index decides the defaults: an unnamed first layer is "Base Layer", an unnamed second one
// "Layer 1".
AnimatorLayer readLayer(const std::vector<AnimatorParameter>& parameters, const Json& j, size_t index,
                        CompileContext& ctx) {
  AnimatorLayer layer;
  if (!j.is_object()) ctx.fail("a layer {\"name\", \"default\", \"states\", \"transitions\"}");
  ctx.at("name", [&] {
    if (j.contains("name") && !j["name"].is_string()) ctx.fail("a layer name");
    layer.name = j.value("name", index == 0 ? std::string("Base Layer") : "Layer " + std::to_string(index));
    return 0;
  });
  ctx.at("weight", [&] {
    if (!j.contains("weight")) return 0;
    if (!j["weight"].is_number() || j["weight"].get<float>() < 0 || j["weight"].get<float>() > 1)
      ctx.fail("a weight from 0 to 1");
    // The first layer gets full weight whatever the content says: 0.4 there passes the range check
    // and is stored as 1.
    layer.weight = index == 0 ? 1.0f : j["weight"].get<float>();
    return 0;
  });
  ctx.at("states", [&] {
    if (!j.contains("states") || !j["states"].is_array() || j["states"].empty())
      ctx.fail("a non-empty array of states");
    for (size_t i = 0; i < j["states"].size(); i++) {
      ctx.at(std::to_string(i), [&] {
        AnimatorState s = readState(parameters, j["states"][i], ctx);
        // Compares with the states read so far. findState returns the first match, so a second
        // state of the same name could never be reached by name. The inner lambda spells out int
        // because it has no return statement to deduce it from.
        if (layer.findState(s.name) >= 0)
          ctx.at("name", [&]() -> int { ctx.fail("a state name not used before in this layer"); });
        layer.states.push_back(std::move(s));
        return 0;
      });
    }
    return 0;
  });
  if (j.contains("default"))
    layer.defaultState = ctx.at("default", [&] { return stateOf(layer, j["default"], false, ctx); });
  if (j.contains("transitions")) {
    ctx.at("transitions", [&] {
      if (!j["transitions"].is_array()) ctx.fail("an array of transitions");
      for (size_t i = 0; i < j["transitions"].size(); i++) {
        layer.transitions.push_back(
            ctx.at(std::to_string(i), [&] { return readTransition(parameters, layer, j["transitions"][i], ctx); }));
      }
      return 0;
    });
  }
  // Any-state transitions move to the front, and both groups keep their written order: a→b, *→c,
  // b→a, *→d becomes *→c, *→d, a→b, b→a.
  std::stable_partition(layer.transitions.begin(), layer.transitions.end(),
                        [](const AnimatorTransition& t) { return t.from == AnimatorTransition::kAnyState; });
  return layer;
}

}  // namespace

// Exact match; the result is what transitions keep as from and to, so states must not be reordered
// once those are read. -1 means there is none.
int AnimatorLayer::findState(std::string_view stateName) const {
  for (size_t i = 0; i < states.size(); i++) {
    if (states[i].name == stateName) return static_cast<int>(i);
  }
  return -1;
}

// Looks at the name alone; a caller that needs a certain kind must check it itself.
int AnimatorController::findParameter(std::string_view name) const {
  for (size_t i = 0; i < parameters_.size(); i++) {
    if (parameters_[i].name == name) return static_cast<int>(i);
  }
  return -1;
}

std::shared_ptr<AnimatorController> AnimatorController::fromJson(const Json& json, const std::string& file) {
  CompileContext ctx;
  ctx.file = file;
  if (!json.is_object()) ctx.fail("a controller object");
  auto controller = std::make_shared<AnimatorController>();
  ctx.at("controller", [&] {
    // The name must be a string, but its text is not stored here.
    if (!json.contains("controller") || !json["controller"].is_string()) ctx.fail("the controller's name");
    return 0;
  });
  // Stored before the layers are read, because readLayer resolves names against this very vector.
  controller->parameters_ = ctx.at(
      "parameters", [&] { return readParameters(json.contains("parameters") ? json["parameters"] : Json(), ctx); });
  ctx.at("layers", [&] {
    if (!json.contains("layers") || !json["layers"].is_array() || json["layers"].empty())
      ctx.fail("a non-empty array of layers");
    for (size_t i = 0; i < json["layers"].size(); i++) {
      controller->layers_.push_back(
          ctx.at(std::to_string(i), [&] { return readLayer(controller->parameters_, json["layers"][i], i, ctx); }));
    }
    return 0;
  });
  return controller;
}

}  // namespace bs

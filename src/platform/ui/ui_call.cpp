/*
 * Compiles calls written in content and runs them when a control fires. compileWith() checks the
 * type, operation, arguments and target once, then returns an applier that copies the finished
 * call into each instance and resolves its target there. invoke() later finds the component,
 * appends the control's value if asked, and turns a missing target or bad argument into a logged
 * error.
 */
#include "platform/ui/ui_call.h"

#include "platform/core/log.h"
#include "platform/core/world.h"

namespace bs {

namespace {

// Answers the first match in component order; a type without an isInstance test matches nothing.
Component* componentOfType(Object& o, const TypeInfo& type) {
  for (auto& c : o.components()) {
    if (type.isInstance && type.isInstance(*c)) return c.get();
  }
  return nullptr;
}
}  // namespace

bool UiCall::invoke(World& world, const Json& value) const {
  if (!type || !operation) return false;
  const std::string name = type->name + "." + operation->name;
  // Works on a copy: appending to `args` itself would add one more value each time the control
  // fires.
  Json callArgs = args;
  if (passValue) callArgs.push_back(value);
  Component* self = nullptr;
  // A call with a path does not fall back to another component when its target is gone.
  if (!targetPath.empty()) {
    Object* o = target.get();
    self = o ? componentOfType(*o, *type) : nullptr;
    if (!self) {
      Log::error("UI call " + name + ": no " + type->name + " at " + targetPath);
      return false;
    }
  } else {
    self = defaultCallTarget(world, *type);
    // Operations of types that are not components need no instance.
    if (!self && type->isInstance) {
      Log::error("UI call " + name + ": no active " + type->name);
      return false;
    }
  }
  // Only std::invalid_argument is turned into a log line; other exceptions reach the caller.
  try {
    operation->call(self, callArgs);
  } catch (const std::invalid_argument& e) {
    Log::error("UI call " + name + ": " + e.what());
    return false;
  }
  return true;
}

// The steps after each ctx.fail() rely on it not returning: the type is dereferenced right after
// its null check.
Applier<UiCall> Codec<UiCall>::compileWith(const Json& j, CompileContext& ctx, const Json& sampleValue) {
  if (!j.is_object() || !j.contains("call") || !j["call"].is_string()) {
    ctx.fail("a call {\"call\": \"Type.operation\", \"args\": [...], \"target\": PATH}");
  }
  for (auto& [key, _] : j.items()) {
    if (key != "call" && key != "args" && key != "target" && key != "passValue") {
      ctx.at(key, [&]() -> int { ctx.fail("one of \"call\", \"args\", \"target\", \"passValue\""); });
    }
  }
  UiCall call;
  const std::string text = j["call"].get<std::string>();
  // The first dot splits the text: "Slider.setValue" gives type Slider and operation setValue.
  const size_t dot = text.find('.');
  ctx.at("call", [&] {
    if (dot == std::string::npos) ctx.fail("\"Type.operation\"");
    call.type = Registry::byName(text.substr(0, dot));
    if (!call.type) ctx.fail("a registered type (\"" + text.substr(0, dot) + "\" is not one)");
    call.operation = call.type->findOperation(text.substr(dot + 1));
    if (!call.operation) ctx.fail("an operation of " + call.type->name + " (\"" + text.substr(dot + 1) + "\" is not one)");
    return 0;
  });
  if (j.contains("passValue")) {
    ctx.at("passValue", [&] {
      if (!j["passValue"].is_boolean()) ctx.fail("true or false");
      if (j["passValue"].get<bool>() && sampleValue.is_null()) ctx.fail("false: this event has no value to pass");
      return 0;
    });
    call.passValue = j["passValue"].get<bool>();
  }
  if (j.contains("args")) call.args = j["args"];
  // Runs even without "args", so an operation that needs arguments is caught here. The sample
  // stands in for the control's value: empty args with passValue on a slider event are checked as
  // [0.5].
  ctx.at("args", [&] {
    if (!call.args.is_array()) ctx.fail("an array of arguments");
    Json checked = call.args;
    if (call.passValue) checked.push_back(sampleValue);
    call.operation->check(checked, ctx);
    return 0;
  });
  if (j.contains("target")) {
    ctx.at("target", [&] {
      if (!j["target"].is_string()) ctx.fail("the path of an object in this tree, or \"\"");
      call.targetPath = j["target"].get<std::string>();
      if (!call.targetPath.empty()) {
        if (!call.type->isInstance) ctx.fail("\"\": " + call.type->name + " is not a component");
        // The tree is checked only when the context supplies treeHas; otherwise a wrong path shows
        // up in invoke().
        if (ctx.treeHas && !ctx.treeHas(call.targetPath, call.type)) {
          ctx.fail("the path of an object in this tree with a " + call.type->name + " (\"" + call.targetPath + "\" has none)");
        }
      }
      return 0;
    });
  }
  // The applier holds the call by value, so it can serve many instances; only `target` differs
  // between them.
  return [call](UiCall& field, InstanceContext& ic) {
    field = call;
    if (!call.targetPath.empty() && ic.resolve) field.target = ic.resolve(call.targetPath);
  };
}

Json Codec<UiCall>::dump(const UiCall& call) {
  Json out = {{"call", call.type && call.operation ? call.type->name + "." + call.operation->name : std::string()}, {"args", call.args}};
  // The optional keys are written only when they differ from their defaults.
  if (!call.targetPath.empty()) out["target"] = call.targetPath;
  if (call.passValue) out["passValue"] = true;
  return out;
}

}  // namespace bs

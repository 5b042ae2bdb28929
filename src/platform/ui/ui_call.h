#pragma once
// Calls written in content for buttons, sliders and drop-downs:
//
//   {"call": "Type.operation", "args": [...], "target": "path or empty"}
//
// calls a registered operation through the reflection registry. With a target path (an object of
// the same tree) the call goes to that object's component of the type; without one to the type's
// static instance, else to its first active component, else, for an operation that needs no
// instance, to nobody. With "passValue": true the control's new value is appended to the
// arguments (a slider's float, a drop-down's index).
#include <functional>
#include <string>
#include <vector>

#include "platform/core/reflection.h"

namespace bs {

struct UiCall {
  const TypeInfo* type = nullptr;
  const OperationInfo* operation = nullptr;
  Json args = Json::array();
  std::string targetPath;
  Ref<Object> target;  // resolved when the tree is instantiated
  bool passValue = false;

  // Runs the call; a missing target or a failing call is logged as an error and answers false.
  // A call without a target goes to the first component of its type in `world`.
  bool invoke(World& world, const Json& value = Json()) const;
};

template <>
struct Codec<UiCall> {
  static Applier<UiCall> compile(const Json& j, CompileContext& ctx) { return compileWith(j, ctx, Json()); }
  // `sampleValue` stands for the value a "passValue" call appends (null: the event has none).
  static Applier<UiCall> compileWith(const Json& j, CompileContext& ctx, const Json& sampleValue);
  static Json dump(const UiCall& call);
};

// A control's event: calls from content first, then the listeners added in code.
template <class... A>
class UiEvent {
 public:
  std::vector<UiCall> calls;

  int addListener(std::function<void(A...)> listener) {
    listeners_.push_back({nextId_, std::move(listener)});
    return nextId_++;
  }
  void removeListener(int id) {
    std::erase_if(listeners_, [id](const auto& l) { return l.first == id; });
  }
  void removeAllListeners() { listeners_.clear(); }
  int listenerCount() const { return static_cast<int>(listeners_.size()); }

  // The calls that name only a type go to the first such component of `world` (the control's).
  void invoke(World& world, A... values) const {
    for (const UiCall& c : calls) c.invoke(world, valueJson(values...));
    // A listener may add or remove listeners: call a copy.
    const auto copy = listeners_;
    for (const auto& l : copy) l.second(values...);
  }

 private:
  static Json valueJson() { return Json(); }
  template <class V>
  static Json valueJson(V v) { return Json(v); }
  std::vector<std::pair<int, std::function<void(A...)>>> listeners_;
  int nextId_ = 1;
};

// Content writes an event as the array of its calls.
template <class E, class Sample>
struct UiEventCodec {
  static Applier<E> compile(const Json& j, CompileContext& ctx) {
    if (!j.is_array()) ctx.fail("an array of calls {\"call\": \"Type.operation\", \"args\": [...], \"target\": PATH}");
    std::vector<Applier<UiCall>> items;
    for (size_t i = 0; i < j.size(); i++) {
      items.push_back(ctx.at(std::to_string(i), [&] { return Codec<UiCall>::compileWith(j[i], ctx, Sample::value()); }));
    }
    return [items](E& event, InstanceContext& ic) {
      event.calls.assign(items.size(), UiCall{});
      for (size_t i = 0; i < items.size(); i++) items[i](event.calls[i], ic);
    };
  }
  static Json dump(const E& event) {
    Json out = Json::array();
    for (const UiCall& c : event.calls) out.push_back(Codec<UiCall>::dump(c));
    return out;
  }
};
namespace detail {
struct NoValue {
  static Json value() { return Json(); }
};
struct FloatValue {
  static Json value() { return Json(0.5); }
};
struct IntValue {
  static Json value() { return Json(0); }
};
}  // namespace detail
template <>
struct Codec<UiEvent<>> : UiEventCodec<UiEvent<>, detail::NoValue> {};
template <>
struct Codec<UiEvent<float>> : UiEventCodec<UiEvent<float>, detail::FloatValue> {};
template <>
struct Codec<UiEvent<int>> : UiEventCodec<UiEvent<int>, detail::IntValue> {};

}  // namespace bs

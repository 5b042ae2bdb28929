#pragma once
// The reflection registry: one registration function per type describes its configurable fields
// (loaded from content) and its public operations (called by buttons, animation events, timed
// calls and automation). Types register with BS_REFLECT(Type) next to their definition, and
// implement `static void reflect(TypeBuilder<Type>&)`.
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/object.h"
#include "platform/core/resources.h"

namespace bs {

using Json = nlohmann::json;

// Bad content: names the file, the JSON path and what was expected.
class ContentError : public std::runtime_error {
 public:
  ContentError(std::string file, std::string jsonPath, std::string expected);
  const std::string file, jsonPath, expected;
};

class Template;

// What compiling a content value knows: where it is (for messages) and how to check references
// into the tree it belongs to.
struct CompileContext {
  std::string file;
  std::string jsonPath;
  // Tells whether an object exists at `path` in the tree being compiled and, when `component` is
  // set, whether it has a component of that type. Null outside object trees.
  std::function<bool(std::string_view path, const TypeInfo* component)> treeHas;

  [[noreturn]] void fail(const std::string& expected) const;
  // Compiles a nested value with `key` appended to the JSON path.
  template <class Fn>
  auto at(const std::string& key, Fn&& fn) {
    const std::string saved = jsonPath;
    jsonPath += "/" + key;
    struct Restore {
      std::string& path;
      const std::string saved;
      ~Restore() { path = saved; }
    } restore{jsonPath, saved};
    return fn();
  }
};

// What instantiation knows: how to resolve in-tree paths to the objects just made.
struct InstanceContext {
  std::function<Object*(std::string_view path)> resolve;
};

template <class T>
using Applier = std::function<void(T&, InstanceContext&)>;
using ErasedApplier = std::function<void(void*, InstanceContext&)>;

// Codec<T>::compile(json, ctx) checks a content value once and returns how to apply it to a
// field; Codec<T>::dump(value) gives it back as JSON (automation, diagnostics).
template <class T, class Enable = void>
struct Codec;

struct FieldInfo {
  std::string name;
  std::function<ErasedApplier(const Json&, CompileContext&)> compile;
  std::function<Json(const void*)> dump;
};

struct OperationInfo {
  std::string name;
  size_t arity = 0;
  // Checks content-written arguments without calling (button bindings, animation events).
  std::function<void(const Json& args, CompileContext&)> check;
  // Calls on an instance with JSON arguments; throws std::invalid_argument on bad arguments.
  std::function<void(void* self, const Json& args)> call;
};

struct TypeInfo {
  std::string name;
  std::type_index type = typeid(void);
  std::vector<std::type_index> bases;  // registered base types, nearest first
  std::vector<FieldInfo> fields;
  std::vector<OperationInfo> operations;
  std::function<Component*(Object&)> createComponent;      // component types
  std::function<std::shared_ptr<void>()> createInstance;  // default-constructible non-components
  std::function<bool(const Component&)> isInstance;       // component types
  std::function<void*()> staticInstance;                   // the type's static `instance` slot
  std::function<std::shared_ptr<DataAsset>()> createAsset; // data asset types

  const FieldInfo* findField(std::string_view field) const;
  const OperationInfo* findOperation(std::string_view op) const;
  bool derivesFrom(const TypeInfo& other) const;
};

bool isA(const Component& component, const TypeInfo& type);

namespace Registry {
const TypeInfo* byName(std::string_view name);
const TypeInfo* byType(std::type_index type);
TypeInfo& insert(TypeInfo info);
std::vector<const TypeInfo*> all();
}  // namespace Registry

// Calls a registered operation on a component by name. Returns false (and logs an error naming
// the type) when the operation does not exist or the arguments do not fit.
bool callOperation(Component& component, std::string_view operation, const Json& args = Json::array());
// Where a call that names only its type goes (scripts, button bindings without a target): the
// type's static instance, else the first active component of `world` in creation order; null when
// neither.
Component* defaultCallTarget(World& world, const TypeInfo& type);

template <class T>
class TypeBuilder;

namespace detail {
template <class A>
std::decay_t<A> argumentFromJson(const Json& j);
template <class A>
bool argumentFits(const Json& j);
template <class T, class R, class... A, size_t... I>
void callWithJson(T& self, R (T::*fn)(A...), const Json& args, std::index_sequence<I...>) {
  if constexpr (std::is_same_v<R, Routine>) {
    // An operation that is a routine (a button's "open the next level") runs as one, owned by the
    // component it was called on.
    self.startRoutine((self.*fn)(argumentFromJson<A>(args[I])...));
  } else {
    (self.*fn)(argumentFromJson<A>(args[I])...);
  }
}
template <class R, class... A, size_t... I>
void callStaticWithJson(R (*fn)(A...), const Json& args, std::index_sequence<I...>) {
  fn(argumentFromJson<A>(args[I])...);
}
}  // namespace detail

template <class T>
class TypeBuilder {
 public:
  explicit TypeBuilder(TypeInfo& info) : info_(info) {}

  template <class Base>
  TypeBuilder& base() {
    info_.bases.push_back(typeid(Base));
    return *this;
  }

  // `member` may belong to a base of T (a component that derives its fields from a plain struct).
  template <class M, class C>
  TypeBuilder& field(std::string name, M C::*member) {
    static_assert(std::is_base_of_v<C, T>, "a field of the type or of one of its bases");
    FieldInfo f;
    f.name = std::move(name);
    f.compile = [member](const Json& j, CompileContext& ctx) -> ErasedApplier {
      Applier<M> apply = Codec<M>::compile(j, ctx);
      return [member, apply](void* self, InstanceContext& ic) { apply(static_cast<T*>(self)->*member, ic); };
    };
    f.dump = [member](const void* self) { return Codec<M>::dump(static_cast<const T*>(self)->*member); };
    info_.fields.push_back(std::move(f));
    return *this;
  }
  // A field whose value must also pass `check` when the content is compiled: rules its type cannot
  // state (a referenced template that must hold certain components). `check` fails through ctx,
  // at the field's file and JSON path. Only for values that need no objects of the tree.
  template <class M, class C>
  TypeBuilder& field(std::string name, M C::*member, void (*check)(const M& value, CompileContext& ctx)) {
    field(std::move(name), member);
    info_.fields.back().compile = [member, check](const Json& j, CompileContext& ctx) -> ErasedApplier {
      Applier<M> apply = Codec<M>::compile(j, ctx);
      M value{};
      InstanceContext none;
      apply(value, none);
      check(value, ctx);
      return [member, apply](void* self, InstanceContext& ic) { apply(static_cast<T*>(self)->*member, ic); };
    };
    return *this;
  }

  // A field inside a plain struct the component holds (the scene parts one of its helper objects
  // drives), reached by a chain of members and loaded under `name` as if it were the component's
  // own, so content keeps naming it as before.
  template <class... Path>
  TypeBuilder& fieldAt(std::string name, Path... path) {
    static_assert(sizeof...(Path) >= 2, "a chain of members; a direct member is a field");
    using M = std::remove_cvref_t<decltype((std::declval<T&>() .* ... .* path))>;
    FieldInfo f;
    f.name = std::move(name);
    f.compile = [path...](const Json& j, CompileContext& ctx) -> ErasedApplier {
      Applier<M> apply = Codec<M>::compile(j, ctx);
      return [path..., apply](void* self, InstanceContext& ic) { apply((*static_cast<T*>(self) .* ... .* path), ic); };
    };
    f.dump = [path...](const void* self) { return Codec<M>::dump((*static_cast<const T*>(self) .* ... .* path)); };
    info_.fields.push_back(std::move(f));
    return *this;
  }

  template <class R, class... A>
  TypeBuilder& operation(std::string name, R (T::*fn)(A...)) {
    OperationInfo op;
    op.name = std::move(name);
    op.arity = sizeof...(A);
    op.check = [](const Json& args, CompileContext& ctx) { checkArguments<A...>(args, ctx); };
    op.call = [fn](void* self, const Json& args) {
      requireArguments<A...>(args);
      detail::callWithJson(*static_cast<T*>(self), fn, args, std::index_sequence_for<A...>{});
    };
    info_.operations.push_back(std::move(op));
    return *this;
  }

  // An operation that needs no instance (static helpers reachable from automation).
  template <class R, class... A>
  TypeBuilder& staticOperation(std::string name, R (*fn)(A...)) {
    OperationInfo op;
    op.name = std::move(name);
    op.arity = sizeof...(A);
    op.check = [](const Json& args, CompileContext& ctx) { checkArguments<A...>(args, ctx); };
    op.call = [fn](void*, const Json& args) {
      requireArguments<A...>(args);
      detail::callStaticWithJson(fn, args, std::index_sequence_for<A...>{});
    };
    info_.operations.push_back(std::move(op));
    return *this;
  }

  // The static slot through which automation reaches the type's manager.
  template <class S>
  TypeBuilder& instance(S* slot) {
    info_.staticInstance = [slot]() -> void* { return static_cast<T*>(slot->get()); };
    return *this;
  }

 private:
  template <class... A>
  static bool argumentsFit(const Json& args) {
    if (!args.is_array() || args.size() != sizeof...(A)) return false;
    size_t i = 0;
    return (detail::argumentFits<A>(args[i++]) && ... && true);
  }
  template <class... A>
  static void checkArguments(const Json& args, CompileContext& ctx) {
    if (!argumentsFit<A...>(args)) ctx.fail(std::to_string(sizeof...(A)) + " argument(s) of the operation's types");
  }
  template <class... A>
  static void requireArguments(const Json& args) {
    if (!argumentsFit<A...>(args))
      throw std::invalid_argument("expected " + std::to_string(sizeof...(A)) + " argument(s) of the operation's types, got " + args.dump());
  }
  TypeInfo& info_;
};

namespace detail {
template <class T>
TypeInfo makeTypeInfo(std::string name) {
  TypeInfo info;
  info.name = std::move(name);
  info.type = typeid(T);
  if constexpr (std::is_base_of_v<Component, T>) {
    if constexpr (std::is_default_constructible_v<T>) {
      info.createComponent = [](Object& o) -> Component* { return &o.addComponent<T>(); };
    }
    info.isInstance = [](const Component& c) { return dynamic_cast<const T*>(&c) != nullptr; };
  } else if constexpr (std::is_base_of_v<DataAsset, T>) {
    info.createAsset = []() -> std::shared_ptr<DataAsset> { return std::make_shared<T>(); };
  } else if constexpr (std::is_default_constructible_v<T>) {
    info.createInstance = []() -> std::shared_ptr<void> { return std::make_shared<T>(); };
  }
  return info;
}

template <class T>
bool registerType(const char* name) {
  TypeInfo& info = Registry::insert(makeTypeInfo<T>(name));
  TypeBuilder<T> builder(info);
  T::reflect(builder);
  return true;
}
}  // namespace detail

#define BS_REFLECT(Type) \
  [[maybe_unused]] static const bool bs_reflected_##Type = ::bs::detail::registerType<Type>(#Type)

template <class T>
const TypeInfo& typeOf() {
  const TypeInfo* info = Registry::byType(typeid(T));
  if (!info) throw std::logic_error(std::string("type not registered: ") + typeid(T).name());
  return *info;
}

}  // namespace bs

#include "platform/core/codecs.h"

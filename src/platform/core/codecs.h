/*
 * Converts JSON to field values in two stages, so that content is checked once and can be applied
 * many times. Codec<T>::compile checks the JSON, reports a mismatch through ctx.fail, and returns
 * an Applier that later writes the value into a field; dump goes the other way. Simple appliers
 * copy a captured value, while component references are looked up per instance through
 * InstanceContext. Vectors and records build on the codecs of what they hold, and the template
 * conditions pick the codec for a type.
 */
#pragma once
// How content JSON becomes field values (included from reflection.h).
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <type_traits>

#include "platform/core/resources.h"

namespace bs {

// Enumerations register their value names once; content writes the name (or the number).
namespace detail {
// A name's place in `names` is its value, so the enumeration must count up from 0 without gaps.
void registerEnumNames(std::type_index type, std::vector<std::string> names);
const std::vector<std::string>* enumNames(std::type_index type);
// Whether `j` is a whole number that T holds as it is (never wrapped).
template <class T>
bool fitsInteger(const Json& j) {
  // A number written as 3.0 is a float to the JSON library and is refused even though it is whole.
  if (!j.is_number_integer()) return false;
  // Unsigned values are compared as uint64_t, because one above the int64_t maximum would wrap if
  // read as signed. For uint8_t, 300 fails here against 255, and -1 fails in the signed part
  // below.
  if (j.is_number_unsigned()) return j.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<T>::max());
  const int64_t v = j.get<int64_t>();
  if constexpr (std::is_signed_v<T>) return v >= static_cast<int64_t>(std::numeric_limits<T>::min()) && v <= static_cast<int64_t>(std::numeric_limits<T>::max());
  else return v >= 0 && static_cast<uint64_t>(v) <= static_cast<uint64_t>(std::numeric_limits<T>::max());
}
// These traits let the record codec below step aside for types that have a codec of their own.
template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};
template <class T>
struct IsSharedPtr : std::false_type {};
template <class T>
struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {};
template <class T>
struct IsRef : std::false_type {};
template <class T>
struct IsRef<Ref<T>> : std::true_type {};
}  // namespace detail

template <class E>
bool registerEnum(std::vector<std::string> names) {
  detail::registerEnumNames(typeid(E), std::move(names));
  return true;
}
// Falls back to the number as text when the type has no names or the value lies outside them: with
// 3 names, the value 3 gives "3".
template <class E>
std::string enumName(E value) {
  const auto* names = detail::enumNames(typeid(E));
  const int i = static_cast<int>(value);
  if (!names || i < 0 || i >= static_cast<int>(names->size())) return std::to_string(i);
  return (*names)[static_cast<size_t>(i)];
}

// The applier holds its own copy, so it outlives the JSON it came from and can run for any number
// of instances.
template <class T>
Applier<T> assign(T value) {
  return [value](T& field, InstanceContext&) { field = value; };
}

template <>
struct Codec<bool> {
  static Applier<bool> compile(const Json& j, CompileContext& ctx) {
    if (!j.is_boolean()) ctx.fail("true or false");
    return assign(j.get<bool>());
  }
  static Json dump(bool v) { return v; }
};

template <class T>
struct Codec<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static Applier<T> compile(const Json& j, CompileContext& ctx) {
    if (!detail::fitsInteger<T>(j)) {
      ctx.fail("a whole number from " + std::to_string(std::numeric_limits<T>::min()) + " to " + std::to_string(std::numeric_limits<T>::max()));
    }
    return assign(j.get<T>());
  }
  static Json dump(T v) { return v; }
};

template <class T>
struct Codec<T, std::enable_if_t<std::is_floating_point_v<T>>> {
  static Applier<T> compile(const Json& j, CompileContext& ctx) {
    // Tested after conversion to T: 1e300 is fine for a double field but turns infinite in a float
    // one and is refused.
    if (!j.is_number() || !std::isfinite(j.get<T>())) ctx.fail("a number");
    return assign(j.get<T>());
  }
  static Json dump(T v) { return v; }
};

template <>
struct Codec<std::string> {
  static Applier<std::string> compile(const Json& j, CompileContext& ctx) {
    if (!j.is_string()) ctx.fail("a string");
    return assign(j.get<std::string>());
  }
  static Json dump(const std::string& v) { return v; }
};

namespace detail {
// Whole numbers pass as well as fractions. A wrong length, a non-number and a value too big for
// float all give the same `expected` text.
template <int N>
glm::vec<N, float> floatsFromJson(const Json& j, CompileContext& ctx, const char* expected) {
  if (!j.is_array() || j.size() != N) ctx.fail(expected);
  glm::vec<N, float> v;
  for (int i = 0; i < N; i++) {
    if (!j[static_cast<size_t>(i)].is_number()) ctx.fail(expected);
    v[i] = j[static_cast<size_t>(i)].get<float>();
    if (!std::isfinite(v[i])) ctx.fail(expected);
  }
  return v;
}
}  // namespace detail

template <>
struct Codec<Vec2> {
  static Applier<Vec2> compile(const Json& j, CompileContext& ctx) {
    return assign(detail::floatsFromJson<2>(j, ctx, "an array of 2 numbers"));
  }
  static Json dump(Vec2 v) { return Json::array({v.x, v.y}); }
};
template <>
struct Codec<Vec3> {
  static Applier<Vec3> compile(const Json& j, CompileContext& ctx) {
    return assign(detail::floatsFromJson<3>(j, ctx, "an array of 3 numbers"));
  }
  static Json dump(Vec3 v) { return Json::array({v.x, v.y, v.z}); }
};
template <>
struct Codec<Vec4> {
  static Applier<Vec4> compile(const Json& j, CompileContext& ctx) {
    return assign(detail::floatsFromJson<4>(j, ctx, "an array of 4 numbers"));
  }
  static Json dump(Vec4 v) { return Json::array({v.x, v.y, v.z, v.w}); }
};
// Rotations are written as Euler degrees [pitch, yaw, roll].
template <>
struct Codec<Quat> {
  static Applier<Quat> compile(const Json& j, CompileContext& ctx) {
    return assign(eulerToQuat(detail::floatsFromJson<3>(j, ctx, "Euler degrees [x, y, z]")));
  }
  // Different Euler angles can name one rotation, so the angles dumped may differ from those
  // written.
  static Json dump(Quat q) { return Codec<Vec3>::dump(quatToEuler(q)); }
};
// Colours: [r, g, b] or [r, g, b, a] in 0..1, or "#rrggbb" / "#rrggbbaa".
template <>
struct Codec<Color> {
  static Color parse(const Json& j, CompileContext& ctx);
  static Applier<Color> compile(const Json& j, CompileContext& ctx) { return assign(parse(j, ctx)); }
  static Json dump(Color c) { return Json::array({c.r, c.g, c.b, c.a}); }
};

template <class E>
struct Codec<E, std::enable_if_t<std::is_enum_v<E>>> {
  static Applier<E> compile(const Json& j, CompileContext& ctx) {
    const auto* names = detail::enumNames(typeid(E));
    // With names registered, a number must be one of their indices: of 3 names, 2 is accepted and
    // 3 falls through to the error. Without names any int is taken, and a string is refused.
    if (j.is_number_integer() && names && detail::fitsInteger<int>(j) && j.get<int>() >= 0 && j.get<int>() < static_cast<int>(names->size())) {
      return assign(static_cast<E>(j.get<int>()));
    }
    if (j.is_number_integer() && !names && detail::fitsInteger<int>(j)) return assign(static_cast<E>(j.get<int>()));
    if (j.is_string() && names) {
      for (size_t i = 0; i < names->size(); i++) {
        if ((*names)[i] == j.get<std::string>()) return assign(static_cast<E>(i));
      }
    }
    std::string expected = "one of";
    if (names) {
      for (auto& n : *names) expected += " \"" + n + "\"";
    } else {
      expected = "a number";
    }
    // No return follows, so this relies on ctx.fail not returning, as do the codecs here that read
    // the JSON right after a check.
    ctx.fail(expected);
  }
  static Json dump(E v) { return enumName(v); }
};

template <class T>
struct Codec<std::vector<T>> {
  static Applier<std::vector<T>> compile(const Json& j, CompileContext& ctx) {
    if (!j.is_array()) ctx.fail("an array");
    std::vector<Applier<T>> items;
    for (size_t i = 0; i < j.size(); i++) {
      items.push_back(ctx.at(std::to_string(i), [&] { return Codec<T>::compile(j[i], ctx); }));
    }
    return [items](std::vector<T>& field, InstanceContext& ic) {
      // clear() before resize() makes every element a new T instead of one left from the field's
      // previous value.
      field.clear();
      field.resize(items.size());
      for (size_t i = 0; i < items.size(); i++) items[i](field[i], ic);
    };
  }
  static Json dump(const std::vector<T>& v) {
    Json out = Json::array();
    for (const auto& item : v) out.push_back(Codec<T>::dump(item));
    return out;
  }
};

// std::vector<bool> hands out proxies, not bool&, so the general codec's field[i] could not be
// passed to an Applier<bool>. The values are gathered while compiling and assigned whole.
template <>
struct Codec<std::vector<bool>> {
  static Applier<std::vector<bool>> compile(const Json& j, CompileContext& ctx) {
    if (!j.is_array()) ctx.fail("an array of true/false");
    std::vector<bool> values;
    for (size_t i = 0; i < j.size(); i++) {
      ctx.at(std::to_string(i), [&] {
        if (!j[i].is_boolean()) ctx.fail("true or false");
        return 0;
      });
      values.push_back(j[i].get<bool>());
    }
    return assign(values);
  }
  static Json dump(const std::vector<bool>& v) { return Json(v); }
};

// An object of the same tree, by its path from the tree's root ("." is the root).
template <>
struct Codec<Ref<Object>> {
  static Applier<Ref<Object>> compile(const Json& j, CompileContext& ctx);
  static Json dump(const Ref<Object>& r) { return r ? Json(r->path()) : Json(); }
};

// A component of an object of the same tree: the first component of the field's type on it.
template <class T>
struct Codec<Ref<T>, std::enable_if_t<std::is_base_of_v<Component, T>>> {
  static Applier<Ref<T>> compile(const Json& j, CompileContext& ctx) {
    if (j.is_null()) return assign(Ref<T>());
    if (!j.is_string()) ctx.fail("the path of an object in this tree, or null");
    const std::string path = j.get<std::string>();
    const TypeInfo* type = Registry::byType(typeid(T));
    // When treeHas is unset nothing is checked here, and a path that leads nowhere shows only as
    // an empty reference on the instance. `type` can be null, which the message below allows for.
    if (ctx.treeHas && !ctx.treeHas(path, type)) {
      ctx.fail("the path of an object in this tree with a " + (type ? type->name : std::string("matching")) +
               " component (\"" + path + "\" has none)");
    }
    // Only the path is captured, not an object: the lookup happens when the applier runs, so each
    // instance gets a reference into its own tree.
    return [path](Ref<T>& field, InstanceContext& ic) {
      Object* o = ic.resolve ? ic.resolve(path) : nullptr;
      field = o ? Ref<T>(o->getComponent<T>()) : Ref<T>();
    };
  }
  static Json dump(const Ref<T>& r) { return r ? Json(r->object().path()) : Json(); }
};

// Another resource, by resource path (null for none).
template <class R>
struct Codec<std::shared_ptr<R>, std::enable_if_t<std::is_base_of_v<Resource, R>>> {
  static Applier<std::shared_ptr<R>> compile(const Json& j, CompileContext& ctx) {
    if (j.is_null()) return assign(std::shared_ptr<R>());
    if (!j.is_string()) ctx.fail("a resource path or null");
    // Loaded while compiling, so a bad path fails here. The applier gives the same resource to
    // every field it is run on and keeps it alive as long as the applier lives.
    return assign(Resources::loadChecked<R>(j.get<std::string>(), ctx, typeid(R).name()));
  }
  static Json dump(const std::shared_ptr<R>& r) { return r ? Json(r->resourcePath()) : Json(); }
};

// Records: plain reflected structs written as JSON objects of their fields.
namespace detail {
// The applier works on an untyped pointer, which must point to a record of the very type it was
// compiled for.
ErasedApplier compileRecord(const TypeInfo& type, const Json& j, CompileContext& ctx);
Json dumpRecord(const TypeInfo& type, const void* record);
}  // namespace detail

// The fallback for classes without a codec of their own. A new partial specialisation for a class
// type must be excluded here as well, or both match and the compiler cannot choose.
template <class T>
struct Codec<T, std::enable_if_t<std::is_class_v<T> && !std::is_base_of_v<Component, T> &&
                                 !detail::IsVector<T>::value && !detail::IsSharedPtr<T>::value &&
                                 !detail::IsRef<T>::value && !std::is_same_v<T, std::string> &&
                                 !std::is_same_v<T, Vec2> && !std::is_same_v<T, Vec3> &&
                                 !std::is_same_v<T, Vec4> && !std::is_same_v<T, Quat> &&
                                 !std::is_same_v<T, Color>>> {
  static Applier<T> compile(const Json& j, CompileContext& ctx) {
    const TypeInfo& type = typeOf<T>();
    ErasedApplier apply = detail::compileRecord(type, j, ctx);
    return [apply](T& field, InstanceContext& ic) {
      // Starts from T's defaults, so whatever the applier does not set cannot keep a value from
      // before.
      field = T{};
      apply(&field, ic);
    };
  }
  static Json dump(const T& v) { return detail::dumpRecord(typeOf<T>(), &v); }
};

template <class T>
std::shared_ptr<T> Resources::loadChecked(std::string_view path, const CompileContext& ctx, const char* kind) {
  if (!isContentPath(path)) ctx.fail("a resource path inside the content folder (\"" + std::string(path) + "\" leaves it)");
  // Comes before the load, because compiling a resource loads those it refers to and a cycle would
  // lead back here.
  if (const std::string cycle = cycleThrough(path); !cycle.empty()) ctx.fail("a reference that does not lead back to itself (" + cycle + ")");
  std::shared_ptr<Resource> any = loadAny(path, false);
  if (!any) ctx.fail("an existing resource path (nothing at \"" + std::string(path) + "\")");
  auto typed = std::dynamic_pointer_cast<T>(any);
  if (!typed) ctx.fail(std::string("a resource of kind ") + kind + " at \"" + std::string(path) + "\"");
  return typed;
}

namespace detail {
// Checks nothing itself: argumentFits<A> must have accepted `j` first. An enumeration is read as
// its number, not its name.
template <class A>
std::decay_t<A> argumentFromJson(const Json& j) {
  using D = std::decay_t<A>;
  if constexpr (std::is_same_v<D, Vec3>) {
    return Vec3(j[0].get<float>(), j[1].get<float>(), j[2].get<float>());
  } else if constexpr (std::is_enum_v<D>) {
    return static_cast<D>(j.get<int>());
  } else {
    return j.get<D>();
  }
}
// bool is tested before the integers because it is itself an integral type and would otherwise
// want a number. Types not listed are refused.
template <class A>
bool argumentFits(const Json& j) {
  using D = std::decay_t<A>;
  if constexpr (std::is_same_v<D, bool>) return j.is_boolean();
  else if constexpr (std::is_integral_v<D>) return fitsInteger<D>(j);
  else if constexpr (std::is_enum_v<D>) return fitsInteger<int>(j);
  else if constexpr (std::is_floating_point_v<D>) return j.is_number() && std::isfinite(j.get<D>());
  else if constexpr (std::is_same_v<D, std::string>) return j.is_string();
  else if constexpr (std::is_same_v<D, Vec3>) return j.is_array() && j.size() == 3 && j[0].is_number() && j[1].is_number() && j[2].is_number();
  else return false;
}
}  // namespace detail

}  // namespace bs

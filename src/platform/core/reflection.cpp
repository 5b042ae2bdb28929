/*
 * Keeps the type registry and uses it to turn JSON into field values, to call operations by name
 * and to pick the component a call goes to. Types are inserted once, then looked up by name or C++
 * type, with null for an unknown one. Content passes through in two steps: compiling checks the
 * JSON and throws ContentError with the file and path, and the applier it returns fills in one
 * instance each time it is called.
 */
#include "platform/core/reflection.h"

#include <map>

#include "platform/core/log.h"
#include "platform/core/world.h"

namespace bs {

// The base is initialized before the members, so the message reads f, p and e before they are
// moved from. An empty path prints as "/".
ContentError::ContentError(std::string f, std::string p, std::string e)
    : std::runtime_error(f + ": at " + (p.empty() ? std::string("/") : p) + ": expected " + e),
      file(std::move(f)),
      jsonPath(std::move(p)),
      expected(std::move(e)) {}

void CompileContext::fail(const std::string& expected) const { throw ContentError(file, jsonPath, expected); }

namespace {
// std::map nodes do not move, so the pointers in byType and those handed to callers stay valid as
// more types are added.
struct RegistryData {
  std::map<std::string, TypeInfo, std::less<>> byName;
  std::map<std::type_index, TypeInfo*> byType;
};
// Built on first use, so registrations running during static initialization of other source files
// find it ready.
RegistryData& registry() {
  static RegistryData r;
  return r;
}
std::map<std::type_index, std::vector<std::string>>& enumRegistry() {
  static std::map<std::type_index, std::vector<std::string>> r;
  return r;
}
}  // namespace

namespace Registry {
const TypeInfo* byName(std::string_view name) {
  auto& r = registry();
  auto it = r.byName.find(name);
  return it == r.byName.end() ? nullptr : &it->second;
}
const TypeInfo* byType(std::type_index type) {
  auto& r = registry();
  auto it = r.byType.find(type);
  return it == r.byType.end() ? nullptr : it->second;
}
TypeInfo& insert(TypeInfo info) {
  auto& r = registry();
  // Copied because info is moved into the map while the error below still needs the name.
  const std::string name = info.name;
  auto [it, inserted] = r.byName.emplace(name, std::move(info));
  if (!inserted) throw std::logic_error("type registered twice: " + name);
  r.byType[it->second.type] = &it->second;
  return it->second;
}
std::vector<const TypeInfo*> all() {
  std::vector<const TypeInfo*> out;
  for (auto& [_, info] : registry().byName) out.push_back(&info);
  return out;
}
}  // namespace Registry

namespace detail {
const TypeInfo* typeInfoOf(const std::type_info& type) { return Registry::byType(type); }
void registerEnumNames(std::type_index type, std::vector<std::string> names) { enumRegistry()[type] = std::move(names); }
const std::vector<std::string>* enumNames(std::type_index type) {
  auto& r = enumRegistry();
  auto it = r.find(type);
  return it == r.end() ? nullptr : &it->second;
}
}  // namespace detail

// Own fields come first, then the bases depth first, so a derived field hides a base field of the
// same name. Bases that are not registered are skipped.
const FieldInfo* TypeInfo::findField(std::string_view field) const {
  for (auto& f : fields) {
    if (f.name == field) return &f;
  }
  for (auto base : bases) {
    if (const TypeInfo* b = Registry::byType(base)) {
      if (const FieldInfo* f = b->findField(field)) return f;
    }
  }
  return nullptr;
}

const OperationInfo* TypeInfo::findOperation(std::string_view op) const {
  for (auto& o : operations) {
    if (o.name == op) return &o;
  }
  for (auto base : bases) {
    if (const TypeInfo* b = Registry::byType(base)) {
      if (const OperationInfo* o = b->findOperation(op)) return o;
    }
  }
  return nullptr;
}

bool TypeInfo::derivesFrom(const TypeInfo& other) const {
  // Component counts as a base of every type without being listed in bases.
  if (&other == this || other.type == typeid(Component)) return true;
  for (auto base : bases) {
    const TypeInfo* b = Registry::byType(base);
    if (b && b->derivesFrom(other)) return true;
  }
  return false;
}

bool isA(const Component& component, const TypeInfo& type) {
  return type.isInstance ? type.isInstance(component) : false;
}

bool callOperation(Component& component, std::string_view operation, const Json& args) {
  const TypeInfo* type = component.typeInfo();
  const OperationInfo* op = type ? type->findOperation(operation) : nullptr;
  if (!op) {
    Log::error("no operation " + std::string(operation) + " on " + (type ? type->name : std::string("an unregistered component")));
    return false;
  }
  try {
    op->call(&component, args);
  } catch (const std::exception& e) {
    Log::error(type->name + "." + std::string(operation) + ": " + e.what());
    return false;
  }
  return true;
}

Color Codec<Color>::parse(const Json& j, CompileContext& ctx) {
  const char* expected = "a colour: [r, g, b] or [r, g, b, a] in 0..1, or \"#rrggbb\" or \"#rrggbbaa\"";
  if (j.is_array() && (j.size() == 3 || j.size() == 4)) {
    float c[4] = {1, 1, 1, 1};
    for (size_t i = 0; i < j.size(); i++) {
      if (!j[i].is_number()) ctx.fail(expected);
      c[i] = j[i].get<float>();
    }
    return {c[0], c[1], c[2], c[3]};
  }
  if (j.is_string()) {
    const std::string s = j.get<std::string>();
    // The digit check comes before std::stoi, which would throw on text that is not hexadecimal.
    // "#ff8000" gives 1, 128 / 255 (about 0.5), 0 and an alpha of 1.
    if ((s.size() == 7 || s.size() == 9) && s[0] == '#' &&
        s.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos) {
      auto byte = [&](size_t at) { return std::stoi(s.substr(at, 2), nullptr, 16) / 255.0f; };
      return {byte(1), byte(3), byte(5), s.size() == 9 ? byte(7) : 1.0f};
    }
  }
  ctx.fail(expected);
}

Applier<Ref<Object>> Codec<Ref<Object>>::compile(const Json& j, CompileContext& ctx) {
  if (j.is_null()) return assign(Ref<Object>());
  if (!j.is_string()) ctx.fail("the path of an object in this tree, or null");
  const std::string path = j.get<std::string>();
  // The path is checked only where the context can answer. The object is looked up when the
  // applier runs, since each instance has its own.
  if (ctx.treeHas && !ctx.treeHas(path, nullptr)) ctx.fail("the path of an object in this tree (nothing at \"" + path + "\")");
  return [path](Ref<Object>& field, InstanceContext& ic) { field = ic.resolve ? ic.resolve(path) : nullptr; };
}

namespace detail {
ErasedApplier compileRecord(const TypeInfo& type, const Json& j, CompileContext& ctx) {
  if (!j.is_object()) ctx.fail("an object with the fields of " + type.name);
  std::vector<ErasedApplier> appliers;
  for (auto& [key, value] : j.items()) {
    const FieldInfo* field = type.findField(key);
    // Failing inside at() puts the unknown key into the reported path.
    if (!field) ctx.at(key, [&]() -> int { ctx.fail("a field of " + type.name + " (\"" + key + "\" is not one)"); });
    appliers.push_back(ctx.at(key, [&] { return field->compile(value, ctx); }));
  }
  // Only keys present in the JSON have an applier, so other fields keep the values the record
  // already holds.
  return [appliers](void* self, InstanceContext& ic) {
    for (auto& a : appliers) a(self, ic);
  };
}

Json dumpRecord(const TypeInfo& type, const void* record) {
  Json out = Json::object();
  for (auto& f : type.fields) out[f.name] = f.dump(record);
  return out;
}
}  // namespace detail

Component* defaultCallTarget(World& world, const TypeInfo& type) {
  // A static instance is taken without looking at its active state; an empty slot falls through to
  // the search.
  if (type.staticInstance) {
    if (void* p = type.staticInstance()) return static_cast<Component*>(p);
  }
  if (!type.isInstance) return nullptr;
  for (Object* o : world.allObjects()) {
    if (!o->activeInHierarchy()) continue;
    for (auto& c : o->components()) {
      if (type.isInstance(*c)) return c.get();
    }
  }
  return nullptr;
}

}  // namespace bs

/*
 * Turns JSON object trees into compiled nodes, and compiled nodes into live objects. Loading runs
 * in stages: check the shape, expand "template" and "base" links by merging, index the paths of
 * each scope, then compile poses and component fields into appliers. Building a copy keeps its own
 * order: create the objects and components, apply the fields, then bring the roots to life, so
 * that references can resolve before anything wakes. The "$scope" mark set on template roots while
 * loading reaches the builder, which uses it to decide where a reference path starts.
 */
#include "platform/core/template.h"

#include <algorithm>
#include <map>
#include <set>

#include "platform/core/engine.h"
#include "platform/core/world.h"

namespace bs {

namespace {
// Which device the run acts as (--touch); the engine keeps it.
struct Device {
  // A run counts as desktop until setTouchDevice says otherwise. The flag is read while a copy is
  // built, so a change affects later copies and leaves existing objects alone.
  bool touch = false;
};
// Asked through static calls by content (objects limited to touch or desktop) and game helpers.
bool& touchDevice() { return Engine::running().part<Device>().touch; }
}  // namespace
bool isTouchDevice() { return touchDevice(); }
void setTouchDevice(bool touch) { touchDevice() = touch; }

struct CompiledComponent {
  const TypeInfo* type = nullptr;
  bool enabled = true;
  // Run in this order on each new copy of the component; they hold values already checked while
  // compiling, so building a copy reads no JSON.
  std::vector<ErasedApplier> fields;
};

// One object of a compiled tree. Building reads it without changing it, so one tree serves any
// number of copies.
struct CompiledNode {
  std::string name;
  std::string tag = "Untagged";
  int layer = 0;
  bool active = true;
  DeviceFilter device = DeviceFilter::any;
  Vec3 position{0};
  Quat rotation{1, 0, 0, 0};
  Vec3 scale{1};
  bool scopeRoot = false;  // root of a template: references below it are relative to it
  std::vector<CompiledComponent> components;
  std::vector<std::unique_ptr<CompiledNode>> children;
};

// Builds objects from compiled nodes; a friend of Object and Component so that it can set them up
// before they come to life.
class ObjectTreeBuilder {
 public:
  // Copies join the world of the parent they go under, else the running engine's world: a copy
  // without a parent (a unit placed on the field) is asked for by game code that names no world.
  explicit ObjectTreeBuilder(Transform* parent) : world_(parent ? parent->object().world() : Engine::running().world()) {}
  World& world() const { return world_; }

  // What build() leaves for applyFields(): the new object paired with the node it came from.
  // `node` points into the compiled tree, which must therefore outlive the builder.
  struct Made {
    const CompiledNode* node;
    Object* object;
    // Null means the scene itself: paths then start with the name of a root object.
    Object* scope;  // the object that references of this node's fields are relative to
    std::vector<Component*> components;
  };

  // Creates the object and its subtree depth first, parents before children. A node for the other
  // device class returns null and takes its whole subtree with it, so a path to such an object
  // finds nothing in this copy, although the path was accepted when compiled.
  Object* build(const CompiledNode& node, Transform* parent, Object* scope, Object* sceneScopeMarker) {
    if (!deviceMatches(node.device)) return nullptr;
    auto* o = new Object(node.name);
    world_.registerObject(*o);
    o->tag_ = node.tag;
    o->layer_ = node.layer;
    o->activeSelf_ = node.active;
    o->transform_.localPosition_ = node.position;
    o->transform_.localRotation_ = node.rotation;
    o->transform_.localScale_ = node.scale;
    if (parent) o->transform_.setParent(parent, false);
    // A template root starts a new scope for itself and its descendants; any other node inherits
    // the one it was given.
    Object* myScope = node.scopeRoot ? o : scope;
    // The marker only stands for "no template around this node". It is turned into null here so
    // that applyFields() never searches below it.
    Made made{&node, o, myScope == sceneScopeMarker ? nullptr : myScope, {}};
    for (auto& c : node.components) {
      Component* component = c.type->createComponent(*o);
      // Set before the object is brought to life, so a component switched off in content is
      // already off by then.
      component->enabled_ = c.enabled;
      made.components.push_back(component);
    }
    // Recorded before the children are built, so fields are later applied to a parent before its
    // descendants.
    made_.push_back(std::move(made));
    for (auto& child : node.children) build(*child, &o->transform_, myScope, sceneScopeMarker);
    return o;
  }

  // Applies every field once all objects exist, so that references resolve.
  void applyFields(const std::vector<Object*>& sceneRoots) {
    for (Made& m : made_) {
      InstanceContext ic;
      Object* scope = m.scope;
      // The resolver captures the scene roots by reference and is used only while this record's
      // fields are applied.
      ic.resolve = [scope, &sceneRoots](std::string_view path) -> Object* {
        if (scope) {
          Transform* t = scope->transform().find(path);
          return t ? &t->object() : nullptr;
        }
        // Scene paths name a root first: "Camp/Gate/Lamp" looks for a root "Camp" and then
        // "Gate/Lamp" below it, while "Camp" alone is the root itself. If several roots share the
        // name, the search goes on until one of them has the rest of the path.
        const size_t slash = path.find('/');
        const std::string_view rootName = path.substr(0, slash);
        for (Object* root : sceneRoots) {
          if (root->name() != rootName) continue;
          Transform* t = slash == std::string_view::npos ? &root->transform() : root->transform().find(path.substr(slash + 1));
          if (t) return &t->object();
        }
        return nullptr;
      };
      for (size_t i = 0; i < m.components.size(); i++) {
        // build() adds one component per compiled component in the same order, so index i means
        // the same component in both lists.
        for (auto& apply : m.node->components[i].fields) apply(m.components[i], ic);
      }
    }
  }

 private:
  static bool deviceMatches(DeviceFilter d) {
    // For a specific filter both sides must agree: on a desktop run, `desktop` gives false ==
    // false and matches, while `touch` gives true == false and does not.
    return d == DeviceFilter::any || (d == DeviceFilter::touch) == isTouchDevice();
  }
  World& world_;
  std::vector<Made> made_;
};

namespace {

// Keys a node may still carry when it is compiled; others are reported as errors. The internal
// "$scope" mark is left out here and skipped separately by compileNode.
const std::set<std::string> kNodeKeys = {"name", "tag", "layer", "active", "device", "position", "rotation",
                                         "scale", "components", "children", "base", "template", "remove"};

// Deepest tree of objects a template or scene may build, templates inside it included: real
// skeletons are under 10 levels, and every pass over a tree recurses once per level.
constexpr int kMaxTreeDepth = 64;

// ---- shape ---------------------------------------------------------------------------------------

// Checks the keys that merging and indexing read before anything reads them, so a wrong type is
// bad content at its JSON path rather than a library exception. Walks the whole written tree once.
void checkNodeShape(const Json& node, CompileContext& ctx, int depth) {
  if (!node.is_object()) ctx.fail("an object node");
  if (depth > kMaxTreeDepth) ctx.fail("a tree at most " + std::to_string(kMaxTreeDepth) + " objects deep");
  auto expect = [&](const char* key, bool ok, const char* what) {
    if (node.contains(key) && !ok) ctx.at(key, [&]() -> int { ctx.fail(what); });
  };
  // Each test asks contains() first, because reading a missing key of a const JSON object with []
  // is not allowed.
  expect("name", node.contains("name") && node["name"].is_string(), "a string");
  expect("remove", node.contains("remove") && node["remove"].is_boolean(), "true or false");
  expect("base", node.contains("base") && node["base"].is_string(), "a template resource path");
  expect("template", node.contains("template") && node["template"].is_string(), "a template resource path");
  expect("components", node.contains("components") && node["components"].is_array(), "an array of components");
  expect("children", node.contains("children") && node["children"].is_array(), "an array of nodes");
  if (node.contains("components")) {
    const Json& components = node["components"];
    for (size_t i = 0; i < components.size(); i++) {
      ctx.at("components/" + std::to_string(i), [&] {
        const Json& c = components[i];
        if (!c.is_object() || !c.contains("type") || !c["type"].is_string()) ctx.fail("a component {\"type\": NAME, fields…}");
        // removes() reads this key as a boolean and would throw a library exception on another
        // type, hence the check before any merging.
        if (c.contains("remove") && !c["remove"].is_boolean()) ctx.at("remove", [&]() -> int { ctx.fail("true or false"); });
        return 0;
      });
    }
  }
  if (node.contains("children")) {
    const Json& children = node["children"];
    for (size_t i = 0; i < children.size(); i++) {
      ctx.at("children/" + std::to_string(i), [&] { checkNodeShape(children[i], ctx, depth + 1); return 0; });
    }
  }
}

// ---- merging -------------------------------------------------------------------------------------
// A variant merges into a copy of its base in place, each of its nodes visited once.

bool removes(const Json& node) { return node.value("remove", false); }

// Matches components by type and by order within that type: with a base of [A, B, A], the second A
// of a variant changes the third entry. Types are compared as written names; whether they are
// registered is checked later, when compiling.
void mergeComponentsInto(Json& out, const Json& variant) {
  // The key is created as null when the base has no components, so it is made an array first.
  if (!out.is_array()) out = Json::array();
  std::map<std::string, int> seen;
  for (const Json& c : variant) {
    const std::string type = c.value("type", "");
    const int occurrence = seen[type]++;
    int found = -1, count = 0;
    for (size_t i = 0; i < out.size(); i++) {
      if (out[i].value("type", "") == type && count++ == occurrence) {
        found = static_cast<int>(i);
        break;
      }
    }
    // Nothing in the base to match: the component is added at the end, and a removal with no
    // target is ignored.
    if (found < 0) {
      if (!removes(c)) out.push_back(c);
      continue;
    }
    if (removes(c)) {
      out.erase(out.begin() + found);
      continue;
    }
    // Replaces only the keys the variant writes, each value as a whole; the other fields keep the
    // base's values.
    for (auto& [key, value] : c.items()) out[static_cast<size_t>(found)][key] = value;
  }
}

// Declared ahead because nodes and children merge through each other, one level of the tree per
// round.
void mergeNodeInto(Json& out, const Json& variant);

// Children match by name: the first of the base's with that name.
void mergeChildrenInto(Json& out, const Json& variant) {
  if (!out.is_array()) out = Json::array();
  std::map<std::string, size_t> byName;
  // emplace leaves an existing entry alone, which is what makes the first of several children with
  // one name the match.
  for (size_t i = 0; i < out.size(); i++) byName.emplace(out[i].value("name", ""), i);
  // Removals are only flagged during the loop, since erasing at once would shift the positions
  // held in byName.
  std::vector<bool> removed(out.size(), false);
  for (const Json& c : variant) {
    const std::string name = c.value("name", "");
    const auto it = byName.find(name);
    if (it == byName.end()) {
      if (removes(c)) continue;
      // An added child can be matched too, so a later entry of the same variant with this name
      // merges into it instead of adding a second.
      byName.emplace(name, out.size());
      out.push_back(c);
      removed.push_back(false);
    } else if (removes(c)) {
      removed[it->second] = true;
      // Frees the name, so a variant can replace a child outright: with a base of [Gun, Flag],
      // removing Gun and then listing Gun again gives [Flag, Gun], the new Gun holding nothing of
      // the old one.
      byName.erase(it);
    } else {
      mergeNodeInto(out[it->second], c);
    }
  }
  if (std::find(removed.begin(), removed.end(), true) == removed.end()) return;
  Json kept = Json::array();
  for (size_t i = 0; i < out.size(); i++) {
    if (!removed[i]) kept.push_back(std::move(out[i]));
  }
  out = std::move(kept);
}

// Components and children merge entry by entry; any other key replaces the base's value whole, so
// a written position sets all its coordinates.
void mergeNodeInto(Json& out, const Json& variant) {
  for (auto& [key, value] : variant.items()) {
    // expandNode follows a node's link before merging it, so the link is not copied into the
    // result.
    if (key == "base" || key == "template") continue;
    if (key == "components" && value.is_array()) {
      mergeComponentsInto(out["components"], value);
    } else if (key == "children" && value.is_array()) {
      mergeChildrenInto(out["children"], value);
    } else {
      out[key] = value;
    }
  }
}

Json mergeNodes(const Json& base, const Json& variant) {
  // Works on a copy because the base's merged JSON belongs to a loaded template that other
  // variants may build on.
  Json out = base;
  mergeNodeInto(out, variant);
  return out;
}

// ---- compiling -----------------------------------------------------------------------------------

// Resolves "template" (scene nodes) and "base" (template files) chains into plain nodes in place;
// marks the roots of templates so that their references stay relative to them. The node's shape
// has been checked (checkNodeShape); `depth` counts objects above it, templates included.
void expandNode(Json& node, CompileContext& ctx, bool isTemplateFileRoot, int depth) {
  // Checked again after checkNodeShape because linked templates add levels: a template 40 levels
  // deep under a node at depth 30 reaches depth 69 and fails, though it passed when loaded alone.
  if (depth > kMaxTreeDepth) ctx.fail("a tree at most " + std::to_string(kMaxTreeDepth) + " objects deep");
  // "template" works on any node, while "base" is followed only at the root of a template file. If
  // both are present, "template" wins.
  const char* link = node.contains("template") ? "template" : (isTemplateFileRoot && node.contains("base") ? "base" : nullptr);
  if (link) {
    auto base = ctx.at(link, [&] { return Resources::loadChecked<Template>(node[link].get<std::string>(), ctx, "template"); });
    // The loaded template's JSON is already expanded, so among the children visited below, those
    // still carrying a link were written by this node.
    Json merged = mergeNodes(base->mergedJson(), node);
    if (!node.contains("name")) merged["name"] = base->name();
    // Marks the node as the start of a scope for TreeIndex and compileNode, and through them for
    // the builder.
    merged["$scope"] = true;
    node = std::move(merged);
  }
  if (!node.contains("children")) return;
  Json& children = node["children"];
  for (size_t i = 0; i < children.size(); i++) {
    ctx.at("children/" + std::to_string(i), [&] { expandNode(children[i], ctx, false, depth + 1); return 0; });
  }
}

// Answers, while compiling, whether a reference path leads to a node. It stores addresses of nodes
// within the JSON tree, so that tree must not be moved or changed between indexing and the end of
// compiling.
struct TreeIndex {
  // path from its scope root -> node json, per scope (keyed by the scope's root json pointer)
  std::map<const Json*, std::map<std::string, const Json*>> scopes;

  void index(const Json& node, const Json* scope, const std::string& path) {
    // The empty path stands for the root of the scope.
    scopes[scope][path] = &node;
    if (!node.contains("children") || !node["children"].is_array()) return;
    for (const Json& child : node["children"]) {
      const std::string childName = child.value("name", "");
      if (child.value("$scope", false)) {
        // A nested template's root is visible from outside by path, and is the root of its own scope.
        scopes[scope][path.empty() ? childName : path + "/" + childName] = &child;
        // Example: a nested template "Gun" under "Body" is entered outside as "Body/Gun" and
        // inside as "", with its child "Barrel" as "Barrel". "Body/Gun/Barrel" is not entered, so
        // outer fields can refer to a nested template's root but not to what lies below it.
        index(child, &child, "");
      } else {
        index(child, scope, path.empty() ? childName : path + "/" + childName);
      }
    }
  }
};

// Drops empty and "." parts so that different spellings meet the same index key: "./Body//Gun/"
// becomes "Body/Gun", and "." becomes the empty path of the scope's root. A ".." part is kept as
// an ordinary name.
std::string normalisePath(std::string_view path) {
  std::string out;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    std::string_view part = path.substr(start, slash - start);
    if (!part.empty() && part != ".") {
      if (!out.empty()) out += '/';
      out += part;
    }
    start = slash + 1;
  }
  return out;
}

bool nodeHasComponent(const Json& node, const TypeInfo* type) {
  // Without a type the question is only whether the node exists, and the caller has already found
  // it.
  if (!type) return true;
  for (const Json& c : node.value("components", Json::array())) {
    // An unregistered name counts as no match here; compileNode reports it when it reaches that
    // component.
    const TypeInfo* t = Registry::byName(c.value("type", ""));
    if (t && t->derivesFrom(*type)) return true;
  }
  return false;
}

// Compiles a plain value and applies it at once to a local, giving the fallback when the key is
// missing. The instance context is empty, with no resolver set, so this suits values and not
// references to objects.
template <class T>
T optionalValue(const Json& node, const char* key, T fallback, CompileContext& ctx) {
  if (!node.contains(key)) return fallback;
  T out = fallback;
  InstanceContext ic;
  ctx.at(key, [&] { Codec<T>::compile(node[key], ctx)(out, ic); return 0; });
  return out;
}

// Compiles one node and then its children. `scope` must be the same JSON address TreeIndex used as
// its key, which is why callers pass the indexed tree itself and never a copy.
std::unique_ptr<CompiledNode> compileNode(const Json& node, CompileContext& ctx, const TreeIndex& index,
                                          const Json* scope) {
  auto out = std::make_unique<CompiledNode>();
  for (auto& [key, _] : node.items()) {
    if (key == "$scope") continue;
    if (!kNodeKeys.count(key)) ctx.at(key, [&]() -> int { ctx.fail("a node key (name, tag, layer, active, device, position, rotation, scale, components, children)"); });
  }
  out->scopeRoot = node.value("$scope", false);
  const Json* myScope = out->scopeRoot ? &node : scope;
  out->name = optionalValue<std::string>(node, "name", "", ctx);
  out->tag = optionalValue<std::string>(node, "tag", "Untagged", ctx);
  out->layer = optionalValue<int>(node, "layer", 0, ctx);
  if (out->layer < 0 || out->layer > 31) ctx.at("layer", [&]() -> int { ctx.fail("a layer from 0 to 31"); });
  out->active = optionalValue<bool>(node, "active", true, ctx);
  const std::string device = optionalValue<std::string>(node, "device", "any", ctx);
  if (device == "touch") out->device = DeviceFilter::touch;
  else if (device == "desktop") out->device = DeviceFilter::desktop;
  else if (device != "any") ctx.at("device", [&]() -> int { ctx.fail("\"touch\", \"desktop\" or \"any\""); });
  out->position = optionalValue<Vec3>(node, "position", Vec3(0), ctx);
  out->rotation = optionalValue<Quat>(node, "rotation", Quat(1, 0, 0, 0), ctx);
  out->scale = optionalValue<Vec3>(node, "scale", Vec3(1), ctx);

  const auto scopeIt = index.scopes.find(myScope);
  // A copy, so that the path check set on it serves this node's fields alone; children are
  // compiled through `ctx` and get a check for their own scope.
  CompileContext fieldCtx = ctx;
  // Refers to the caller's index and JSON tree, both locals of fromJson, so it may be called only
  // while compiling and must not be kept by an applier.
  fieldCtx.treeHas = [&index, myScope](std::string_view path, const TypeInfo* type) {
    auto s = index.scopes.find(myScope);
    if (s == index.scopes.end()) return false;
    auto n = s->second.find(normalisePath(path));
    return n != s->second.end() && nodeHasComponent(*n->second, type);
  };
  (void)scopeIt;
  // A lasting empty array lets the reference below bind to either case without copying the
  // component list.
  static const Json kNone = Json::array();
  const Json& components = node.contains("components") ? node["components"] : kNone;
  if (!components.is_array()) ctx.at("components", [&]() -> int { ctx.fail("an array of components"); });
  for (size_t i = 0; i < components.size(); i++) {
    const Json& c = components[i];
    fieldCtx.at("components/" + std::to_string(i), [&] {
      if (!c.is_object() || !c.contains("type") || !c["type"].is_string()) fieldCtx.fail("a component {\"type\": NAME, fields…}");
      const std::string typeName = c["type"].get<std::string>();
      const TypeInfo* type = Registry::byName(typeName);
      // A type can be registered without being something an object can hold; only types with a
      // createComponent function are accepted.
      if (!type || !type->createComponent) {
        fieldCtx.at("type", [&]() -> int { fieldCtx.fail("a registered component type (\"" + typeName + "\" is unknown)"); });
      }
      CompiledComponent compiled;
      compiled.type = type;
      for (auto& [key, value] : c.items()) {
        if (key == "type") continue;
        // Not looked up as a field: the builder sets it directly on the component, before any
        // field is applied.
        if (key == "enabled") {
          compiled.enabled = fieldCtx.at(key, [&] {
            if (!value.is_boolean()) fieldCtx.fail("true or false");
            return value.get<bool>();
          });
          continue;
        }
        const FieldInfo* field = type->findField(key);
        if (!field) fieldCtx.at(key, [&]() -> int { fieldCtx.fail("a field of " + typeName + " (\"" + key + "\" is not one)"); });
        compiled.fields.push_back(fieldCtx.at(key, [&] { return field->compile(value, fieldCtx); }));
      }
      out->components.push_back(std::move(compiled));
      return 0;
    });
  }
  if (node.contains("children")) {
    const Json& children = node["children"];
    for (size_t i = 0; i < children.size(); i++) {
      out->children.push_back(ctx.at("children/" + std::to_string(i), [&] { return compileNode(children[i], ctx, index, myScope); }));
    }
  }
  return out;
}

}  // namespace

namespace detail {
Json mergeTemplateJson(const Json& base, const Json& variant) { return mergeNodes(base, variant); }
}  // namespace detail

// Defined here rather than in the header because destroying the root needs the full CompiledNode
// type, which the header only declares.
Template::Template() = default;
Template::~Template() = default;

// The steps depend on each other: the shape check lets merging read keys freely, expanding must
// finish before paths are indexed, and compiling needs the index to check references.
std::shared_ptr<Template> Template::fromJson(const Json& json, const std::string& file, const std::string& name) {
  auto t = std::make_shared<Template>();
  CompileContext ctx;
  ctx.file = file;
  checkNodeShape(json, ctx, 1);
  Json expanded = json;
  expandNode(expanded, ctx, true, 1);
  // The given name wins over one written in the file or inherited from the base.
  expanded["name"] = name;
  expanded.erase("$scope");
  // Kept for variants while the root carries no "$scope"; expandNode sets the mark itself on
  // whichever node links to this template.
  t->merged_ = expanded;
  t->merged_.erase("base");
  // The root is a scope even when the file has no base, so its references start from it.
  expanded["$scope"] = true;
  TreeIndex index;
  index.index(expanded, &expanded, "");
  t->root_ = compileNode(expanded, ctx, index, &expanded);
  return t;
}

// Returns null when the root is meant for the other device class. The pose is set after parenting
// and is a world pose, so it replaces the root's own position and rotation but leaves its scale.
Object* Template::instantiate(Vec3 position, Quat rotation, Transform* parent) const {
  ObjectTreeBuilder builder(parent);
  Object* root = builder.build(*root_, parent, nullptr, nullptr);
  if (!root) return nullptr;
  root->setName(name() + "(Clone)");
  root->transform().setPositionAndRotation(position, rotation);
  // No scene roots are needed: a template's compiled root is always a scope, so each reference
  // resolves below an object of this copy.
  builder.applyFields({});
  // Comes last, so components wake with their fields, name and pose in place.
  builder.world().bringToLife(*root);
  return root;
}

// As above, but the root keeps the position and rotation from the template, taken relative to
// `parent`.
Object* Template::instantiate(Transform* parent) const {
  ObjectTreeBuilder builder(parent);
  Object* root = builder.build(*root_, parent, nullptr, nullptr);
  if (!root) return nullptr;
  root->setName(name() + "(Clone)");
  builder.applyFields({});
  builder.world().bringToLife(*root);
  return root;
}

// `read` runs during the call and must not keep the object or pointers into it, since the copy is
// destroyed with its holder right after. It is not called when the root is left out on this
// device.
void Template::inspect(const std::function<void(const Object&)>& read) const {
  // The roster reads its templates this way from helpers that hold no world.
  World& world = Engine::running().world();
  Object* holder = world.createObject("(inspecting " + name() + ")");
  // Must come before the copy is made: bringing the copy to life under an inactive parent is what
  // keeps its components from waking.
  holder->setActive(false);
  if (Object* copy = instantiate(&holder->transform())) read(*copy);
  world.destroyNow(*holder);
}

// Defined here for the same reason as Template's: the list of roots owns CompiledNode objects.
Scene::Scene() = default;
Scene::~Scene() = default;

// Each root object is checked and expanded by itself, then all are indexed together so that fields
// can refer from one root to another.
std::shared_ptr<Scene> Scene::fromJson(const Json& json, const std::string& file, const std::string& name) {
  auto scene = std::make_shared<Scene>();
  CompileContext ctx;
  ctx.file = file;
  if (!json.is_object() || !json.contains("objects") || !json["objects"].is_array()) ctx.fail("{\"scene\": NAME, \"objects\": [nodes]}");
  for (auto& [key, _] : json.items()) {
    if (key != "scene" && key != "objects") ctx.at(key, [&]() -> int { ctx.fail("only \"scene\" and \"objects\""); });
  }
  (void)name;
  // The scene is one tree whose invisible root holds the root objects.
  Json tree = {{"name", ""}, {"children", Json::array()}};
  for (size_t i = 0; i < json["objects"].size(); i++) {
    ctx.at("objects/" + std::to_string(i), [&] {
      checkNodeShape(json["objects"][i], ctx, 1);
      // Copied because expanding rewrites the node in place and the input is const.
      Json node = json["objects"][i];
      expandNode(node, ctx, false, 1);
      tree["children"].push_back(std::move(node));
      return 0;
    });
  }
  // Built only after the last root was added, since growing the children array can move its nodes
  // and the index holds their addresses.
  TreeIndex index;
  index.index(tree, &tree, "");
  for (size_t i = 0; i < tree["children"].size(); i++) {
    // Roots are compiled straight from the children, so the invisible root never becomes an
    // object; its address serves only as the key of the scene scope.
    scene->roots_.push_back(ctx.at("objects/" + std::to_string(i), [&] { return compileNode(tree["children"][i], ctx, index, &tree); }));
  }
  return scene;
}

// Returns the roots that were built, which can be fewer than the scene lists, as those for the
// other device class are skipped.
std::vector<Object*> Scene::instantiate() const {
  ObjectTreeBuilder builder(nullptr);
  std::vector<Object*> roots;
  // Only its address is used, for comparison in build(); it is not registered with the world and
  // is gone when this returns.
  Object sceneMarker("");  // stands for the scene scope while building
  for (auto& node : roots_) {
    if (Object* o = builder.build(*node, nullptr, &sceneMarker, &sceneMarker)) roots.push_back(o);
  }
  // Waits until all roots exist, because a field of the first root may refer to an object under
  // the last.
  builder.applyFields(roots);
  // A separate pass, so that by the time any component wakes, the fields of the whole scene are
  // set.
  for (Object* root : roots) builder.world().bringToLife(*root);
  return roots;
}

}  // namespace bs

#include "platform/core/template.h"

#include <set>

#include "platform/core/world.h"

namespace bs {

namespace {
bool touchDevice = false;
}
bool isTouchDevice() { return touchDevice; }
void setTouchDevice(bool touch) { touchDevice = touch; }

struct CompiledComponent {
  const TypeInfo* type = nullptr;
  bool enabled = true;
  std::vector<ErasedApplier> fields;
};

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
  struct Made {
    const CompiledNode* node;
    Object* object;
    Object* scope;  // the object that references of this node's fields are relative to
    std::vector<Component*> components;
  };

  Object* build(const CompiledNode& node, Transform* parent, Object* scope, Object* sceneScopeMarker) {
    if (!deviceMatches(node.device)) return nullptr;
    auto* o = new Object(node.name);
    World::get().registerObject(*o);
    o->tag_ = node.tag;
    o->layer_ = node.layer;
    o->activeSelf_ = node.active;
    o->transform_.localPosition_ = node.position;
    o->transform_.localRotation_ = node.rotation;
    o->transform_.localScale_ = node.scale;
    if (parent) o->transform_.setParent(parent, false);
    Object* myScope = node.scopeRoot ? o : scope;
    Made made{&node, o, myScope == sceneScopeMarker ? nullptr : myScope, {}};
    for (auto& c : node.components) {
      Component* component = c.type->createComponent(*o);
      component->enabled_ = c.enabled;
      made.components.push_back(component);
    }
    made_.push_back(std::move(made));
    for (auto& child : node.children) build(*child, &o->transform_, myScope, sceneScopeMarker);
    return o;
  }

  // Applies every field once all objects exist, so that references resolve.
  void applyFields(const std::vector<Object*>& sceneRoots) {
    for (Made& m : made_) {
      InstanceContext ic;
      Object* scope = m.scope;
      ic.resolve = [scope, &sceneRoots](std::string_view path) -> Object* {
        if (scope) {
          Transform* t = scope->transform().find(path);
          return t ? &t->object() : nullptr;
        }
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
        for (auto& apply : m.node->components[i].fields) apply(m.components[i], ic);
      }
    }
  }

 private:
  static bool deviceMatches(DeviceFilter d) {
    return d == DeviceFilter::any || (d == DeviceFilter::touch) == isTouchDevice();
  }
  std::vector<Made> made_;
};

namespace {

const std::set<std::string> kNodeKeys = {"name", "tag", "layer", "active", "device", "position", "rotation",
                                         "scale", "components", "children", "base", "template", "remove"};

// ---- merging -------------------------------------------------------------------------------------

Json mergeComponents(const Json& base, const Json& variant) {
  Json out = base.is_array() ? base : Json::array();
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
    if (found < 0) {
      if (!c.value("remove", false)) out.push_back(c);
      continue;
    }
    if (c.value("remove", false)) {
      out.erase(out.begin() + found);
      continue;
    }
    for (auto& [key, value] : c.items()) out[static_cast<size_t>(found)][key] = value;
  }
  return out;
}

Json mergeNodes(const Json& base, const Json& variant);

Json mergeChildren(const Json& base, const Json& variant) {
  Json out = base.is_array() ? base : Json::array();
  for (const Json& c : variant) {
    const std::string name = c.value("name", "");
    auto it = std::find_if(out.begin(), out.end(), [&](const Json& b) { return b.value("name", "") == name; });
    if (it == out.end()) {
      if (!c.value("remove", false)) out.push_back(c);
    } else if (c.value("remove", false)) {
      out.erase(it);
    } else {
      *it = mergeNodes(*it, c);
    }
  }
  return out;
}

Json mergeNodes(const Json& base, const Json& variant) {
  Json out = base;
  for (auto& [key, value] : variant.items()) {
    if (key == "base" || key == "template") continue;
    if (key == "components" && value.is_array()) {
      out["components"] = mergeComponents(base.value("components", Json::array()), value);
    } else if (key == "children" && value.is_array()) {
      out["children"] = mergeChildren(base.value("children", Json::array()), value);
    } else {
      out[key] = value;
    }
  }
  return out;
}

// ---- compiling -----------------------------------------------------------------------------------

// Resolves "template" (scene nodes) and "base" (template files) chains into plain nodes; marks the
// roots of templates so that their references stay relative to them.
Json expandNode(const Json& node, CompileContext& ctx, bool isTemplateFileRoot) {
  if (!node.is_object()) ctx.fail("an object node");
  Json out = node;
  const char* link = node.contains("template") ? "template" : (isTemplateFileRoot && node.contains("base") ? "base" : nullptr);
  if (link) {
    if (!node[link].is_string()) ctx.at(link, [&]() -> int { ctx.fail("a template resource path"); });
    auto base = ctx.at(link, [&] { return Resources::loadChecked<Template>(node[link].get<std::string>(), ctx, "template"); });
    out = mergeNodes(base->mergedJson(), node);
    if (!node.contains("name")) out["name"] = base->name();
    out["$scope"] = true;
  }
  if (out.contains("children")) {
    if (!out["children"].is_array()) ctx.at("children", [&]() -> int { ctx.fail("an array of nodes"); });
    for (size_t i = 0; i < out["children"].size(); i++) {
      out["children"][i] = ctx.at("children/" + std::to_string(i), [&] { return expandNode(out["children"][i], ctx, false); });
    }
  }
  return out;
}

struct TreeIndex {
  // path from its scope root -> node json, per scope (keyed by the scope's root json pointer)
  std::map<const Json*, std::map<std::string, const Json*>> scopes;

  void index(const Json& node, const Json* scope, const std::string& path) {
    scopes[scope][path] = &node;
    if (!node.contains("children") || !node["children"].is_array()) return;
    for (const Json& child : node["children"]) {
      const std::string childName = child.value("name", "");
      if (child.value("$scope", false)) {
        // A nested template's root is visible from outside by path, and is the root of its own scope.
        scopes[scope][path.empty() ? childName : path + "/" + childName] = &child;
        index(child, &child, "");
      } else {
        index(child, scope, path.empty() ? childName : path + "/" + childName);
      }
    }
  }
};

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
  if (!type) return true;
  for (const Json& c : node.value("components", Json::array())) {
    const TypeInfo* t = Registry::byName(c.value("type", ""));
    if (t && t->derivesFrom(*type)) return true;
  }
  return false;
}

template <class T>
T optionalValue(const Json& node, const char* key, T fallback, CompileContext& ctx) {
  if (!node.contains(key)) return fallback;
  T out = fallback;
  InstanceContext ic;
  ctx.at(key, [&] { Codec<T>::compile(node[key], ctx)(out, ic); return 0; });
  return out;
}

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
  CompileContext fieldCtx = ctx;
  fieldCtx.treeHas = [&index, myScope](std::string_view path, const TypeInfo* type) {
    auto s = index.scopes.find(myScope);
    if (s == index.scopes.end()) return false;
    auto n = s->second.find(normalisePath(path));
    return n != s->second.end() && nodeHasComponent(*n->second, type);
  };
  (void)scopeIt;
  const Json components = node.value("components", Json::array());
  if (!components.is_array()) ctx.at("components", [&]() -> int { ctx.fail("an array of components"); });
  for (size_t i = 0; i < components.size(); i++) {
    const Json& c = components[i];
    fieldCtx.at("components/" + std::to_string(i), [&] {
      if (!c.is_object() || !c.contains("type") || !c["type"].is_string()) fieldCtx.fail("a component {\"type\": NAME, fields…}");
      const std::string typeName = c["type"].get<std::string>();
      const TypeInfo* type = Registry::byName(typeName);
      if (!type || !type->createComponent) {
        fieldCtx.at("type", [&]() -> int { fieldCtx.fail("a registered component type (\"" + typeName + "\" is unknown)"); });
      }
      CompiledComponent compiled;
      compiled.type = type;
      for (auto& [key, value] : c.items()) {
        if (key == "type") continue;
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
  const Json children = node.value("children", Json::array());
  for (size_t i = 0; i < children.size(); i++) {
    out->children.push_back(ctx.at("children/" + std::to_string(i), [&] {
      return compileNode(node["children"][i], ctx, index, myScope);
    }));
  }
  return out;
}

}  // namespace

namespace detail {
Json mergeTemplateJson(const Json& base, const Json& variant) { return mergeNodes(base, variant); }
}  // namespace detail

Template::Template() = default;
Template::~Template() = default;

std::shared_ptr<Template> Template::fromJson(const Json& json, const std::string& file, const std::string& name) {
  auto t = std::make_shared<Template>();
  CompileContext ctx;
  ctx.file = file;
  Json expanded = expandNode(json, ctx, true);
  expanded["name"] = name;
  expanded.erase("$scope");
  t->merged_ = expanded;
  t->merged_.erase("base");
  expanded["$scope"] = true;
  TreeIndex index;
  index.index(expanded, &expanded, "");
  t->root_ = compileNode(expanded, ctx, index, &expanded);
  return t;
}

Object* Template::instantiate(Vec3 position, Quat rotation, Transform* parent) const {
  ObjectTreeBuilder builder;
  Object* root = builder.build(*root_, parent, nullptr, nullptr);
  if (!root) return nullptr;
  root->setName(name() + "(Clone)");
  root->transform().setPositionAndRotation(position, rotation);
  builder.applyFields({});
  World::get().bringToLife(*root);
  return root;
}

Object* Template::instantiate(Transform* parent) const {
  ObjectTreeBuilder builder;
  Object* root = builder.build(*root_, parent, nullptr, nullptr);
  if (!root) return nullptr;
  root->setName(name() + "(Clone)");
  builder.applyFields({});
  World::get().bringToLife(*root);
  return root;
}

void Template::inspect(const std::function<void(const Object&)>& read) const {
  Object* holder = World::get().createObject("(inspecting " + name() + ")");
  holder->setActive(false);
  if (Object* copy = instantiate(&holder->transform())) read(*copy);
  World::get().destroyNow(*holder);
}

Scene::Scene() = default;
Scene::~Scene() = default;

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
    tree["children"].push_back(ctx.at("objects/" + std::to_string(i), [&] { return expandNode(json["objects"][i], ctx, false); }));
  }
  TreeIndex index;
  index.index(tree, &tree, "");
  for (size_t i = 0; i < tree["children"].size(); i++) {
    scene->roots_.push_back(ctx.at("objects/" + std::to_string(i), [&] { return compileNode(tree["children"][i], ctx, index, &tree); }));
  }
  return scene;
}

std::vector<Object*> Scene::instantiate() const {
  ObjectTreeBuilder builder;
  std::vector<Object*> roots;
  Object sceneMarker("");  // stands for the scene scope while building
  for (auto& node : roots_) {
    if (Object* o = builder.build(*node, nullptr, &sceneMarker, &sceneMarker)) roots.push_back(o);
  }
  builder.applyFields(roots);
  for (Object* root : roots) World::get().bringToLife(*root);
  return roots;
}

}  // namespace bs

#pragma once
// Object templates and scenes: JSON object trees compiled once (fields checked, references
// validated) and instantiated many times.
//
// A node: {"name", "tag", "layer", "active", "device": "touch"|"desktop", "position",
// "rotation" (Euler degrees), "scale", "components": [{"type": T, "enabled": b, field: value…}],
// "children": [node…]}. A template file may name a "base" template: the file then lists only what
// differs — children are matched by name, components by type (and order among the same type),
// fields override, `"remove": true` drops a matched child or component, anything unmatched is
// added. A scene node may name a "template" the same way. References to objects of the tree are
// paths from the root of the template the field belongs to ("." is that root); in a scene, paths
// outside templates start with a root object's name.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/reflection.h"
#include "platform/core/resources.h"

namespace bs {

struct CompiledNode;

enum class DeviceFilter { any, touch, desktop };
// The device class of this run (`--touch` makes it a touch device).
bool isTouchDevice();
void setTouchDevice(bool touch);

class Template : public Resource {
 public:
  Template();
  ~Template() override;
  // Compiles a template from a file's JSON (its "base" chain is merged first).
  static std::shared_ptr<Template> fromJson(const Json& json, const std::string& file, const std::string& name);
  // The merged JSON of this template (variants build on it).
  const Json& mergedJson() const { return merged_; }

  // A copy at a world pose; its root is named after the template followed by "(Clone)".
  Object* instantiate(Vec3 position, Quat rotation, Transform* parent = nullptr) const;
  // A copy at the template's own pose, under `parent` (kept local pose).
  Object* instantiate(Transform* parent = nullptr) const;
  // A copy built under an inactive holder, handed to `read` and removed at once: the template's
  // objects and fields as content set them, with no component woken (statistics panels).
  void inspect(const std::function<void(const Object&)>& read) const;

 private:
  Json merged_;
  std::unique_ptr<CompiledNode> root_;
};

class Scene : public Resource {
 public:
  Scene();
  ~Scene() override;
  static std::shared_ptr<Scene> fromJson(const Json& json, const std::string& file, const std::string& name);
  // Creates every root object of the scene (those of the other device class are left out).
  std::vector<Object*> instantiate() const;

 private:
  std::vector<std::unique_ptr<CompiledNode>> roots_;
};

// Shorthands for game code.
inline Object* instantiate(const Template& t, Vec3 position, Quat rotation, Transform* parent = nullptr) {
  return t.instantiate(position, rotation, parent);
}
inline Object* instantiate(const std::shared_ptr<Template>& t, Vec3 position, Quat rotation, Transform* parent = nullptr) {
  return t ? t->instantiate(position, rotation, parent) : nullptr;
}

namespace detail {
// Merges a variant's JSON over its base's (exposed for tests).
Json mergeTemplateJson(const Json& base, const Json& variant);
}  // namespace detail

}  // namespace bs

/*
 * Works out world poses by walking parent links on each call, edits the object tree, and passes
 * activity and component changes to the World. Transforms store only local values and no cached
 * matrix, so moving a parent needs no update of its children. A link has two ends, parent_ in the
 * child and children_ in the parent, and setParent changes both together. An object needs its
 * World before components are attached.
 */
#include "platform/core/object.h"

#include <algorithm>
#include <cassert>

#include "platform/core/reflection.h"
#include "platform/core/world.h"

namespace bs {

// Transform ---------------------------------------------------------------------------------------

Mat4 Transform::localToWorldMatrix() const {
  // Applies right to left: scale, rotation, translation. With scale 2, a yaw of 90 degrees and
  // position (5, 0, 0), the local point (1, 0, 0) becomes (2, 0, 0), then (0, 0, -2), then (5, 0,
  // -2).
  Mat4 local = glm::translate(Mat4(1), localPosition_) * glm::mat4_cast(localRotation_) *
               glm::scale(Mat4(1), localScale_);
  return parent_ ? parent_->transform_.localToWorldMatrix() * local : local;
}

Mat4 Transform::worldToLocalMatrix() const { return glm::inverse(localToWorldMatrix()); }

Vec3 Transform::position() const {
  if (!parent_) return localPosition_;
  return Vec3(parent_->transform_.localToWorldMatrix() * Vec4(localPosition_, 1));
}

Quat Transform::rotation() const {
  return parent_ ? parent_->transform_.rotation() * localRotation_ : localRotation_;
}

// A per-axis product that ignores rotation, so it cannot express the shear a rotated child gets
// under an unevenly scaled parent.
Vec3 Transform::lossyScale() const {
  return parent_ ? parent_->transform_.lossyScale() * localScale_ : localScale_;
}

void Transform::setPosition(Vec3 worldPosition) {
  if (!parent_) {
    localPosition_ = worldPosition;
    return;
  }
  // Inverts the parent's matrix, so every ancestor's scale must be non-zero on each axis.
  localPosition_ = Vec3(parent_->transform_.worldToLocalMatrix() * Vec4(worldPosition, 1));
}

void Transform::setRotation(Quat worldRotation) {
  localRotation_ = parent_ ? glm::normalize(glm::inverse(parent_->transform_.rotation()) * worldRotation)
                           : glm::normalize(worldRotation);
}

void Transform::setPositionAndRotation(Vec3 worldPosition, Quat worldRotation) {
  setPosition(worldPosition);
  setRotation(worldRotation);
}

void Transform::lookAt(Vec3 target, Vec3 worldUp) {
  const Vec3 direction = target - position();
  // A target at this position gives no direction, so the rotation stays as it is.
  if (glm::length(direction) < 1e-6f) return;
  setRotation(lookRotation(direction, worldUp));
}

Vec3 Transform::transformPoint(Vec3 local) const { return Vec3(localToWorldMatrix() * Vec4(local, 1)); }
Vec3 Transform::inverseTransformPoint(Vec3 world) const { return Vec3(worldToLocalMatrix() * Vec4(world, 1)); }

Transform* Transform::parent() const { return parent_ ? &parent_->transform_ : nullptr; }

Transform* Transform::root() {
  Transform* t = this;
  while (t->parent_) t = &t->parent_->transform_;
  return t;
}

void Transform::setParent(Transform* newParent, bool worldPositionStays) {
  Object* newParentObject = newParent ? &newParent->object() : nullptr;
  if (newParentObject == parent_) return;
  // isChildOf counts the transform itself, so this rules out self-parenting as well as cycles,
  // which would make the walks up the parent links endless.
  assert(!newParent || !newParent->isChildOf(*this));
  Vec3 worldPosition{0}, worldScale{1};
  Quat worldRotation{1, 0, 0, 0};
  // The world pose must be read before parent_ changes, since these getters go through it. Moving
  // an object from world x 10 under an unrotated parent at x 4 with scale 2 gives local x 3 and
  // local scale 0.5.
  if (worldPositionStays) {
    worldPosition = position();
    worldRotation = rotation();
    worldScale = lossyScale();
  }
  if (parent_) std::erase(parent_->transform_.children_, &object_);
  parent_ = newParentObject;
  if (parent_) parent_->transform_.children_.push_back(&object_);
  if (worldPositionStays) {
    setPosition(worldPosition);
    setRotation(worldRotation);
    const Vec3 parentScale = parent_ ? parent_->transform_.lossyScale() : Vec3(1);
    localScale_ = worldScale / parentScale;
  }
  // The object's own flag is unchanged, but its new ancestors may differ in activity, so the World
  // is told again.
  if (object_.alive_) object_.world().setActive(object_, object_.activeSelf_);
}

Transform& Transform::child(int index) const {
  assert(index >= 0 && index < childCount());
  return children_[static_cast<size_t>(index)]->transform_;
}

Transform* Transform::find(std::string_view path) const {
  const Transform* current = this;
  while (!path.empty()) {
    const size_t slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    // Empty parts are skipped, so "/a//b" finds the same as "a/b", still relative to this
    // transform. Among siblings sharing a name, the first in child order wins.
    if (part.empty() || part == ".") continue;
    const Transform* next = nullptr;
    for (Object* c : current->children_) {
      if (c->name() == part) {
        next = &c->transform_;
        break;
      }
    }
    if (!next) return nullptr;
    current = next;
  }
  return const_cast<Transform*>(current);
}

bool Transform::isChildOf(const Transform& ancestor) const {
  for (const Transform* t = this; t; t = t->parent()) {
    if (t == &ancestor) return true;
  }
  return false;
}

int Transform::siblingIndex() const {
  if (!parent_) return 0;
  const auto& siblings = parent_->transform_.children_;
  return static_cast<int>(std::find(siblings.begin(), siblings.end(), &object_) - siblings.begin());
}

void Transform::setSiblingIndex(int index) {
  if (!parent_) return;
  auto& siblings = parent_->transform_.children_;
  std::erase(siblings, &object_);
  // Clamped after the removal, so the index is the final place among the siblings. With A, B, C,
  // moving A to 2 leaves B, C and then gives B, C, A; an index of 9 ends the same way.
  index = std::clamp(index, 0, static_cast<int>(siblings.size()));
  siblings.insert(siblings.begin() + index, &object_);
}

// Component ---------------------------------------------------------------------------------------

Transform& Component::transform() const { return object_->transform(); }
const std::string& Component::name() const { return object_->name(); }
const std::string& Component::tag() const { return object_->tag(); }
bool Component::compareTag(std::string_view t) const { return object_->compareTag(t); }
void Component::setEnabled(bool enabled) { world().setComponentEnabled(*this, enabled); }
World& Component::world() const { return object_->world(); }
Engine& Component::engine() const { return object_->world().engine(); }
// typeid on the dereferenced this yields the most derived type, not Component.
const TypeInfo* Component::typeInfo() const { return detail::typeInfoOf(typeid(*this)); }

// Object ------------------------------------------------------------------------------------------

Object::Object(std::string name) : name_(std::move(name)) {}
Object::~Object() = default;

Engine& Object::engine() const { return world_->engine(); }

void Object::setTag(std::string tag) { tag_ = tag.empty() ? "Untagged" : std::move(tag); }

void Object::setLayer(int layer) {
  assert(layer >= 0 && layer < 32);
  layer_ = layer;
}

void Object::setActive(bool active) {
  activeSelf_ = active;
  // Before the object is alive only the flag is stored.
  if (alive_) world().setActive(*this, active);
}

void Object::attach(std::unique_ptr<Component> component, const TypeInfo*, uint8_t hooks) {
  Component& c = *component;
  // The owner and hooks are set before registration, because the component reaches its world
  // through object_.
  c.object_ = this;
  c.hooks_ = hooks;
  components_.push_back(std::move(component));
  world().registerComponent(c);
}

Component* Object::addComponent(const TypeInfo& type) {
  if (!type.createComponent) return nullptr;
  return type.createComponent(*this);
}

Component* Object::getComponent(const TypeInfo& type) const {
  for (auto& c : components_) {
    if (isA(*c, type)) return c.get();
  }
  return nullptr;
}

std::string Object::path() const {
  std::string p = name_;
  // Prepends each ancestor on the way up: "Hand" becomes "Arm/Hand", then "Body/Arm/Hand".
  for (const Object* o = transform_.parent_; o; o = o->transform_.parent_) p = o->name_ + "/" + p;
  return p;
}

}  // namespace bs

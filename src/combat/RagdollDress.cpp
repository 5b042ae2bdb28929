#include "combat/RagdollDress.h"

#include <string>

#include "platform/core/world.h"
#include "platform/physics/collider.h"
#include "platform/ragdoll/ragdoll_controller.h"
#include "platform/render/mesh_renderer.h"

namespace bs {

void RagdollDress::reflect(TypeBuilder<RagdollDress>& t) {
  t.field("skin", &RagdollDress::skin)
      .field("shirt", &RagdollDress::shirt)
      .field("trousers", &RagdollDress::trousers)
      .field("bulk", &RagdollDress::bulk);
}
BS_REFLECT(RagdollDress);

namespace {

constexpr float kReferencePelvis = 0.95f;  // m: pelvis joint height of the 1.8 m soldier dress is authored on

Color colourOf(const std::string& bone, const RagdollDress& d) {
  if (bone == "Head") return d.skin;
  if (bone == "Chest" || bone.starts_with("UpperArm") || bone.starts_with("Forearm")) return d.shirt;
  return d.trousers;
}

}  // namespace

void RagdollDress::awake() { dress(); }
void RagdollDress::start() { dress(); }

void RagdollDress::dress() {
  if (dressed_) return;
  RagdollController* controller = getComponent<RagdollController>();
  if (!controller || controller->muscles().empty()) return;
  dressed_ = true;
  const ragdoll::RigDesc& rig = controller->rigDesc();
  const float scale = rig.muscles.empty() ? 1.0f : rig.muscles[0].bind.position.y / kReferencePelvis;
  Transform* wardrobe = transform().find("Dress");
  for (size_t i = 0; i < controller->muscles().size() && i < rig.muscles.size(); ++i) {
    Object* muscle = controller->muscles()[i].object.get();
    if (!muscle) continue;
    const ragdoll::MuscleDesc& desc = rig.muscles[i];

    // The capsule mesh is 1 across and 2 tip to tip; the head is a rounder, slightly long sphere.
    Object* body = createObject("Body", &muscle->transform());
    const bool head = desc.name == "Head";
    const float across = 2 * desc.radius * bulk;
    body->transform().setLocalScale(head ? Vec3(across * 1.25f, desc.length * 0.95f, across * 1.2f)
                                         : Vec3(across, std::max(desc.length, across) / 2, across));
    auto& renderer = body->addComponent<MeshRenderer>();
    // An army is thousands of these: the coarse meshes keep the vertex work of a crowd down.
    renderer.mesh = head ? "Low Sphere" : "Low Capsule";
    renderer.color = colourOf(desc.name, *this);

    Transform* items = wardrobe ? wardrobe->find(desc.name) : nullptr;
    if (!items) continue;
    // Authored on the bone's joint in body axes; the muscle sits at the capsule's centre and turns
    // with the capsule's axis.
    const Quat inverse = glm::conjugate(desc.shape.rotation);
    while (items->childCount() > 0) {
      Transform& item = items->child(0);
      const Vec3 authored = item.localPosition();
      const Quat turn = item.localRotation();
      const Vec3 size = item.localScale();
      item.setParent(&muscle->transform(), false);
      item.setLocalPosition(inverse * (authored * scale - desc.shape.position));
      item.setLocalRotation(inverse * turn);
      item.setLocalScale(size * scale);
    }
  }
  if (wardrobe) wardrobe->object().setActive(false);
}

}  // namespace bs

/*
 * Shows a lab's standing and fallen counts and turns panel input into pushes, a new global time
 * scale or a new camera pose. The census is polled from the lab each frame, while the shove
 * searches the whole world for ragdolls and does not go through the lab. References left unset in
 * content are tolerated: the part that needs them is skipped.
 */
#include "lab/LabPanel.h"

#include <cstdio>
#include <string>
#include <vector>

#include "lab/PhysicsLab.h"
#include "platform/core/log.h"
#include "platform/core/time.h"
#include "platform/core/world.h"
#include "platform/ragdoll/ragdoll_controller.h"
#include "platform/ui/ui.h"

namespace bs {

namespace {

constexpr float kStandingHead = 1.0f;  // m, the lab's own line between standing and fallen

}  // namespace

// Writes the current scale back unchanged, just to fill the label before the slider is first
// moved.
void LabPanel::start() { setTimeScale(Time::timeScale()); }

void LabPanel::update() {
  const PhysicsLab* lab = lab_.get();
  if (!lab) return;
  const int standing = lab->standingCount(), fallen = lab->fallenCount();
  if (Text* text = censusText_.get()) text->text = "standing=" + std::to_string(standing) + " fallen=" + std::to_string(fallen);
  if (Image* fill = standingFill_.get()) {
    // With nobody counted the bar is empty, which avoids 0 / 0; 3 standing and 1 fallen give 0.75.
    const int all = standing + fallen;
    fill->fillAmount = all > 0 ? float(standing) / float(all) : 0.0f;
  }
}

void LabPanel::shove() {
  // The crowd's middle, from the pelvises of the bodies still standing.
  std::vector<RagdollController*> standing;
  Vec3 middle(0);
  for (RagdollController* ragdoll : world().findObjectsOfType<RagdollController>()) {
    // The empty test must come first, since muscle 0, the pelvis, is read below. A head at exactly
    // 1 m counts as fallen, as in the lab.
    if (ragdoll->muscles().empty() || ragdoll->headPosition().y <= kStandingHead) continue;
    standing.push_back(ragdoll);
    middle += ragdoll->muscles()[0].object->transform().position();
  }
  if (!standing.empty()) middle /= float(standing.size());
  // A second pass, because the middle is known only once the whole crowd has been summed.
  for (RagdollController* ragdoll : standing) {
    const auto& chest = ragdoll->muscles()[ragdoll::kChest];
    Object* muscle = chest.object.get();
    MuscleHit* receiver = muscle ? muscle->getComponent<MuscleHit>() : nullptr;
    if (!receiver) continue;
    const Vec3 at = muscle->transform().position();
    Vec3 away(at.x - middle.x, 0, at.z - middle.z);
    // Someone right at the middle goes the way the blue group faces.
    away = glm::length(away) > 1e-3f ? glm::normalize(away) : Vec3(0, 0, 1);
    // A chest 3 m along x and 4 m along z from the middle gives the direction (0.6, 0, 0.8), so at
    // 16000 the push is (9600, 0, 12800).
    receiver->hit(10, away * shoveForce_, at);
  }
  Log::info("lab shove pushed=" + std::to_string(standing.size()));
}

void LabPanel::setTimeScale(float scale) {
  Time::setTimeScale(scale);
  if (Text* text = timeScaleText_.get()) {
    char label[32];
    // Reads the scale back instead of printing the argument, so the label shows the value in
    // force.
    std::snprintf(label, sizeof label, "time x%.2f", Time::timeScale());
    text->text = label;
  }
}

void LabPanel::setView(int index) {
  Object* views = views_.get();
  Object* camera = camera_.get();
  if (!views || !camera || index < 0 || index >= views->transform().childCount()) return;
  const Transform& pose = views->transform().child(index);
  camera->transform().setPositionAndRotation(pose.position(), pose.rotation());
}

void LabPanel::reflect(TypeBuilder<LabPanel>& t) {
  t.field("lab", &LabPanel::lab_)
      .field("censusText", &LabPanel::censusText_)
      .field("timeScaleText", &LabPanel::timeScaleText_)
      .field("standingFill", &LabPanel::standingFill_)
      .field("camera", &LabPanel::camera_)
      .field("views", &LabPanel::views_)
      .field("shoveForce", &LabPanel::shoveForce_)
      .operation("shove", &LabPanel::shove)
      .operation("setTimeScale", &LabPanel::setTimeScale)
      .operation("setView", &LabPanel::setView);
}
BS_REFLECT(LabPanel);

}  // namespace bs

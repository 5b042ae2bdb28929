#include "camera/BattleFraming.h"

#include <algorithm>
#include <cmath>

#include "camera/BattlePanels.h"
#include "camera/CamJoystick.h"
#include "combat/Unit.h"
#include "platform/core/time.h"
#include "platform/input/input.h"
#include "platform/physics/physics.h"
#include "platform/render/camera_component.h"

namespace bs {

namespace {

// The view aims at a unit's chest rather than its feet, so the unit stands mid-screen.
constexpr float kAimHeight = 0.9f;
// Before the battle the view aims this far behind the placement area's centre, toward the camera,
// so the rows nearest the camera stay on screen.
constexpr float kPlacementLead = 3;
// ... and this far to the screen's left, so the area sits in the part of the screen that the
// roster panel on the left leaves free.
constexpr float kPlacementSide = 3;
// Ragdoll muscles and dead bodies are not ground.
constexpr LayerMask kGroundLayers = physics::kDefaultRaycastLayers & ~physics::layerBit(physics::kRagdollLayer) &
                                   ~physics::layerBit(physics::kDeadBodyLayer);
// Rays down start this far above the camera so they find hills the camera would sink into.
constexpr float kProbeHeight = 200;
// The widest fighter stays this much inside the screen's edge (a share of half the width).
constexpr float kEdgeMargin = 0.85f;

bool fights(const Unit& unit) {
  return unit.enabled() && (unit.object().compareTag("Knight") || unit.object().compareTag("Enemy"));
}

Vec3 placementArea(World& world) {
  if (auto* battle = findBattle<BattlePanels>(world)) return battle->placementArea();
  return Vec3(0);
}

}  // namespace

void BattleFraming::reflect(TypeBuilder<BattleFraming>& t) {
  t.field("distance", &BattleFraming::distance);
  t.field("pitch", &BattleFraming::pitch);
  t.field("yaw", &BattleFraming::yaw);
  t.field("followTime", &BattleFraming::followTime);
  t.field("clearance", &BattleFraming::clearance);
  t.field("resumeKey", &BattleFraming::resumeKey);
  t.operation("resume", &BattleFraming::resume);
}
BS_REFLECT(BattleFraming);

void BattleFraming::resume() { framing_ = true; }

Vec3 BattleFraming::focus() const {
  Vec3 sum(0);
  int count = 0;
  for (const Unit* unit : world().findObjectsOfType<Unit>()) {
    if (!fights(*unit)) continue;
    sum += unit->transform().position();
    count++;
  }
  if (count > 0) return sum / float(count) + Vec3(0, kAimHeight, 0);
  const Quat heading = eulerToQuat(Vec3(0, yaw, 0));
  const Vec3 offset = -forwardOf(heading) * kPlacementLead - rightOf(heading) * kPlacementSide;
  return placementArea(world()) + offset + Vec3(0, kAimHeight, 0);
}

float BattleFraming::distanceFor(Vec3 point) const {
  const auto* camera = getComponent<Camera>();
  if (!camera) return distance;
  // Half the view's width at one metre of depth.
  const float halfWidth = std::tan(camera->fieldOfView * kDegToRad / 2) * camera->aspect();
  const Vec3 right = rightOf(eulerToQuat(Vec3(0, yaw, 0)));
  float spread = 0;
  for (const Unit* unit : world().findObjectsOfType<Unit>())
    if (fights(*unit)) spread = std::max(spread, std::abs(glm::dot(unit->transform().position() - point, right)));
  return std::max(distance, spread / (halfWidth * kEdgeMargin));
}

Vec3 BattleFraming::cameraPositionFor(Vec3 point, float range) const {
  Vec3 position = point - forwardOf(eulerToQuat(Vec3(pitch, yaw, 0))) * range;
  const Vec3 probe(position.x, position.y + kProbeHeight, position.z);
  if (auto ground = Physics::raycast(probe, Vec3(0, -1, 0), Physics::kInfinity, kGroundLayers))
    position.y = std::max(position.y, ground->point.y + clearance);
  return position;
}

void BattleFraming::onEnable() {
  // A camera switched on mid-scene (the battle camera at battle start) glides from the placement
  // area to the fight instead of cutting to it.
  point_ = placementArea(world()) + Vec3(0, kAimHeight, 0);
  range_ = distance;
  hasPoint_ = true;
  if (const Transform* rig = transform().parent()) rigRotation_ = rig->rotation();
}

bool BattleFraming::freeCameraUsed() {
  if (Input::getKey("a") || Input::getKey("d") || Input::getKey("w") || Input::getKey("s")) return true;
  if (Input::getMouseButton(2) || Input::getAxis("Mouse ScrollWheel") != 0) return true;
  if (Input::touchCount() >= 2) return true;  // a pinch
  for (const CamJoystick* stick : world().findObjectsOfType<CamJoystick>())
    if (stick->enabled() && stick->joystick) return true;
  // A one-finger turn of the touch rig shows as a new rig rotation.
  if (const Transform* rig = transform().parent()) {
    const Quat now = rig->rotation();
    if (std::abs(glm::dot(now, rigRotation_)) < 0.9999f) return true;
  }
  return false;
}

void BattleFraming::lateUpdate() {
  if (!resumeKey.empty() && Input::getKeyDown(resumeKey)) framing_ = true;
  else if (framing_ && freeCameraUsed()) framing_ = false;
  if (const Transform* rig = transform().parent()) rigRotation_ = rig->rotation();
  if (!framing_) {
    hasPoint_ = false;
    return;
  }
  const Vec3 target = focus();
  // Given back, the framing glides from what the free camera looked at.
  if (!hasPoint_) {
    point_ = transform().position() + transform().forward() * distance;
    range_ = distance;
  }
  hasPoint_ = true;
  // Exponential follow: the same glide whatever the frame rate.
  const float follow = followTime > 0 ? 1 - std::exp(-Time::deltaTime() / followTime) : 1;
  point_ += (target - point_) * follow;
  range_ += (distanceFor(point_) - range_) * follow;
  place(point_);
}

void BattleFraming::place(Vec3 point) {
  const Vec3 position = cameraPositionFor(point, range_);
  transform().setPositionAndRotation(position, lookRotation(point - position));
}

}  // namespace bs

#include "camera/CamJoystick.h"

#include <glm/geometric.hpp>

#include "camera/BattlePanels.h"
#include "platform/core/world.h"
#include "platform/core/time.h"
#include "platform/input/input.h"
#include "platform/render/camera_component.h"
#include "platform/ui/rect_transform.h"

namespace bs {

void CamJoystick::reflect(TypeBuilder<CamJoystick>& t) {
  t.field("background", &CamJoystick::background)
      .field("knob", &CamJoystick::knob)
      .field("sensitivity", &CamJoystick::sensitivity)
      .field("zoomSpeed", &CamJoystick::zoomSpeed)
      .field("rotateSpeed", &CamJoystick::rotateSpeed)
      .field("zoomIndicator", &CamJoystick::zoomIndicator);
}
BS_REFLECT(CamJoystick);

void CamJoystick::start() {
  cameraController = world().find("Mobile Camera");
  direction = Vec3(0);
  characterPlacer = findBattleController<BattlePanels>(world());
}

Object* CamJoystick::shownRig() const {
  Object* rig = cameraController.get();
  const Camera* shown = Camera::main();
  Transform* holder = shown ? shown->transform().parent() : nullptr;
  if (!holder || (rig && shown->transform().isChildOf(rig->transform()))) return rig;
  // The battle's own camera set-up ("Mobile Manager") replaces the rig's camera once the battle
  // starts: moving the hidden rig would move nothing the player sees.
  return &holder->object();
}

void CamJoystick::update() {
  // The rig moves against the knob's deflection, in its own axes.
  if (Object* rig = shownRig()) {
    Transform& t = rig->transform();
    t.translate(t.transformDirection(-(sensitivity * Time::deltaTime() * direction)));
  }
  if (gesturesAllowed()) Zoom();
}

bool CamJoystick::gesturesAllowed() const {
  const BattlePanels* battle = battleInterface<BattlePanels>(characterPlacer);
  if (!battle) return false;
  const Animator* panel = battle->sidePanelAnimator();
  const bool panelOpen = panel && !panel->getBool("hide panel") && panel->object().activeInHierarchy();
  return !panelOpen;
}

void CamJoystick::Zoom() {
  const int touches = Input::touchCount();
  if (touches == 0) noTouch = true;
  Slider* indicator = zoomIndicator.get();
  if (touches != 2) {
    if (!joystick && noTouch) Rotate();
    if (indicator) indicator->object().setActive(false);
    return;
  }
  const Touch a = Input::getTouch(0);
  const Touch b = Input::getTouch(1);
  const float before = glm::length((a.position - a.deltaPosition) - (b.position - b.deltaPosition));
  const float now = glm::length(a.position - b.position);
  const float change = zoomSpeed * (before - now) * kPinchScale;
  Camera* camera = Camera::main();
  if (camera && ((change > 0 && camera->fieldOfView < kMaxFov) || (change < 0 && camera->fieldOfView > kMinFov))) {
    camera->fieldOfView += change;
  }
  // A pinch keeps the turn off until every finger has left the screen once.
  noTouch = false;
  turning_ = false;
  if (indicator) {
    indicator->object().setActive(true);
    if (camera) indicator->setValue(camera->fieldOfView);
  }
}

void CamJoystick::Rotate() {
  Object* rig = shownRig();
  if (!rig) return;
  bool down, held;
  float x;
  if (Input::touchCount() > 0) {
    const Touch first = Input::getTouch(0);
    down = first.phase == TouchPhase::began;
    held = first.phase != TouchPhase::ended && first.phase != TouchPhase::canceled;
    x = first.position.x;
  } else {
    down = Input::getMouseButtonDown(0);
    held = Input::getMouseButton(0);
    x = Input::mousePosition().x;
  }
  if (down) {
    turnStart = x;
    startRotation = rig->transform().eulerAngles().y;
    turning_ = true;
  }
  // Only a turn whose start was seen here: a finger that went down while turning was off (on
  // the joystick, during a pinch, with the side panel open) would otherwise snap the rig to a
  // stale start.
  if (held && turning_) {
    rig->transform().setEulerAngles(Vec3(0, startRotation + (x - turnStart) * rotateSpeed, 0));
  }
  if (!held) turning_ = false;
}

void CamJoystick::onPointerDown(PointerEventData& event) { moveKnob(event.position); }

void CamJoystick::onDrag(PointerEventData& event) { moveKnob(event.position); }

void CamJoystick::moveKnob(Vec2 screen) {
  Image* base = background.get();
  RectTransform* rect = base ? base->getComponent<RectTransform>() : nullptr;
  Vec2 local;
  if (!rect || !rect->screenPointToLocalPoint(screen, local)) return;
  const Rect r = rect->rect();
  // A base not laid out yet (or of no size) gives no direction rather than a division by zero.
  if (r.width <= 0 || r.height <= 0) return;
  joystick = true;
  direction.x = 2 * local.x / r.width + (rect->pivot.x == 1 ? 1.0f : -1.0f);
  direction.z = 2 * local.y / r.height + (rect->pivot.y == 1 ? 1.0f : -1.0f);
  direction.y = 0;
  if (glm::length(direction) > 1) direction = glm::normalize(direction);
  if (Image* k = knob.get()) {
    if (auto* knobRect = k->getComponent<RectTransform>()) {
      knobRect->anchoredPosition = Vec2(direction.x * r.width * kKnobTravel, direction.z * r.height * kKnobTravel);
    }
  }
}

void CamJoystick::onPointerUp(PointerEventData&) {
  direction = Vec3(0);
  if (Image* k = knob.get()) {
    if (auto* knobRect = k->getComponent<RectTransform>()) knobRect->anchoredPosition = Vec2(0);
  }
  joystick = false;
}

}  // namespace bs

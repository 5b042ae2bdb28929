/*
 * Turns held keys, middle-button mouse motion and the wheel into camera movement once a frame. The
 * start-up pose seeds two accumulated angles, and turning rewrites the whole rotation from them
 * with zero roll. Movement, turn and zoom all scale by the frame's step, so that step has to be
 * set before any of them runs.
 */
#include "camera/CamController.h"

#include <algorithm>
#include <cmath>

#include "camera/BattlePanels.h"
#include "platform/core/time.h"
#include "platform/input/input.h"

namespace bs {

void CamController::reflect(TypeBuilder<CamController>&) {}
BS_REFLECT(CamController);

void CamController::start() {
  const Vec3 euler = transform().localEulerAngles();
  rotationX = euler.x;
  rotationY = euler.y;
  characterPlacer = findBattleController<BattlePanels>(world());
}

void CamController::update() {
  if (auto* battle = battleInterface<BattlePanels>(characterPlacer)) {
    if (animatorBool(battle->gridAnimator(), "show")) return;
  }
  // The scaled delta is zero while paused, so a fixed step replaces it: at 15 m/s a paused frame
  // moves 0.5 m.
  timescale = Time::timeScale() != 0 ? Time::deltaTime() : kPausedStep;

  Transform& t = transform();
  const float step = movespeed * timescale;
  if (Input::getKey("a")) t.translate(t.right() * -step);
  if (Input::getKey("d")) t.translate(t.right() * step);
  if (Input::getKey("w")) t.translate(t.up() * step);
  if (Input::getKey("s")) t.translate(t.up() * -step);

  if (Input::getMouseButton(2)) rotateCamera(Input::getAxis("Mouse X"), -Input::getAxis("Mouse Y"));

  t.translate(t.forward() * (Input::getAxis("Mouse ScrollWheel") * zoomSpeed * timescale));
}

void CamController::rotateCamera(float mouseX, float mouseY) {
  rotationY += mouseSensitivity * mouseX * timescale;
  rotationX += mouseSensitivity * mouseY * timescale;
  // std::clamp needs low <= high; a negative setting means the same range.
  const float limit = std::abs(clampAngle);
  rotationX = std::clamp(rotationX, -limit, limit);
  transform().setEulerAngles(Vec3(rotationX, rotationY, 0));
}

}  // namespace bs

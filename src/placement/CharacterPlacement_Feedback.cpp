// What placing answers: the chosen unit's ghost under the pointer, tinted by whether the spot is
// accepted; a short message for each refusal; the erase control's tint; the hints on touch devices.
#include "placement/CharacterPlacement.h"

#include "camera/CamJoystick.h"
#include "combat/GameManager.h"
#include "platform/core/time.h"
#include "platform/core/world.h"
#include "platform/physics/collider.h"
#include "platform/ui/graphic.h"
#include "platform/ui/grid_layout_group.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text.h"

namespace bs {

namespace {

constexpr float kMessageSeconds = 2.5f;
constexpr float kUnitHeight = 1.8f;  // a ghost's height when the template has no capsule
// The touch grid view's size against the desktop one.
constexpr float kTouchGridScale = 0.78f;

float templateHeight(const Troop* troop) {
  float height = kUnitHeight;
  if (!troop || !troop->deployableTroops) return height;
  troop->deployableTroops->inspect([&](const Object& root) {
    const Object* unit = GameManager::Ozo_FindChild_Unit_Puppet(const_cast<Object*>(&root));
    if (const auto* capsule = unit ? unit->getComponent<CapsuleCollider>() : nullptr) height = capsule->height();
  });
  return height;
}

}  // namespace

void CharacterPlacement::say(std::string_view message) {
  if (message.empty() || !controls_.messageText) return;
  controls_.messageText->text = std::string(message);
  controls_.messageText->object().setActive(true);
  messageLeft_ = kMessageSeconds;
}

void CharacterPlacement::updateMessage() {
  if (messageLeft_ <= 0) return;
  messageLeft_ -= Time::unscaledDeltaTime();
  if (messageLeft_ <= 0 && controls_.messageText) controls_.messageText->object().setActive(false);
}

void CharacterPlacement::setEraseTint(bool on) {
  if (controls_.eraseButton) controls_.eraseButton->color = on && levelData_ ? levelData_->eraseButtonColor : eraseIdleColor_;
}

void CharacterPlacement::erasingMode() {
  erasing_ = !erasing_;
  setEraseTint(erasing_);
  if (erasing_) say(eraseHint());
}

void CharacterPlacement::speakOfTaps() {
  if (controls_.hintText) controls_.hintText->text = placement_messages::kTapHint;
}

// On touch devices the grid view stays up while placing; shrunk to the screen's right edge it
// leaves the middle of the field free. Its cells keep their share of the panel.
void CharacterPlacement::fitGridForTouch() {
  if (!battle_.parts.grid) return;
  Object& view = battle_.parts.grid->object();
  auto shrink = [](Object& o) {
    if (auto* rect = o.getComponent<RectTransform>()) {
      rect->sizeDelta *= kTouchGridScale;
      rect->anchoredPosition.y *= kTouchGridScale;
    }
  };
  if (auto* rect = view.getComponent<RectTransform>()) rect->sizeDelta *= kTouchGridScale;
  for (int i = 0; i < view.transform().childCount(); i++) shrink(view.transform().child(i).object());
  if (Object* cells = field_.parts.gridPanel.get())
    if (auto* layout = cells->getComponent<GridLayoutGroup>()) {
      layout->cellSize *= kTouchGridScale;
      layout->spacing *= kTouchGridScale;
    }
}

void CharacterPlacement::hideJoystick() {
  for (CamJoystick* stick : world().findObjectsOfType<CamJoystick>()) stick->object().setActive(false);
}

void CharacterPlacement::createFeedback() {
  if (controls_.eraseButton) eraseIdleColor_ = controls_.eraseButton->color;
  if (!mobile_) field_.createGhost(world());
}

// Every frame on desktop before the battle: the ghost stands where a click would place, in the
// catalog's tile colour when the click would be accepted and its refusal colour otherwise.
void CharacterPlacement::updateGhost() {
  const std::optional<Vec3> pointed = battle_.started() ? std::nullopt : getPosition();
  if (!pointed) {
    field_.showGhost(std::nullopt, ghostHeight_);
    return;
  }
  const Vec3 position = *pointed;
  bool accepted = false;
  if (erasing_) {
    const Object* unit = unitsInRange(position);
    accepted = unit && mayErase(*unit);
  } else {
    accepted = pressPlaces(position) && placeReady_ && placementRefusal(position, false) == nullptr;
  }
  const Color good = levelData_ ? (erasing_ ? levelData_->removeColor : levelData_->tileColor) : Color(0.3f, 0.9f, 0.3f, 0.5f);
  const Color bad = levelData_ ? levelData_->invalidPosition : Color(0.95f, 0.2f, 0.2f, 0.5f);
  if (ghostFor_ != roster_.selected()) {
    ghostHeight_ = templateHeight(roster_.selectedTroop());
    ghostFor_ = roster_.selected();
  }
  field_.showGhost(GhostLook{position, accepted ? good : bad, !erasing_}, ghostHeight_);
}

}  // namespace bs

// What placing answers: the chosen unit's ghost under the pointer, tinted by whether the spot is
// accepted; a short message for each refusal; the erase control's tint; the roster tabs' colours;
// the hints on touch devices.
#include "placement/CharacterPlacement.h"

#include "camera/CamJoystick.h"
#include "combat/GameManager.h"
#include "placement/Character_Tabs_Selector_SB.h"
#include "platform/core/time.h"
#include "platform/core/world.h"
#include "platform/physics/collider.h"
#include "platform/render/mesh_renderer.h"
#include "platform/ui/graphic.h"
#include "platform/ui/grid_layout_group.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text.h"

namespace bs {

namespace {

constexpr float kMessageSeconds = 2.5f;
constexpr float kUnitHeight = 1.8f;  // a ghost's height when the template has no capsule
constexpr float kGhostRadius = 0.35f;
// The capsule primitive is 2 m tall and 1 m wide.
constexpr float kCapsuleHeight = 2;
constexpr float kCapsuleWidth = 1;
// The touch grid view's size against the desktop one.
constexpr float kTouchGridScale = 0.78f;
const Color kInactiveTab(0.5f, 0.5f, 0.55f, 1);
const Color kActiveTab(1, 1, 1, 1);

MeshRenderer& addGhostPart(Object& ghost, const char* name, const char* mesh) {
  Object* part = ghost.world().createObject(name);
  part->transform().setParent(&ghost.transform());
  auto& r = part->addComponent<MeshRenderer>();
  r.mesh = mesh;
  r.shader = "Unlit/UnlitAlphaWithFade";
  r.castShadows = false;
  r.receiveShadows = false;
  return r;
}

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
  if (message.empty() || !messageText) return;
  messageText->text = std::string(message);
  messageText->object().setActive(true);
  messageLeft_ = kMessageSeconds;
}

void CharacterPlacement::updateMessage() {
  if (messageLeft_ <= 0) return;
  messageLeft_ -= Time::unscaledDeltaTime();
  if (messageLeft_ <= 0 && messageText) messageText->object().setActive(false);
}

void CharacterPlacement::setEraseTint(bool on) {
  if (eraseButton) eraseButton->color = on && levelData ? levelData->eraseButtonColor : eraseIdleColor_;
}

void CharacterPlacement::erasingMode() {
  erasing = !erasing;
  setEraseTint(erasing);
  if (erasing) say(placement_messages::kEraseHint);
}

void CharacterPlacement::speakOfTaps() {
  if (hintText) hintText->text = placement_messages::kTapHint;
}

// On touch devices the grid view stays up while placing; shrunk to the screen's right edge it
// leaves the middle of the field free. Its cells keep their share of the panel.
void CharacterPlacement::fitGridForTouch() {
  if (!grid) return;
  Object& view = grid->object();
  auto shrink = [](Object& o) {
    if (auto* rect = o.getComponent<RectTransform>()) {
      rect->sizeDelta *= kTouchGridScale;
      rect->anchoredPosition.y *= kTouchGridScale;
    }
  };
  if (auto* rect = view.getComponent<RectTransform>()) rect->sizeDelta *= kTouchGridScale;
  for (int i = 0; i < view.transform().childCount(); i++) shrink(view.transform().child(i).object());
  if (gridPanel)
    if (auto* layout = gridPanel->getComponent<GridLayoutGroup>()) {
      layout->cellSize *= kTouchGridScale;
      layout->spacing *= kTouchGridScale;
    }
}

void CharacterPlacement::hideJoystick() {
  for (CamJoystick* stick : world().findObjectsOfType<CamJoystick>()) stick->object().setActive(false);
}

void CharacterPlacement::colourTabs(UnitTabs active) {
  if (!characterPanel) return;
  for (int i = 0; i < characterPanel->transform().childCount(); i++) {
    Object& tab = characterPanel->transform().child(i).object();
    auto* selector = tab.getComponent<Character_Tabs_Selector_SB>();
    if (!selector) continue;
    const bool on = selector->myUnitTabs == active;
    if (auto* image = tab.getComponent<Image>()) image->color = on ? kActiveTab : kInactiveTab;
    if (auto* outline = tab.getComponent<Outline>()) outline->setEnabled(on);
  }
}

void CharacterPlacement::createFeedback() {
  if (eraseButton) eraseIdleColor_ = eraseButton->color;
  if (!mobile) createGhost();
}

void CharacterPlacement::createGhost() {
  Object* ghost = world().createObject("Placement Ghost");
  addGhostPart(*ghost, "Body", "Capsule");
  addGhostPart(*ghost, "Tile", "Cube").object().transform().setLocalScale(Vec3(2, 0.05f, 2));
  ghost->setActive(false);
  ghost_ = ghost;
}

// Every frame on desktop before the battle: the ghost stands where a click would place, in the
// catalog's tile colour when the click would be accepted and its refusal colour otherwise.
void CharacterPlacement::updateGhost() {
  Object* ghost = ghost_.get();
  if (!ghost) return;
  const std::optional<Vec3> pointed = battleStarted ? std::nullopt : getPosition();
  if (!pointed) {
    ghost->setActive(false);
    return;
  }
  const Vec3 position = *pointed;
  ghost->setActive(true);
  ghost->transform().setPosition(position);
  bool accepted = false;
  if (erasing) {
    const Object* unit = unitsInRange(position);
    accepted = unit && mayErase(*unit);
  } else {
    accepted = pressPlaces(position) && isPlaceUnitEnable && canPlace(position, false);
  }
  const Color good = levelData ? (erasing ? levelData->removeColor : levelData->tileColor) : Color(0.3f, 0.9f, 0.3f, 0.5f);
  const Color bad = levelData ? levelData->invalidPosition : Color(0.95f, 0.2f, 0.2f, 0.5f);
  if (ghostFor_ != selected) ghostHeight_ = templateHeight(selectedTroop()), ghostFor_ = selected;
  const float height = ghostHeight_;
  Transform& body = ghost->transform().child(0);
  body.object().setActive(!erasing);
  body.setLocalPosition(Vec3(0, height / 2, 0));
  body.setLocalScale(Vec3(2 * kGhostRadius / kCapsuleWidth, height / kCapsuleHeight, 2 * kGhostRadius / kCapsuleWidth));
  for (MeshRenderer* r : ghost->getComponentsInChildren<MeshRenderer>(true)) r->color = accepted ? good : bad;
}

}  // namespace bs

/*
 * Runs a battle from frozen units to its end. The cameras are looked up first, begin then releases
 * both armies and raises the started flags, watch advances the bar frame by frame and reports the
 * outcome once a side has no units left, and end lowers the flags again. started_ here and
 * isBattleStart on the GameManager are changed together. Scene parts that aren't wired are passed
 * over.
 */
#include "placement/PlacementBattle.h"

#include "combat/GameManager.h"
#include "combat/UnitFreeze.h"
#include "placement/BattleMath.h"
#include "placement/EnemyArmy.h"
#include "platform/anim/animator.h"
#include "platform/audio/audio_source.h"
#include "platform/core/world.h"
#include "platform/render/camera_component.h"
#include "platform/ui/graphic.h"

namespace bs {

namespace {

constexpr float kPanelsAwaySeconds = 0.5f;  // the side panel's hide animation

void setBool(const Ref<Animator>& animator, const char* name, bool value) {
  if (animator) animator->setBool(name, value);
}

bool getBool(const Ref<Animator>& animator, const char* name) { return animator && animator->getBool(name); }

}  // namespace

void freezeForPlacement(Object& root, bool spread) {
  if (Object* unit = GameManager::Ozo_FindChild_Unit_Puppet(&root)) UnitFreeze::disableUnit(*unit, spread);
}

void releaseFromPlacement(Object& root) {
  if (Object* unit = GameManager::Ozo_FindChild_Unit_Puppet(&root)) UnitFreeze::enableUnit(*unit);
}

void PlacementBattle::findCameras(World& world) {
  // Takes whichever camera is main now, so this must run before switchCamera(true) turns the
  // placing camera off.
  if (Camera* camera = Camera::main()) placingCamera_ = &camera->object();
  touchCameras_ = world.find("Mobile Manager");
}

Routine PlacementBattle::begin(World& world, const std::vector<Ref<Object>>& army) {
  for (const Ref<Object>& unit : army)
    if (unit) releaseFromPlacement(*unit);
  switchCamera(true);
  if (auto* enemies = world.findObjectOfType<EnemyArmy>()) enemies->startEnemies();
  started_ = true;
  if (GameManager::instance) GameManager::instance->isBattleStart = true;
  return hidePlacingPanels();
}

Routine PlacementBattle::hidePlacingPanels() {
  if (!getBool(parts.leftPanelAnimator, "hide panel")) setBool(parts.leftPanelAnimator, "hide panel", true);
  setBool(parts.grid, "show", false);
  // The panel must stay active while its hide animation plays; deactivating it at once would cut
  // the animation off.
  co_await wait(kPanelsAwaySeconds);
  if (parts.leftPanelAnimator) parts.leftPanelAnimator->object().setActive(false);
  setBool(parts.buttonsAnimator, "hide", true);
  setBool(parts.gamePanel, "show", true);
}

std::optional<bool> PlacementBattle::watch(World& world, float dt) {
  const int knightsLeft = world.countWithTag("Knight");
  const int enemiesLeft = world.countWithTag("Enemy");
  // The frame that ends the battle still moves the bar by the battle's rule.
  if (parts.battleIndicator)
    parts.battleIndicator->fillAmount = stepBalanceFill(parts.battleIndicator->fillAmount, dt, started_, knightsLeft, enemiesLeft);
  // Empty sides count only after the start, since the field may be empty while placing. 3 knights
  // against 0 enemies gives true, 0 against 0 gives false.
  if (started_ && (knightsLeft == 0 || enemiesLeft == 0)) return knightsLeft > 0;
  return std::nullopt;
}

void PlacementBattle::end(World& world) {
  if (Object* themes = world.find("Sound Themes"))
    if (auto* music = themes->getComponent<AudioSource>()) music->setEnabled(false);
  // From here watch reports no winner, so the same result isn't returned again on the next frame.
  started_ = false;
  if (GameManager::instance) GameManager::instance->isBattleStart = false;
  setBool(parts.gamePanel, "show", false);
}

void PlacementBattle::switchCamera(bool battle) const {
  // Switches the children, not the object holding them, which stays as it is.
  if (Object* touch = touchCameras_.get())
    for (int i = 0; i < touch->transform().childCount(); i++) touch->transform().child(i).object().setActive(battle);
  if (Object* placing = placingCamera_.get()) placing->setActive(!battle);
}

}  // namespace bs

// The battle half of the campaign controller: waking and start-up, the balance bar and the end of
// the battle, starting it, and the scene's small controls.
#include <cmath>

#include "audio/SoundManager.h"
#include "camera/CamJoystick.h"
#include "combat/GameManager.h"
#include "data/GLOBAL_VALUE.h"
#include "placement/BattleMath.h"
#include "placement/CharacterPlacement.h"
#include "placement/EnemyArmy.h"
#include "platform/anim/animator.h"
#include "platform/audio/audio.h"
#include "platform/audio/audio_source.h"
#include "platform/core/scene_manager.h"
#include "platform/core/time.h"
#include "platform/core/world.h"
#include "platform/physics/physics.h"
#include "platform/render/camera_component.h"
#include "platform/ui/dropdown.h"
#include "platform/ui/graphic.h"
#include "platform/ui/text.h"
#include "screens/Ozo_MenuManager.h"

namespace bs {

namespace {

const Color kWhite(1, 1, 1, 1);

void setBool(const Ref<Animator>& animator, const char* name, bool value) {
  if (animator) animator->setBool(name, value);
}

bool getBool(const Ref<Animator>& animator, const char* name) { return animator && animator->getBool(name); }

}  // namespace

bool CharacterPlacement::levelInRange() const {
  const int current = GLOBAL_VALUE::CurrentLevel();
  return levelData && current >= 0 && current < int(levelData->levels().size());
}

void CharacterPlacement::awake() {
  instance = this;
  levelData = LevelData::load();
  detectTouchCamera();
  gridSize = 2 * levelData->gridSize;
  if (auto* army = world().findObjectOfType<EnemyArmy>()) {
    const Vec3 e = army->transform().position();
    gridCenter = Vec3(-e.x, e.y, e.z);
  }
  if (!cameraAnimator)
    if (Camera* camera = Camera::main()) cameraAnimator = camera->getComponent<Animator>();
  if (levelInRange()) {
    const int current = GLOBAL_VALUE::CurrentLevel();
    if (levelInfo) levelInfo->text = "Level" + std::to_string(current) + " - " + levelData->levels()[size_t(current)].scene;
  } else {
    SceneManager::loadScene("End screen");
  }
}

// Objects wake in tree order, so a joystick placed after the controller in the scene is only
// found at start-up; either way the touch set-up is done before the first frame.
void CharacterPlacement::detectTouchCamera() {
  if (mobile || !world().findObjectOfType<CamJoystick>()) return;
  mobile = true;
  levelData->grid = true;
  if (gridButtonText) gridButtonText->text = placement_messages::k3DView;
  setBool(grid, "show", true);
  if (eraseButton) eraseButton->object().setActive(false);
  speakOfTaps();
}

void CharacterPlacement::start() {
  detectTouchCamera();
  indexGame = int(levelData->chosenGame) + 1;
  isTabsEnable = indexGame < int(levelData->list_TabsEnable.size()) && levelData->list_TabsEnable[size_t(indexGame)];
  if (levelInRange()) {
    Ozo_XacDinhTroops_Knight_From_LevelData_VARN();
    startRoutine(isTabsEnable ? addCharacterTabsButton() : addCharacterButtons());
    coins = levelData->levels()[size_t(GLOBAL_VALUE::CurrentLevel())].playerCoins;
    refreshCoins();
  }
  characterStats = true;
  if (topDownMapPanel) topDownMapPanel->setActive(true);
  setStats(0);
  Physics::ignoreLayerCollision(physics::kRagdollLayer, physics::kDeadBodyLayer, true);
  Physics::ignoreLayerCollision(physics::kDeadBodyLayer, physics::kDeadBodyLayer, true);
  if (Camera* camera = Camera::main()) NomalCamera = &camera->object();
  Mobile_Manager = world().find("Mobile Manager");
  // The scene builds its grid panel and border once, before the first placement.
  if (levelData->grid || mobile) initializeGrid();
  if (mobile) fitGridForTouch();
  createBorder();
  createFeedback();
}

void CharacterPlacement::update() {
  Ozo_OnUpdate_battleIndicator_Image_Fill();
  updateMessage();
  if (mobile) return;
  updateGhost();
  Ozo_OnUpdate_Click_To_PlaceUnit();
}

void CharacterPlacement::onDestroy() {
  if (instance.get() == this) instance = nullptr;
}

float CharacterPlacement::BattleStatus() const {
  const float knightsLeft = float(world().countWithTag("Knight"));
  const float enemiesLeft = float(world().countWithTag("Enemy"));
  return knightsLeft / (knightsLeft + enemiesLeft);  // NaN with nobody left: the bar then stays
}

void CharacterPlacement::Ozo_OnUpdate_battleIndicator_Image_Fill() {
  const int knightsLeft = world().countWithTag("Knight");
  const int enemiesLeft = world().countWithTag("Enemy");
  // The frame that ends the battle still moves the bar by the battle's rule.
  const bool running = battleStarted;
  if (running) {
    // "Knight" first: a frame in which both sides are gone is a game over.
    if (knightsLeft == 0 || enemiesLeft == 0) {
      announceResult(knightsLeft > 0);
      endGame();
    }
  }
  if (battleIndicator)
    battleIndicator->fillAmount =
        stepBalanceFill(battleIndicator->fillAmount, Time::deltaTime(), running, knightsLeft, enemiesLeft);
}

void CharacterPlacement::announceResult(bool knightsWon) {
  if (!Ozo_MenuManager::instance) return;
  if (knightsWon) Ozo_MenuManager::instance->Victory();
  else Ozo_MenuManager::instance->Gameover();
}

void CharacterPlacement::startBattle() {
  if (world().countWithTag("Knight") == 0) {
    if (SoundManager::instance) SoundManager::instance->soundNotEnoughCoin();
    say(placement_messages::kNoArmy);
    return;
  }
  if (SoundManager::instance) SoundManager::instance->soundTada();
  for (const Ref<Object>& unit : placedUnits)
    if (unit) enableUnit(*unit);
  Ozo_Switch_Camera_When_Battle(true);
  if (auto* army = world().findObjectOfType<EnemyArmy>()) army->startEnemies();
  startRoutine(battleUI());
  battleStarted = true;
  if (GameManager::instance) GameManager::instance->isBattleStart = true;
  if (border) world().destroy(border.get());
}

Routine CharacterPlacement::battleUI() {
  if (!getBool(leftPanelAnimator, "hide panel")) setBool(leftPanelAnimator, "hide panel", true);
  setBool(grid, "show", false);
  co_await wait(0.5f);
  if (leftPanelAnimator) leftPanelAnimator->object().setActive(false);
  setBool(buttonsAnimator, "hide", true);
  setBool(gamePanel, "show", true);
}

void CharacterPlacement::endGame() {
  if (Object* themes = world().find("Sound Themes"))
    if (auto* music = themes->getComponent<AudioSource>()) music->setEnabled(false);
  battleStarted = false;
  if (GameManager::instance) GameManager::instance->isBattleStart = false;
  setBool(gamePanel, "show", false);
  hideJoystick();  // the result panel takes the screen
}

Routine CharacterPlacement::openLevel() {
  if (transition) transition->setTrigger("fade");
  co_await wait(0.5f);
  if (levelInRange()) SceneManager::loadScene(enumName(levelData->levels()[size_t(GLOBAL_VALUE::CurrentLevel())].Scene2Load));
  else SceneManager::loadScene("End screen");
}

void CharacterPlacement::menu() { SceneManager::loadScene(0); }

void CharacterPlacement::clear() {
  for (const Ref<Object>& unit : placedUnits)
    if (unit) eraseUnit(unit->transform().position(), true, false);
  placedUnits.clear();
  if (cameraAnimator) cameraAnimator->setTrigger("shake");
}

void CharacterPlacement::setSpeed() {
  static constexpr float kScales[] = {0, 0.5f, 1, 1.5f, 2};
  if (!speedSetting) return;
  const int option = speedSetting->value();
  if (option >= 0 && option < int(std::size(kScales))) Time::setTimeScale(kScales[option]);
  Audio::setListenerVolume(Time::timeScale() == 0 ? 0.0f : 1.0f);
}

void CharacterPlacement::showGrid() {
  // On touch the control reads "3D view" while the grid is up: it puts the grid away to show the
  // field, and reads "Grid view" until pressed again.
  if (mobile) {
    const bool shown = getBool(grid, "show");
    setBool(grid, "show", !shown);
    if (gridButtonText) gridButtonText->text = shown ? placement_messages::kGridView : placement_messages::k3DView;
    if (SoundManager::instance) SoundManager::instance->soundSquish();
    return;
  }
  if (gridButtonText) gridButtonText->text = gridButtonText->text == "Grid Layout" ? "Default 3D Layout" : "Grid Layout";
  setBool(grid, "show", !getBool(grid, "show"));
}

void CharacterPlacement::showHideLeftPanel() {
  setBool(leftPanelAnimator, "hide panel", !getBool(leftPanelAnimator, "hide panel"));
  if (SoundManager::instance) SoundManager::instance->soundSquish();
}

void CharacterPlacement::switchPanelContent(bool statsButtonActive) {
  if (statsButtonActive == characterStats) return;
  const Color selectedColor = levelData->selectedPanelColor;
  auto paint = [](const Ref<Image>& tab, Color face, Color caption) {
    if (!tab) return;
    tab->color = face;
    if (auto* text = tab->object().getComponentInChildren<Text>(true)) text->color = caption;
  };
  paint(statsButton, statsButtonActive ? kWhite : selectedColor, statsButtonActive ? selectedColor : kWhite);
  paint(topDownButton, statsButtonActive ? selectedColor : kWhite, statsButtonActive ? kWhite : selectedColor);
  characterStats = !characterStats;
  if (characterStatsPanel) characterStatsPanel->setActive(!characterStatsPanel->activeSelf());
  if (topDownMapPanel) topDownMapPanel->setActive(!topDownMapPanel->activeSelf());
}

void CharacterPlacement::Ozo_Switch_Camera_When_Battle(bool isBattle) {
  if (Mobile_Manager)
    for (int i = 0; i < Mobile_Manager->transform().childCount(); i++)
      Mobile_Manager->transform().child(i).object().setActive(isBattle);
  if (NomalCamera) NomalCamera->setActive(!isBattle);
}

}  // namespace bs

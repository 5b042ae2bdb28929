// The battle side of the campaign controller: waking and start-up, starting and ending the battle
// through its helper, and the scene's small controls.
#include <cmath>

#include "audio/SoundManager.h"
#include "camera/CamJoystick.h"
#include "data/GLOBAL_VALUE.h"
#include "placement/CharacterPlacement.h"
#include "placement/EnemyArmy.h"
#include "placement/GroundLook.h"
#include "platform/anim/animator.h"
#include "platform/audio/audio.h"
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

// Animators are optional scene parts: setting a flag on a missing one does nothing, and getBool
// reads it as false.
void setBool(const Ref<Animator>& animator, const char* name, bool value) {
  if (animator) animator->setBool(name, value);
}

bool getBool(const Ref<Animator>& animator, const char* name) { return animator && animator->getBool(name); }

}  // namespace

// Guards each use of the current level as an index: with 10 levels, 0 to 9 pass, and 10 leads to
// the end screen instead of a read past the list.
bool CharacterPlacement::levelInRange() const {
  const int current = GLOBAL_VALUE::CurrentLevel();
  return levelData_ && current >= 0 && current < int(levelData_->levels().size());
}

// Sets the grid area and finds the camera's animator, which start and the battle code rely on
// later.
void CharacterPlacement::awake() {
  instance = this;
  levelData_ = LevelData::load();
  detectTouchCamera();
  // The grid faces the enemy formation across x = 0.
  Vec3 center(0);
  if (auto* army = world().findObjectOfType<EnemyArmy>()) {
    const Vec3 e = army->transform().position();
    // Only x is mirrored: an army at (12, 0, 3) puts the grid's centre at (-12, 0, 3).
    center = Vec3(-e.x, e.y, e.z);
  }
  field_.setArea(2 * levelData_->gridSize, center);
  Ref<Animator>& cameraAnimator = battle_.parts.cameraAnimator;
  // An animator wired by the scene wins; the main camera's own is only a fallback.
  if (!cameraAnimator)
    if (Camera* camera = Camera::main()) cameraAnimator = camera->getComponent<Animator>();
  if (levelInRange()) {
    const int current = GLOBAL_VALUE::CurrentLevel();
    const std::string& scene = levelData_->levels()[size_t(current)].scene;
    if (controls_.levelInfo) controls_.levelInfo->text = "Level" + std::to_string(current) + " - " + scene;
  } else {
    SceneManager::loadScene("End screen");
  }
}

// Objects wake in tree order, so a joystick placed after the controller in the scene is only
// found at start-up; either way the touch set-up is done before the first frame.
void CharacterPlacement::detectTouchCamera() {
  // Called from both awake and start; the mobile_ test keeps the second call from repeating the
  // set-up.
  if (mobile_ || !world().findObjectOfType<CamJoystick>()) return;
  mobile_ = true;
  // With the grid on, withinGrid limits placement to the area and showCellUnit draws the cell
  // pictures.
  levelData_->grid = true;
  if (controls_.gridButtonText) controls_.gridButtonText->text = placement_messages::k3DView;
  setBool(battle_.parts.grid, "show", true);
  // Touch needs no erase mode, since tapping a filled cell already erases its unit.
  if (controls_.eraseButton) controls_.eraseButton->object().setActive(false);
  speakOfTaps();
}

void CharacterPlacement::start() {
  detectTouchCamera();
  const int game = int(levelData_->chosenGame) + 1;
  // A game beyond the end of the list counts as having no tabs.
  const bool tabbed = game < int(levelData_->list_TabsEnable.size()) && levelData_->list_TabsEnable[size_t(game)];
  // The roster needs its catalog before the campaign's entries are loaded and the buttons built
  // from them.
  roster_.setCatalog(levelData_, game, tabbed);
  if (levelInRange()) {
    const int current = GLOBAL_VALUE::CurrentLevel();
    roster_.loadCampaign(current);
    startRoutine(tabbed ? roster_.tabButtons() : roster_.flatButtons());
    roster_.setCoins(levelData_->levels()[size_t(current)].playerCoins);
    refreshCoins();
  }
  startPanels(false);
  // Ragdolls pass through dead bodies, and dead bodies through each other, so the fallen neither
  // block the fighters nor push one another about.
  Physics::ignoreLayerCollision(physics::kRagdollLayer, physics::kDeadBodyLayer, true);
  Physics::ignoreLayerCollision(physics::kDeadBodyLayer, physics::kDeadBodyLayer, true);
  // The scene builds its grid panel and border once, before the first placement.
  if (levelData_->grid || mobile_) {
    // The cells keep this callback, so it holds a checked reference and does nothing once the
    // controller is gone.
    Ref<CharacterPlacement> self(this);
    field_.buildCells([self](int index, Object* cell) {
      if (self) self->gridClick(index, cell);
    });
  }
  if (mobile_) fitGridForTouch();
  border_ = PlacementField::createBorder(world(), field_.area(), GroundLook::borderColorIn(world(), levelData_->borderColor));
  createFeedback();
}

void CharacterPlacement::startPanels(bool mapFirst) {
  // Set before the call below, because switchPanelContent returns at once when the requested page
  // is already the current one.
  characterStats_ = true;
  if (mapFirst) switchPanelContent(false);
  if (controls_.topDownMapPanel) controls_.topDownMapPanel->setActive(true);
  roster_.showStats(0);
  battle_.findCameras(world());
}

void CharacterPlacement::update() {
  // The result is empty until the battle is decided; a value of false is a defeat, not a missing
  // answer.
  if (const std::optional<bool> knightsWon = battle_.watch(world(), Time::deltaTime())) {
    announceResult(*knightsWon);
    endGame();
  }
  // Runs before the touch exit so that messages also expire on touch devices, where the ghost and
  // the pointer are not used.
  updateMessage();
  if (mobile_) return;
  updateGhost();
  handlePointer();
}

void CharacterPlacement::onDestroy() {
  // Another controller may already have registered itself, and its entry must not be wiped.
  if (instance.get() == this) instance = nullptr;
}

void CharacterPlacement::announceResult(bool knightsWon) {
  if (!Ozo_MenuManager::instance) return;
  if (knightsWon) Ozo_MenuManager::instance->Victory();
  else Ozo_MenuManager::instance->Gameover();
}

// Counts units by their tag, not by the placed list. With none, the battle does not start and the
// player hears and reads why.
void CharacterPlacement::startBattle() {
  if (world().countWithTag("Knight") == 0) {
    if (SoundManager::instance) SoundManager::instance->soundNotEnoughCoin();
    say(placement_messages::kNoArmy);
    return;
  }
  if (SoundManager::instance) SoundManager::instance->soundTada();
  // The routine gets the placed units, since these were frozen by placeTroop and have to be
  // released.
  startRoutine(battle_.begin(world(), field_.placed()));
  if (border_) world().destroy(border_.get());
}

void CharacterPlacement::endGame() {
  battle_.end(world());
  hideJoystick();  // the result panel takes the screen
}

Routine CharacterPlacement::openLevel() {
  if (battle_.parts.transition) battle_.parts.transition->setTrigger("fade");
  // Gives the fade half a second before the scene changes. The current level is read after this
  // wait, so a change made meanwhile counts.
  co_await wait(0.5f);
  if (levelInRange()) SceneManager::loadScene(enumName(levelData_->levels()[size_t(GLOBAL_VALUE::CurrentLevel())].Scene2Load));
  else SceneManager::loadScene("End screen");
}

void CharacterPlacement::menu() { SceneManager::loadScene(0); }

void CharacterPlacement::clear() {
  // Each unit is erased at its own position and refunded by eraseUnit. Passing true for clearing
  // leaves the list untouched during the loop, and forgetAll empties it afterwards.
  for (const Ref<Object>& unit : field_.placed())
    if (unit) eraseUnit(unit->transform().position(), true, false);
  field_.forgetAll();
  if (battle_.parts.cameraAnimator) battle_.parts.cameraAnimator->setTrigger("shake");
}

void CharacterPlacement::setSpeed() {
  static constexpr float kScales[] = {0, 0.5f, 1, 1.5f, 2};
  if (!controls_.speedSetting) return;
  const int option = controls_.speedSetting->value();
  // The option's index picks the scale: 0 pauses, 2 is normal speed, 4 is double. An index outside
  // the table keeps the current scale.
  if (option >= 0 && option < int(std::size(kScales))) Time::setTimeScale(kScales[option]);
  // Reads the scale back from Time, so the sound is muted whenever the game stands still and
  // returns with any other speed.
  Audio::setListenerVolume(Time::timeScale() == 0 ? 0.0f : 1.0f);
}

void CharacterPlacement::showGrid() {
  // On touch the control reads "3D view" while the grid is up: it puts the grid away to show the
  // field, and reads "Grid view" until pressed again.
  const Ref<Animator>& grid = battle_.parts.grid;
  if (mobile_) {
    // Read before the flip, so the label below names the view that the next press brings.
    const bool shown = getBool(grid, "show");
    setBool(grid, "show", !shown);
    if (controls_.gridButtonText) controls_.gridButtonText->text = shown ? placement_messages::kGridView : placement_messages::k3DView;
    if (SoundManager::instance) SoundManager::instance->soundSquish();
    return;
  }
  // The label serves as its own state here: any text other than "Grid Layout" becomes "Grid
  // Layout".
  if (Text* label = controls_.gridButtonText.get()) label->text = label->text == "Grid Layout" ? "Default 3D Layout" : "Grid Layout";
  setBool(grid, "show", !getBool(grid, "show"));
}

void CharacterPlacement::showHideLeftPanel() {
  const Ref<Animator>& panel = battle_.parts.leftPanelAnimator;
  setBool(panel, "hide panel", !getBool(panel, "hide panel"));
  if (SoundManager::instance) SoundManager::instance->soundSquish();
}

void CharacterPlacement::switchPanelContent(bool statsButtonActive) {
  // The page changes below are toggles, so a repeated press on the open page's tab would switch
  // away from it without this exit.
  if (statsButtonActive == characterStats_) return;
  const Color selectedColor = levelData_->selectedPanelColor;
  auto paint = [](const Ref<Image>& tab, Color face, Color caption) {
    if (!tab) return;
    tab->color = face;
    if (auto* text = tab->object().getComponentInChildren<Text>(true)) text->color = caption;
  };
  // The open page's tab has a white face and a coloured caption; the other tab has the two
  // swapped.
  paint(controls_.statsButton, statsButtonActive ? kWhite : selectedColor, statsButtonActive ? selectedColor : kWhite);
  paint(controls_.topDownButton, statsButtonActive ? selectedColor : kWhite, statsButtonActive ? kWhite : selectedColor);
  characterStats_ = !characterStats_;
  // Both panels are flipped from their present state, not set from the argument, so they show one
  // page at a time only if they begin in opposite states.
  if (Object* stats = controls_.characterStatsPanel.get()) stats->setActive(!stats->activeSelf());
  if (controls_.topDownMapPanel) controls_.topDownMapPanel->setActive(!controls_.topDownMapPanel->activeSelf());
}

}  // namespace bs

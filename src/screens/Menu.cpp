/*
 * Builds the level pages at start and then runs the menu by showing and hiding objects. LevelData
 * supplies the levels, planLevelPages groups them, and addLevels turns the plan into page objects
 * with their buttons; after that page_ indexes both levelPanels and pageTitles, and showPage moves
 * between them. A level button leads to openLevel, whose routine fades, stores the choice and
 * loads the scene. Options, how to play and credits open after a wait while the start screen
 * leaves; the campaign screen opens at once.
 */
#include "screens/Menu.h"

#include "audio/SoundManager.h"
#include "data/AdRequests.h"
#include "data/GLOBAL_VALUE.h"
#include "platform/core/application.h"
#include "platform/core/codecs.h"
#include "platform/core/log.h"
#include "platform/core/scene_manager.h"
#include "platform/ui/button.h"
#include "platform/ui/graphic.h"
#include "screens/LevelPages.h"
#include "screens/Settings.h"

namespace bs {

void Menu::reflect(TypeBuilder<Menu>& t) {
  t.field("startPanel", &Menu::startPanel)
      .field("activeButtonColor", &Menu::activeButtonColor)
      .field("disabledButtonColor", &Menu::disabledButtonColor)
      .field("levelPanelParent", &Menu::levelPanelParent)
      .field("levelPanel", &Menu::levelPanel)
      .field("levelButton", &Menu::levelButton)
      .field("title", &Menu::title)
      .field("maxLevelsPerPage", &Menu::maxLevelsPerPage)
      .field("leftButton", &Menu::leftButton)
      .field("rightButton", &Menu::rightButton)
      .field("howToPlay", &Menu::howToPlay)
      .field("credits", &Menu::credits)
      .field("transition", &Menu::transition)
      .operation("changePage", &Menu::changePage)
      .operation("openLevel", &Menu::openLevel)
      .operation("options", &Menu::options)
      .operation("closeOptions", &Menu::closeOptions)
      .operation("howToPlayOpen", &Menu::howToPlayOpen)
      .operation("closeHowToPlay", &Menu::closeHowToPlay)
      .operation("creditsOpen", &Menu::creditsOpen)
      .operation("closeCredits", &Menu::closeCredits)
      .operation("openCampaign", &Menu::openCampaign)
      .operation("ScreenClose", &Menu::ScreenClose)
      .operation("back", &Menu::back)
      .operation("quit", &Menu::quit)
      .instance(&Menu::instance);
}
BS_REFLECT(Menu);

namespace {

void click() {
  if (SoundManager* s = SoundManager::instance.get()) s->soundClick();
}

void setActive(const Ref<Object>& object, bool active) {
  if (Object* o = object.get()) o->setActive(active);
}

}  // namespace

void Menu::awake() {
  instance = this;
  // Switches the fade object on, so the scene may keep it inactive while it is being edited.
  if (Animator* fade = transition.get()) fade->object().setActive(true);
  Log::debug("LevelData.ActiveGame = " + std::to_string(LevelData::ActiveGame));
}

void Menu::start() {
  if (const auto& show = AdRequests::of(engine()).showBanner) show();
  // Has to come before addLevels, which reads the catalog through levelData.
  levelData = LevelData::load();
  addLevels();
}

void Menu::onDestroy() {
  if (instance.get() == this) instance = nullptr;
}

const std::vector<EnemyArmyLevel>& Menu::catalogLevels() const {
  // A static empty list gives the returned reference something lasting to point to when there is
  // no catalog.
  static const std::vector<EnemyArmyLevel> kNoLevels;
  return levelData ? levelData->levels() : kNoLevels;
}

void Menu::addLevels() {
  const auto& levels = catalogLevels();
  const int current = GLOBAL_VALUE::CurrentLevel();
  if (levels.empty()) {
    Log::warning("the level catalog has no levels for level set " + std::to_string(LevelData::ActiveGame) +
                 ": the campaign has nothing to play");
  } else if (current < 0 || current >= int(levels.size())) {
    // Past the end is every level played; below 0 is a damaged store. Both open on the first page.
    if (current < 0) Log::warning("the stored current level " + std::to_string(current) + " is not a level; showing the first page");
  }
  // The stored level is passed on even when it is out of range: planLevelPages then picks the
  // first page itself.
  const LevelPagePlan plan = planLevelPages(levels, maxLevelsPerPage, current, GLOBAL_VALUE::isLevelUnlocked);
  for (const LevelPage& p : plan.pages) {
    Object* pageObject = addLevelPanel();
    // Stops before the title is added, so pageTitles and levelPanels keep the same length and one
    // index serves both.
    if (!pageObject) break;
    pageTitles.push_back(p.map);
    for (int i : p.levels) addLevelButton(*pageObject, i, plan.open[size_t(i)]);
  }
  page_ = 0;
  // The plan can hold more pages than were built when the loop stopped early, so shownPage is
  // checked against the real count before showPage uses it.
  if (plan.shownPage >= 0 && plan.shownPage < pageCount()) showPage(plan.shownPage);
  else if (Text* t = title.get()) t->text = "No levels to play";
  // The pages are ready but stay out of sight until openCampaign shows the screen.
  if (Object* screen = levelScreen()) screen->setActive(false);
  checkLeftRightButtons();
}

Object* Menu::addLevelPanel() {
  Object* parent = levelPanelParent.get();
  if (!levelPanel || !parent) return nullptr;
  Object* p = levelPanel->instantiate(&parent->transform());
  // Numbered names keep every page's buttons reachable by a path of their own.
  p->setName("Page " + std::to_string(levelPanels.size() + 1));
  // Each page starts hidden; showPage later switches on just the one it is given.
  p->setActive(false);
  levelPanels.push_back(p);
  return p;
}

void Menu::addLevelButton(Object& pageObject, int index, bool open) {
  if (!levelButton) return;
  Object* b = levelButton->instantiate(&pageObject.transform());
  // The object is named by the zero-based index while its label counts from one: index 4 is named
  // "4" and reads "5".
  b->setName(std::to_string(index));
  if (Text* number = b->getComponentInChildren<Text>(true)) number->text = std::to_string(index + 1);
  if (Shadow* shadow = b->getComponent<Shadow>()) shadow->effectDistance = open ? kOpenShadow : kLockedShadow;
  if (Image* image = b->getComponent<Image>()) image->color = open ? activeButtonColor : disabledButtonColor;
  if (Transform* lock = b->transform().find("Lock")) lock->object().setActive(!open);
  if (Button* button = b->getComponent<Button>()) {
    button->interactable = open;
    // The listener holds a Ref instead of `this` and checks it on each click, so it does nothing
    // once the menu is gone.
    button->onClick.addListener([menu = Ref<Menu>(this), index] {
      if (Menu* m = menu.get()) m->openLevel(index);
    });
  }
}

// The index must be a valid page, as the panel and title lookups do not check it; addLevels and
// changePage test the range before calling. The old page is hidden first, so showing the current
// page again leaves it visible.
void Menu::showPage(int index) {
  if (Object* old = page_ < pageCount() ? levelPanels[size_t(page_)].get() : nullptr) old->setActive(false);
  page_ = index;
  if (Object* p = levelPanels[size_t(page_)].get()) p->setActive(true);
  if (Text* t = title.get()) t->text = pageTitles[size_t(page_)];
}

Object* Menu::levelScreen() const {
  Object* parent = levelPanelParent.get();
  Transform* screen = parent ? parent->transform().parent() : nullptr;
  return screen ? &screen->object() : nullptr;
}

// The count test is needed for an empty menu: with page 0 of 0, showRightButton compares 1 with 0
// and would show the button.
void Menu::checkLeftRightButtons() {
  setActive(leftButton, pageCount() > 0 && showLeftButton(page_));
  setActive(rightButton, pageCount() > 0 && showRightButton(page_, pageCount()));
}

void Menu::changePage(int direction) {
  const int next = page_ + direction;
  // The buttons are hidden at the ends; a scripted call past them is refused here.
  if (next < 0 || next >= pageCount()) return;
  showPage(next);
  if (Object* screen = levelScreen()) {
    if (Animator* animator = screen->getComponent<Animator>()) animator->setTrigger("effect");
  }
  checkLeftRightButtons();
}

void Menu::openLevel(int index) { startRoutine(level(index)); }

Routine Menu::level(int index) {
  if (Animator* fade = transition.get()) fade->setTrigger("fade");
  co_await wait(kLevelFadeDelay);
  if (const auto& hide = AdRequests::of(engine()).hideBanner) hide();
  const auto& levels = catalogLevels();
  // The range is tested after the fade and the wait, so a bad index still plays the fade but
  // stores nothing and loads nothing.
  if (index < 0 || index >= int(levels.size())) {
    Log::warning("openLevel: " + std::to_string(index) + " is not a level of this campaign");
    co_return;
  }
  // Stored before the load because the battle scene's menu manager reads the current level for its
  // caption and its victory bonus.
  GLOBAL_VALUE::setCurrentLevel(index);
  Log::debug("openLevel index = " + std::to_string(index));
  // The scene to load comes from Scene2Load, a different field from `scene`, which groups and
  // titles the pages.
  SceneManager::loadScene(enumName(levels[size_t(index)].Scene2Load));
}

void Menu::setStartPanel(bool shown) {
  if (Animator* a = startPanel.get()) a->setBool("enabled", shown);
}

void Menu::options() {
  click();
  setStartPanel(false);
  startRoutine(openOptions());
}

Routine Menu::openOptions() {
  click();
  if (const auto& hide = AdRequests::of(engine()).hideBanner) hide();
  co_await wait(kPanelDelay);
  // Settings is looked up after the wait, on this same object; without one the start screen has
  // left and nothing opens.
  if (Settings* settings = object().getComponent<Settings>()) settings->openSettingsMenu();
}

// Brings back the start screen only; the settings panel is not touched here.
void Menu::closeOptions() {
  click();
  setStartPanel(true);
}

// Shared by how to play and credits. The Ref is passed by value, so the routine keeps its own
// through the wait, and an unwired panel is skipped.
Routine Menu::openPanel(Ref<Object> panel) {
  click();
  co_await wait(kPanelDelay);
  setActive(panel, true);
}

void Menu::howToPlayOpen() {
  click();
  setStartPanel(false);
  startRoutine(openPanel(howToPlay));
}

// Closing has no wait: the panel goes at the same moment the start screen is told to return.
void Menu::closeHowToPlay() {
  click();
  setStartPanel(true);
  setActive(howToPlay, false);
}

void Menu::creditsOpen() {
  click();
  setStartPanel(false);
  startRoutine(openPanel(credits));
}

void Menu::closeCredits() {
  click();
  setStartPanel(true);
  setActive(credits, false);
}

void Menu::openCampaign() {
  click();
  setStartPanel(false);
  // Shows the page chosen by addLevels or the last changePage, since closing the screen leaves
  // page_ as it was.
  if (Object* screen = levelScreen()) screen->setActive(true);
}

// Sends the start screen away without a click sound and without opening anything in its place.
void Menu::ScreenClose() { setStartPanel(false); }

void Menu::back() {
  click();
  if (Object* screen = levelScreen()) screen->setActive(false);
  setStartPanel(true);
}

void Menu::quit() {
  click();
  Application::quit(0);
}

}  // namespace bs

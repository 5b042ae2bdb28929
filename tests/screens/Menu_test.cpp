// The shipped main menu: its level pages as the store leaves them, paging, and an open level that
// is stored and loaded only after the fade.
#include "screens/Menu.h"

#include <gtest/gtest.h>

#include "screens/menu_fixture.h"

namespace bs {
namespace {

class MainMenu : public testing::MenuTest {
 protected:
  // The page is counted from one and the level from zero, as the objects are named: levelPath(2,
  // 12) is "Levels/Pages/Page 2/12".
  static std::string levelPath(int page, int level) {
    return "Levels/Pages/Page " + std::to_string(page) + "/" + std::to_string(level);
  }
  // False means missing as well as hidden. An inactive parent also hides the object, so a level on
  // a page that is not showing counts as not shown.
  static bool shown(const std::string& path) {
    Object* o = at(path);
    return o && o->activeInHierarchy();
  }
  // Checks that button, colour, shadow, lock and number agree on one state. The page is one-based,
  // unlike menu.page(). The ASSERT leaves this helper, not the calling test.
  void expectOpen(const Menu& menu, int page, int level, bool open) {
    const std::string path = levelPath(page, level);
    const std::string what = "level " + std::to_string(level);
    ASSERT_TRUE(at(path)) << path;
    EXPECT_EQ(component<Button>(path).interactable, open) << what;
    EXPECT_EQ(component<Image>(path).color, open ? menu.activeButtonColor : menu.disabledButtonColor) << what;
    EXPECT_EQ(component<Shadow>(path).effectDistance, open ? Menu::kOpenShadow : Menu::kLockedShadow) << what;
    EXPECT_EQ(at(path + "/Lock")->activeSelf(), !open) << what;
    EXPECT_EQ(component<Text>(path + "/Number").text, std::to_string(level + 1)) << what;
  }
  // The index is not checked, so it must lie between 0 and the number of levels minus one.
  static std::string mapOf(int level) { return LevelData::load()->levels()[size_t(level)].scene; }
};

TEST_F(MainMenu, AFreshStoreOpensOnTheFirstPageWithOnlyLevelOneOpen) {
  Menu& menu = openMenu();
  EXPECT_FALSE(at("Levels")->activeSelf()) << "the level screen waits for the campaign button";
  menu.openCampaign();
  step();
  EXPECT_EQ(menu.page(), 0);
  EXPECT_EQ(component<Text>("Levels/Title").text, mapOf(0));
  EXPECT_FALSE(shown("Levels/Left"));
  EXPECT_TRUE(shown("Levels/Right"));
  EXPECT_TRUE(shown("Levels/Pages/Page 1"));
  EXPECT_FALSE(shown("Levels/Pages/Page 2"));
  expectOpen(menu, 1, 0, true);
  expectOpen(menu, 1, 1, false);
}

// The current level and the unlocks are stored before openMenu, because the menu picks its page
// from the store while it opens.
TEST_F(MainMenu, OpensOnThePageOfTheStoredCurrentLevelAndPagesToTheEnds) {
  constexpr int kCurrent = 12;
  GLOBAL_VALUE::setCurrentLevel(kCurrent);
  // The loop starts at 1 because level 0 is open even on a fresh store.
  for (int i = 1; i <= kCurrent; i++) GLOBAL_VALUE::UnlockLevel(i);
  Menu& menu = openMenu();
  menu.openCampaign();
  step();
  EXPECT_EQ(component<Text>("Levels/Title").text, mapOf(kCurrent));
  EXPECT_TRUE(shown("Levels/Left"));
  // page() counts from zero and the page objects from one, hence the + 1 in the paths below.
  const int page = menu.page();
  EXPECT_TRUE(shown("Levels/Pages/Page " + std::to_string(page + 1) + "/" + std::to_string(kCurrent)));
  expectOpen(menu, page + 1, kCurrent, true);

  while (menu.page() + 1 < menu.pageCount()) menu.changePage(1);
  step();
  EXPECT_FALSE(shown("Levels/Right")) << "the last page has no right button";
  EXPECT_EQ(component<Text>("Levels/Title").text, mapOf(int(LevelData::load()->levels().size()) - 1));
  menu.changePage(1);  // past the end: refused
  EXPECT_EQ(menu.page() + 1, menu.pageCount());
}

TEST_F(MainMenu, ACurrentLevelPastTheEndOpensTheFirstPage) {
  // The number of levels is one past the last valid index. The menu has to fall back to page 0 and
  // not look up a level that does not exist.
  GLOBAL_VALUE::setCurrentLevel(int(LevelData::load()->levels().size()));
  Menu& menu = openMenu();
  EXPECT_EQ(menu.page(), 0);
  EXPECT_EQ(component<Text>("Levels/Title").text, mapOf(0));
}

TEST_F(MainMenu, AnOpenLevelIsStoredAndLoadedAfterTheFadeAndALockedOneIgnoresClicks) {
  // Index 2 is opened and index 3 stays locked, so the two clicks below meet one level of each
  // kind.
  GLOBAL_VALUE::UnlockLevel(2);
  Menu& menu = openMenu();
  menu.openCampaign();
  menu.changePage(1);  // level 3 has a map of its own
  step();
  ASSERT_EQ(component<Text>("Levels/Title").text, mapOf(2));

  menu.changePage(1);
  step();
  clickAt(centreOf(*at(levelPath(3, 3))));  // locked
  // One second is longer than the fade, which the second half places between 0.4 and 0.6 seconds,
  // so a wrongly accepted click would have loaded its level by now.
  stepSeconds(1);
  EXPECT_EQ(SceneManager::activeScene().name, "Menu");
  EXPECT_EQ(GLOBAL_VALUE::CurrentLevel(), 0);

  menu.changePage(-1);
  step();
  clickAt(centreOf(*at(levelPath(2, 2))));
  stepSeconds(0.4f);
  EXPECT_EQ(SceneManager::activeScene().name, "Menu") << "still fading";
  // The choice is stored when the fade ends and not at the click, so the old current level still
  // stands here.
  EXPECT_EQ(GLOBAL_VALUE::CurrentLevel(), 0);
  stepSeconds(0.2f);
  EXPECT_EQ(GLOBAL_VALUE::CurrentLevel(), 2);
  // The scene to load comes from Scene2Load, a different field from the scene name that the page
  // title shows.
  EXPECT_EQ(SceneManager::activeScene().name, enumName(LevelData::load()->levels()[2].Scene2Load));
}

TEST_F(MainMenu, StartScreenPanelsOpenAfterTheSlideAndCloseAtOnce) {
  Menu& menu = openMenu();
  menu.howToPlayOpen();
  // The waits add up to 0.6 and then 0.8 seconds, so the panel has to open between the two.
  // Closing is checked without a step, as it must take effect within the call.
  stepSeconds(0.6f);
  EXPECT_FALSE(at("How To Play")->activeSelf());
  stepSeconds(0.2f);
  EXPECT_TRUE(at("How To Play")->activeSelf());
  menu.closeHowToPlay();
  EXPECT_FALSE(at("How To Play")->activeSelf());

  menu.options();
  stepSeconds(0.8f);
  EXPECT_TRUE(at("Settings Menu")->activeSelf());
  EXPECT_EQ(Time::timeScale(), 0) << "the game waits while the options are open";
  settings().closeSettingsMenu();
  EXPECT_FALSE(at("Settings Menu")->activeSelf());
  EXPECT_EQ(Time::timeScale(), 1);
}

// What the player reads and clicks on the menu's screens: no two controls or texts may cover
// each other (a text inside a button is part of it), and the start screen stays clear of the ad
// banner at the bottom.
class MenuLayout : public testing::MenuTest {
 protected:
  static bool drawnControl(const Object& o) {
    return o.getComponent<Button>() || o.getComponent<Dropdown>() || o.getComponent<Slider>() || o.getComponent<Text>();
  }
  static bool inside(const Object& o, const Object& ancestor) { return o.transform().isChildOf(ancestor.transform()); }
  // Rects must overlap by more than kTouch on both axes. With a from 0 to 100 and b starting at
  // 100, the test 100.5 < 100 fails and they count as apart.
  static bool overlap(const Rect& a, const Rect& b) {
    constexpr float kTouch = 0.5f;  // rects that only share an edge do not cover each other
    return a.x + kTouch < b.x + b.width && b.x + kTouch < a.x + a.width && a.y + kTouch < b.y + b.height &&
           b.y + kTouch < a.y + a.height;
  }
  // Walks the tree with a stack of its own. An inactive object is dropped with everything below
  // it, while the walk goes on beneath a control it has found, so a button's label is listed too.
  // An unknown root gives an empty list.
  static std::vector<Object*> controlsUnder(const std::string& root) {
    std::vector<Object*> found;
    Object* top = at(root);
    if (!top) return found;
    std::vector<Transform*> open = {&top->transform()};
    while (!open.empty()) {
      Transform* t = open.back();
      open.pop_back();
      if (!t->object().activeInHierarchy()) continue;
      if (drawnControl(t->object())) found.push_back(&t->object());
      for (int i = 0; i < t->childCount(); i++) open.push_back(&t->child(i));
    }
    return found;
  }
  // Climbs through the parents and puts each name in front, so that a failure names the full path.
  static std::string pathOf(const Object& o) {
    std::string path = o.name();
    for (const Transform* t = o.transform().parent(); t; t = t->parent()) path = t->object().name() + "/" + path;
    return path;
  }
  void expectNoOverlaps(const std::string& root) {
    // The rects are read straight after this call, so the layout has to be brought up to date
    // first.
    UI::layout();
    const std::vector<Object*> controls = controlsUnder(root);
    // Starting j at i + 1 compares each pair once and never a control with itself.
    for (size_t i = 0; i < controls.size(); i++) {
      for (size_t j = i + 1; j < controls.size(); j++) {
        const Object& a = *controls[i];
        const Object& b = *controls[j];
        if (inside(a, b) || inside(b, a)) continue;
        Rect ra, rb;
        ASSERT_TRUE(UI::screenRectOf(a, ra) && UI::screenRectOf(b, rb));
        EXPECT_FALSE(overlap(ra, rb)) << pathOf(a) << " covers " << pathOf(b);
      }
    }
  }
};

TEST_F(MenuLayout, StartScreenControlsStandApartAndAboveTheBanner) {
  openMenu();
  stepSeconds(1);  // the ads controller wakes and the menu's banner shows
  expectNoOverlaps("Start Panel");
  // The banner belongs to an object of its own in the world, not to the menu's tree, so it is
  // searched for from the world. Either lookup may give null, which the assertion below catches.
  Object* banner = Engine::running().world().find("Ads Stand-in");
  Transform* bar = banner ? banner->transform().find("Banner") : nullptr;
  ASSERT_TRUE(bar && bar->object().activeInHierarchy()) << "the menu shows a banner";
  Rect ad;
  ASSERT_TRUE(UI::screenRectOf(bar->object(), ad));
  for (Object* control : controlsUnder("Start Panel/Buttons")) {
    Rect r;
    ASSERT_TRUE(UI::screenRectOf(*control, r));
    EXPECT_FALSE(overlap(r, ad)) << pathOf(*control) << " sits under the banner";
  }
}

TEST_F(MenuLayout, EveryOptionsTabKeepsItsRowsClearOfTheBackButton) {
  Menu& menu = openMenu();
  menu.options();
  stepSeconds(0.8f);
  // The list holds pointers to member functions, called one after another on the same settings
  // object. Controls of a tab that is hidden are inactive, so controlsUnder leaves them out of the
  // comparison.
  for (void (Settings::*tab)() : {&Settings::GeneralPanelActive, &Settings::MusicPanelActive, &Settings::LightningPanelActive,
                                  &Settings::CameraPanelActive}) {
    (settings().*tab)();
    step();
    expectNoOverlaps("Settings Menu/Box");
  }
}

}  // namespace
}  // namespace bs

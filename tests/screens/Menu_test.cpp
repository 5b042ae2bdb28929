// The shipped main menu: its level pages as the store leaves them, paging, and an open level that
// is stored and loaded only after the fade.
#include "screens/Menu.h"

#include <gtest/gtest.h>

#include "screens/menu_fixture.h"

namespace bs {
namespace {

class MainMenu : public testing::MenuTest {
 protected:
  static std::string levelPath(int page, int level) {
    return "Levels/Pages/Page " + std::to_string(page) + "/" + std::to_string(level);
  }
  static bool shown(const std::string& path) {
    Object* o = at(path);
    return o && o->activeInHierarchy();
  }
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

TEST_F(MainMenu, OpensOnThePageOfTheStoredCurrentLevelAndPagesToTheEnds) {
  constexpr int kCurrent = 12;
  GLOBAL_VALUE::setCurrentLevel(kCurrent);
  for (int i = 1; i <= kCurrent; i++) GLOBAL_VALUE::UnlockLevel(i);
  Menu& menu = openMenu();
  menu.openCampaign();
  step();
  EXPECT_EQ(component<Text>("Levels/Title").text, mapOf(kCurrent));
  EXPECT_TRUE(shown("Levels/Left"));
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
  GLOBAL_VALUE::setCurrentLevel(int(LevelData::load()->levels().size()));
  Menu& menu = openMenu();
  EXPECT_EQ(menu.page(), 0);
  EXPECT_EQ(component<Text>("Levels/Title").text, mapOf(0));
}

TEST_F(MainMenu, AnOpenLevelIsStoredAndLoadedAfterTheFadeAndALockedOneIgnoresClicks) {
  GLOBAL_VALUE::UnlockLevel(2);
  Menu& menu = openMenu();
  menu.openCampaign();
  menu.changePage(1);  // level 3 has a map of its own
  step();
  ASSERT_EQ(component<Text>("Levels/Title").text, mapOf(2));

  menu.changePage(1);
  step();
  clickAt(centreOf(*at(levelPath(3, 3))));  // locked
  stepSeconds(1);
  EXPECT_EQ(SceneManager::activeScene().name, "Menu");
  EXPECT_EQ(GLOBAL_VALUE::CurrentLevel(), 0);

  menu.changePage(-1);
  step();
  clickAt(centreOf(*at(levelPath(2, 2))));
  stepSeconds(0.4f);
  EXPECT_EQ(SceneManager::activeScene().name, "Menu") << "still fading";
  EXPECT_EQ(GLOBAL_VALUE::CurrentLevel(), 0);
  stepSeconds(0.2f);
  EXPECT_EQ(GLOBAL_VALUE::CurrentLevel(), 2);
  EXPECT_EQ(SceneManager::activeScene().name, enumName(LevelData::load()->levels()[2].Scene2Load));
}

TEST_F(MainMenu, StartScreenPanelsOpenAfterTheSlideAndCloseAtOnce) {
  Menu& menu = openMenu();
  menu.howToPlayOpen();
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

}  // namespace
}  // namespace bs

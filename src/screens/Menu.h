#pragma once
// The main menu: the start screen (campaign, options, how to play, credits, quit) and the level
// pages, built once at the first frame from the level catalog and the stored unlock flags. An open
// level's button stores it as the current level and loads its battle map after a fade.
//
// The options screen is the `Settings` component on the same object.
#include <memory>
#include <string>
#include <vector>

#include "data/LevelData.h"
#include "platform/anim/animator.h"
#include "platform/core/reflection.h"
#include "platform/core/routine.h"
#include "platform/core/template.h"
#include "platform/ui/text.h"

namespace bs {

class Menu : public Component {
 public:
  static inline Ref<Menu> instance;

  Ref<Animator> startPanel;  // bool "enabled" shows or hides the start screen
  Color activeButtonColor{0.25f, 0.62f, 0.28f, 1};
  Color disabledButtonColor{0.38f, 0.38f, 0.42f, 1};
  // Holds the pages; its parent is the level-selection screen, whose animator has the trigger
  // "effect".
  Ref<Object> levelPanelParent;
  std::shared_ptr<Template> levelPanel;   // one page
  std::shared_ptr<Template> levelButton;  // image, shadow, a number text and a "Lock" child
  Ref<Text> title;
  int maxLevelsPerPage = 10;
  Ref<Object> leftButton, rightButton;
  Ref<Object> howToPlay, credits;
  Ref<Animator> transition;  // full-screen fade, trigger "fade"

  // Game seconds of the fade before a level loads, and before a start-screen panel opens (the
  // start screen slides away first).
  static constexpr float kLevelFadeDelay = 0.5f;
  static constexpr float kPanelDelay = 0.7f;
  static constexpr Vec2 kOpenShadow{3, -3};
  static constexpr Vec2 kLockedShadow{1, -1};

  void awake() override;
  void start() override;
  void onDestroy() override;

  void changePage(int direction);
  void openLevel(int index);
  void options();
  void closeOptions();
  void howToPlayOpen();
  void closeHowToPlay();
  void creditsOpen();
  void closeCredits();
  void openCampaign();
  void ScreenClose();
  void back();
  void quit();

  int page() const { return page_; }
  int pageCount() const { return int(levelPanels.size()); }

  static void reflect(TypeBuilder<Menu>& t);

 private:
  // The active level set's levels; none without a catalog.
  const std::vector<EnemyArmyLevel>& catalogLevels() const;
  void addLevels();
  Object* addLevelPanel();
  void addLevelButton(Object& page, int index, bool open);
  void checkLeftRightButtons();
  void showPage(int index);
  Object* levelScreen() const;
  void setStartPanel(bool shown);
  Routine level(int index);
  Routine openOptions();
  Routine openPanel(Ref<Object> panel);

  std::shared_ptr<LevelData> levelData;
  std::vector<Ref<Object>> levelPanels;
  std::vector<std::string> pageTitles;
  int page_ = 0;
};

}  // namespace bs

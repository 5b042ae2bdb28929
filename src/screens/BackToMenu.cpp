/*
 * Pressing back triggers the fade, waits in game seconds and loads the menu scene; with no
 * animator wired the wait and the load still happen.
 */
#include "screens/BackToMenu.h"

#include "platform/core/scene_manager.h"

namespace bs {

void BackToMenu::reflect(TypeBuilder<BackToMenu>& t) {
  t.field("transition", &BackToMenu::transition).operation("back", &BackToMenu::back);
}
BS_REFLECT(BackToMenu);

void BackToMenu::back() { startRoutine(returnToMenu()); }

Routine BackToMenu::returnToMenu() {
  if (Animator* fade = transition.get()) fade->setTrigger("fade");
  co_await wait(kFadeSeconds);
  SceneManager::loadScene(kMenuBuildIndex);
}

}  // namespace bs

/*
 * Turns button presses into scene loads. Loads by name or index and the reset each start
 * delayedLoad as a routine of their own, which waits in game seconds, while the step to the next
 * scene loads at once.
 */
#include "screens/GoToScene.h"

#include "platform/core/scene_manager.h"
#include "platform/core/time.h"

namespace bs {

void GoToScene::reflect(TypeBuilder<GoToScene>& t) {
  t.operation("loadTheScene", &GoToScene::loadTheScene)
      .operation("loadTheSceneIndex", &GoToScene::loadTheSceneIndex)
      .operation("loadTheScene_Delay", &GoToScene::loadTheScene_Delay)
      .operation("Set_timeScale", &GoToScene::Set_timeScale)
      .operation("OnClick_ResetScene", &GoToScene::OnClick_ResetScene)
      .operation("OnClick_NextScene", &GoToScene::OnClick_NextScene)
      .instance(&GoToScene::instance);
}
BS_REFLECT(GoToScene);

void GoToScene::awake() { instance = this; }

// Another GoToScene may have taken over `instance` in its awake, so only the current holder clears
// it.
void GoToScene::onDestroy() {
  if (instance.get() == this) instance = nullptr;
}

void GoToScene::loadTheScene(std::string scene) { loadTheScene_Delay(std::move(scene), kLoadDelay); }

void GoToScene::loadTheSceneIndex(int indexScene) {
  Time::setTimeScale(1);
  startRoutine(delayedLoad(indexScene, kLoadDelay));
}

void GoToScene::loadTheScene_Delay(std::string scene, float timer) {
  Time::setTimeScale(1);
  startRoutine(delayedLoad(std::move(scene), timer));
}

void GoToScene::Set_timeScale(float T) { Time::setTimeScale(T); }

// The scene name is read at the press, before the wait, so the reload goes to the scene the button
// was pressed in.
void GoToScene::OnClick_ResetScene(float delayTime) {
  startRoutine(delayedLoad(SceneManager::activeScene().name, delayTime));
}

void GoToScene::OnClick_NextScene() { SceneManager::loadScene(SceneManager::activeScene().buildIndex + 1); }

// The target is taken by value because the routine goes on after the caller's string is gone.
Routine GoToScene::delayedLoad(Target target, float seconds) {
  co_await wait(seconds);
  if (const auto* name = std::get_if<std::string>(&target)) SceneManager::loadScene(*name);
  else SceneManager::loadScene(std::get<int>(target));
}

}  // namespace bs

#pragma once
// Buttons that load a scene after a short delay, reload the current scene or step to the next
// build index, and set the time scale. A started load completes even if more buttons are pressed.
#include <string>
#include <variant>

#include "platform/core/reflection.h"
#include "platform/core/routine.h"

namespace bs {

class GoToScene : public Component {
 public:
  static inline Ref<GoToScene> instance;

  // Game seconds before a button's load, long enough for its click sound to start.
  static constexpr float kLoadDelay = 0.3f;

  void awake() override;
  void onDestroy() override;

  // Each sets the time scale to 1 first, so a load started from a paused screen still completes.
  void loadTheScene(std::string scene);
  void loadTheSceneIndex(int indexScene);
  void loadTheScene_Delay(std::string scene, float timer);
  void Set_timeScale(float T);
  // Keeps the time scale: with it at 0 the reload waits until the game runs again.
  void OnClick_ResetScene(float delayTime);
  void OnClick_NextScene();

  static void reflect(TypeBuilder<GoToScene>& t);

 private:
  using Target = std::variant<std::string, int>;
  Routine delayedLoad(Target target, float seconds);
};

}  // namespace bs

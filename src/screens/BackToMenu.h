#pragma once
// A button that fades the screen out and returns to the main menu (build index 0).
#include "platform/anim/animator.h"
#include "platform/core/reflection.h"
#include "platform/core/routine.h"

namespace bs {

class BackToMenu : public Component {
 public:
  Ref<Animator> transition;  // full-screen fade, trigger "fade"

  static constexpr float kFadeSeconds = 0.5f;  // game seconds
  static constexpr int kMenuBuildIndex = 0;

  void back();

  static void reflect(TypeBuilder<BackToMenu>& t);

 private:
  Routine returnToMenu();
};

}  // namespace bs

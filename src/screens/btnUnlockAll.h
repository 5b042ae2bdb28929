#pragma once
// A developer button, shown only in a developer run (`battlesim --developer`, which acts as the
// test build): opens the first levels of the active level set and fills the wallet, or clears the
// whole store; either way the scene reloads so the menu shows the change.
#include "platform/core/reflection.h"

namespace bs {

class btnUnlockAll : public Component {
 public:
  static constexpr int kUnlockedLevels = 50;
  static constexpr int kDiamonds = 99999;
  static constexpr float kReloadDelay = 0.2f;  // game seconds

  void start() override;
  void Unlock_All_Level();
  void De_Unlock_All_Level();

  static void reflect(TypeBuilder<btnUnlockAll>& t);

 private:
  static void reload();
};

}  // namespace bs

#pragma once
// A button of the tabbed roster, in either battle scene: it shows the unit's lock and, on a tap,
// selects the unit or opens the prompt that unlocks it. Its object's name is the roster index.
//
// The lock comes from the entry's unlock code: 0 free, 999 a rewarded video, -N level N (lifted
// once the level reached passes N), any other positive value a diamond price. An unlock is stored
// under "bought" + the roster index and holds from then on, whatever the code says later.
#include "platform/core/reflection.h"
#include "platform/ui/text.h"

namespace bs {

class CharacterSelector_SB : public Component {
 public:
  enum class LockStatus { noLock = 0, Lock_level = 1, Lock_Ads = 2, Lock_Diamonds = 3 };
  static constexpr int kAdsLock = 999;

  LockStatus lockStatus = LockStatus::noLock;
  int myShopCost = 0;
  Ref<Object> Lock_parent;
  Ref<Object> Lock_Level;
  Ref<Text> txtLock_Level;
  Ref<Object> Lock_Ads;
  Ref<Object> Lock_Diamonds;
  Ref<Text> txtLock_Diamonds;

  void ShowLock(int _Shopcost);
  // Whether the roster button named `name` with this unlock code is still locked for the player.
  static bool isLocked(const std::string& name, int shopCost);
  void Select();
  void Unclock_me();

  static void reflect(TypeBuilder<CharacterSelector_SB>& t);

 private:
  void showBadge(LockStatus status, const Ref<Object>& badge);
};

}  // namespace bs

/*
 * Keeps a tabbed roster button's lock state and acts on it when tapped. ShowLock turns an unlock
 * code into a status and a badge, and Select later branches on that stored status, so ShowLock has
 * to run first for a locked unit to open its prompt. A level lock that has been passed is lifted
 * through Unclock_me, which stores the unlock and calls ShowLock again.
 */
#include "placement/CharacterSelector_SB.h"

#include <charconv>

#include "audio/SoundManager.h"
#include "data/GLOBAL_VALUE.h"
#include "platform/core/log.h"
#include "screens/BattleScreens.h"
#include "screens/Panel_Fly_Controler.h"

namespace bs {

void CharacterSelector_SB::reflect(TypeBuilder<CharacterSelector_SB>& t) {
  t.field("Lock_parent", &CharacterSelector_SB::Lock_parent)
      .field("Lock_Level", &CharacterSelector_SB::Lock_Level)
      .field("txtLock_Level", &CharacterSelector_SB::txtLock_Level)
      .field("Lock_Ads", &CharacterSelector_SB::Lock_Ads)
      .field("Lock_Diamonds", &CharacterSelector_SB::Lock_Diamonds)
      .field("txtLock_Diamonds", &CharacterSelector_SB::txtLock_Diamonds)
      .operation("Select", &CharacterSelector_SB::Select)
      .operation("Unclock_me", &CharacterSelector_SB::Unclock_me);
}
BS_REFLECT(CharacterSelector_SB);

namespace {
void setActive(const Ref<Object>& object, bool active) {
  if (Object* o = object.get()) o->setActive(active);
}
}  // namespace

void CharacterSelector_SB::ShowLock(int _Shopcost) {
  // A stored unlock wins over whatever code is passed. myShopCost keeps its old value here, which
  // Select doesn't read while the status is noLock.
  if (GLOBAL_VALUE::isBought(object().name())) {
    setActive(Lock_parent, false);
    lockStatus = LockStatus::noLock;
    return;
  }
  myShopCost = _Shopcost;
  if (_Shopcost == kAdsLock) {
    showBadge(LockStatus::Lock_Ads, Lock_Ads);
  } else if (_Shopcost == 0) {
    setActive(Lock_parent, false);
    lockStatus = LockStatus::noLock;
  } else if (_Shopcost < 0) {
    // In 64 bits: the lowest int has no positive counterpart.
    const long long level = -static_cast<long long>(_Shopcost);
    // Strictly greater: code -5 gives level 5, so a level reached of 5 still shows the badge and 6
    // stores the unlock.
    if (GLOBAL_VALUE::LevelReached() > level) {
      Unclock_me();
      return;
    }
    showBadge(LockStatus::Lock_level, Lock_Level);
    if (Text* t = txtLock_Level.get()) t->text = "Level " + std::to_string(level);
  } else {
    showBadge(LockStatus::Lock_Diamonds, Lock_Diamonds);
    if (Text* t = txtLock_Diamonds.get()) t->text = std::to_string(_Shopcost);
  }
}

// Applies ShowLock's rules without storing anything, so the two have to change together. Code 999
// needs no case here: like a price, it stays locked until bought.
bool CharacterSelector_SB::isLocked(const std::string& name, int shopCost) {
  if (shopCost == 0 || GLOBAL_VALUE::isBought(name)) return false;
  if (shopCost < 0) return GLOBAL_VALUE::LevelReached() <= -static_cast<long long>(shopCost);
  return true;
}

void CharacterSelector_SB::showBadge(LockStatus status, const Ref<Object>& badge) {
  setActive(Lock_parent, true);
  setActive(badge, true);
  lockStatus = status;
}

void CharacterSelector_SB::Select() {
  const std::string& name = object().name();
  int index = 0;
  if (std::from_chars(name.data(), name.data() + name.size(), index).ec != std::errc()) {
    Log::warning("Roster button " + name + " is not named after a roster index");
    return;
  }
  // Set for locked units too, before the status decides whether the tap selects or opens a prompt.
  GLOBAL_VALUE::Select_Unit = index;
  Panel_Fly_Controler* panels = Panel_Fly_Controler::instance.get();
  switch (lockStatus) {
    case LockStatus::noLock:
      if (SoundManager* s = SoundManager::instance.get()) s->soundMenuBeep();
      if (RosterUnlocks* roster = sceneRoster(world())) roster->selectTroop(index);
      return;
    case LockStatus::Lock_level:
      if (panels) panels->Show_Panel_CharLevel(int(-static_cast<long long>(myShopCost)));
      return;
    case LockStatus::Lock_Ads:
      if (panels) panels->Show_Panel_CharAds();
      return;
    case LockStatus::Lock_Diamonds:
      if (panels) panels->Show_Panel_CharDiamond(myShopCost);
      return;
  }
}

void CharacterSelector_SB::Unclock_me() {
  GLOBAL_VALUE::Bought(object().name());
  // Code 0 can't reach the level branch, so the two methods don't call each other without end.
  ShowLock(0);
}

}  // namespace bs

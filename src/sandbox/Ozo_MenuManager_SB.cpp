/*
 * Drives the sandbox menu's panels, pause, scene changes and coin shop. Pausing sets the global
 * time scale to 0, and resuming or leaving through the menu sets it back to 1. A diamond purchase
 * runs in two steps: btnUse_Gem changes the stored diamonds and budget at once, then a delayed
 * routine hands the coins to the running match through the sandbox controller. Panels, labels,
 * sounds and ads may each be absent, in which case that step is skipped.
 */
#include "sandbox/Ozo_MenuManager_SB.h"

#include <string>

#include "audio/SoundManager.h"
#include "data/AdRequests.h"
#include "data/GLOBAL_VALUE.h"
#include "data/Ozo_Diamond.h"
#include "platform/anim/animator.h"
#include "platform/core/scene_manager.h"
#include "platform/core/time.h"
#include "platform/store/store.h"
#include "sandbox/CharacterPlacement_SB.h"
#include "screens/Ozo_MenuManager.h"

namespace bs {

void Ozo_MenuManager_SB::reflect(TypeBuilder<Ozo_MenuManager_SB>& t) {
  t.field("Panel_Pause", &Ozo_MenuManager_SB::Panel_Pause)
      .field("Panel_GameFinished", &Ozo_MenuManager_SB::Panel_GameFinished)
      .field("Panel_Choose_Gem_Ads", &Ozo_MenuManager_SB::Panel_Choose_Gem_Ads)
      .field("btnVideo", &Ozo_MenuManager_SB::btnVideo)
      .field("txtCoinSB", &Ozo_MenuManager_SB::txtCoinSB)
      .field("txtCoinSB_Max", &Ozo_MenuManager_SB::txtCoinSB_Max)
      .field("Mobile_Joystick", &Ozo_MenuManager_SB::Mobile_Joystick)
      .field("txtGemPrice", &Ozo_MenuManager_SB::txtGemPrice)
      .field("txtGemHint", &Ozo_MenuManager_SB::txtGemHint)
      .operation("GameFinished", &Ozo_MenuManager_SB::GameFinished)
      .operation("btnPause", &Ozo_MenuManager_SB::btnPause)
      .operation("btnResumeGame", &Ozo_MenuManager_SB::btnResumeGame)
      .operation("btnResetGame", &Ozo_MenuManager_SB::btnResetGame)
      .operation("btnGo_Menu", &Ozo_MenuManager_SB::btnGo_Menu)
      .operation("btnChoose_Gem_Video", &Ozo_MenuManager_SB::btnChoose_Gem_Video)
      .operation("btnChoose_Gem_Video_Exit", &Ozo_MenuManager_SB::btnChoose_Gem_Video_Exit)
      .operation("btnUse_Gem", &Ozo_MenuManager_SB::btnUse_Gem)
      .operation("btnVideoReward", &Ozo_MenuManager_SB::btnVideoReward)
      .instance(&Ozo_MenuManager_SB::instance);
}
BS_REFLECT(Ozo_MenuManager_SB);

namespace {

// A label that is not set is skipped, so coin updates still work without it.
void setText(const Ref<Text>& label, int value) {
  if (Text* t = label.get()) t->text = std::to_string(value);
}

void setActive(Object* object, bool active) {
  if (object) object->setActive(active);
}

// Does nothing when the panel is gone or carries no animator.
void playState(const Ref<Object>& panel, std::string_view state) {
  if (Object* o = panel.get())
    if (Animator* animator = o->getComponent<Animator>()) animator->play(state);
}

// Looks at direct children only and returns the first match. The nullptr for no match can go
// straight into setActive, which ignores it.
Object* childNamed(Object& parent, std::string_view name) {
  for (int i = 0; i < parent.transform().childCount(); i++)
    if (Object& child = parent.transform().child(i).object(); child.name() == name) return &child;
  return nullptr;
}

SoundManager* sounds() { return SoundManager::instance.get(); }

// The diamond count as the sandbox shop reads it: the wallet's, so that a fresh store's 10
// diamonds, shown on the counter, also buy here (reading 0 for a key not yet written refused a
// purchase the counter said the player could make).
int storedDiamonds() { return GLOBAL_VALUE::Diamond(); }

}  // namespace

void Ozo_MenuManager_SB::awake() { instance = this; }

void Ozo_MenuManager_SB::start() {
  // The video purchase needs an ads controller; without one the control would do nothing.
  setActive(btnVideo.get(), bool(AdRequests::of(engine()).showRewardVideo));
  showGemOffer();
}

// The texts are built from the same Gem_Amount and goldReward_SB that btnUse_Gem charges and
// grants, so offer and purchase cannot drift apart.
void Ozo_MenuManager_SB::showGemOffer() {
  coin_offer::showPrice(txtGemPrice, txtGemHint, Gem_Amount,
                        std::to_string(GLOBAL_VALUE::goldReward_SB) + " more sandbox coins, kept for every later match");
}

// Cleared only if it still points here; a newer menu that has already woken keeps its
// registration.
void Ozo_MenuManager_SB::onDestroy() {
  if (instance.get() == this) instance = nullptr;
}

void Ozo_MenuManager_SB::UpdateCoin_SB(int _CoinSB, int _CointMax) {
  setText(txtCoinSB, _CoinSB);
  if (_CointMax != -1) setText(txtCoinSB_Max, _CointMax);
}

// The flag is set before anything else and is not reset here, so a repeated call cannot show a
// second ad or change the winner.
void Ozo_MenuManager_SB::GameFinished(bool _isRedWin) {
  if (isGameFinished) return;
  isGameFinished = true;
  if (SoundManager* s = sounds()) s->soundMenuBeep();
  setActive(Mobile_Joystick.get(), false);
  Object* panel = Panel_GameFinished.get();
  setActive(panel, true);
  interstitialNow();
  // Without a panel the sound, the joystick and the ad are still handled; only the winner's banner
  // is skipped.
  if (!panel) return;
  // Both banners are set each time, so the loser's is hidden even if the scene starts with it
  // active.
  setActive(childNamed(*panel, "Red Win"), _isRedWin);
  setActive(childNamed(*panel, "Blue Win"), !_isRedWin);
}

void Ozo_MenuManager_SB::btnPause() {
  setActive(Panel_Pause.get(), true);
  Time::setTimeScale(0);
}

void Ozo_MenuManager_SB::btnResumeGame() {
  setActive(Panel_Pause.get(), false);
  Time::setTimeScale(1);
}

// The time scale is global and may be 0 when this is pressed from the pause panel; without the
// reset the reloaded match would start frozen.
void Ozo_MenuManager_SB::btnResetGame() {
  interstitialNow();
  Time::setTimeScale(1);
  const auto& scene = SceneManager::activeScene();
  // A scene with a negative build index cannot be loaded by number, so its name is used.
  if (scene.buildIndex >= 0) SceneManager::loadScene(scene.buildIndex);
  else SceneManager::loadScene(scene.name);
}

void Ozo_MenuManager_SB::btnGo_Menu() {
  interstitialNow();
  Time::setTimeScale(1);
  SceneManager::loadScene("Menu");
}

void Ozo_MenuManager_SB::btnChoose_Gem_Video() {
  showGemOffer();
  setActive(Panel_Choose_Gem_Ads.get(), true);
  playState(Panel_Choose_Gem_Ads, "In");
}

// Only the "Out" state is played; the panel object is not deactivated here.
void Ozo_MenuManager_SB::btnChoose_Gem_Video_Exit() { playState(Panel_Choose_Gem_Ads, "Out"); }

// The balance may equal the price: with a price of 10, a wallet of 10 passes and ends at 0, while
// 9 is refused with a sound and a hint, and nothing is stored.
void Ozo_MenuManager_SB::btnUse_Gem() {
  KeyValueStore& store = engine().system<KeyValueStore>();
  if (storedDiamonds() < Gem_Amount) {
    if (SoundManager* s = sounds()) s->soundNotEnoughCoin();
    coin_offer::showShortOf(txtGemHint, Gem_Amount, storedDiamonds());
    return;
  }
  if (SoundManager* s = sounds()) s->soundClick();
  {
    // The price and the budget it buys reach the file together: a run killed before the coins
    // arrive on screen still finds them in the next match's budget.
    KeyValueStore::Group purchase(store);
    // The wallet component is preferred when there is one; otherwise the new count goes straight
    // to the store.
    if (Ozo_Diamond* wallet = Ozo_Diamond::instance.get()) wallet->Add_Diamond(-Gem_Amount);
    else GLOBAL_VALUE::setDiamond(storedDiamonds() - Gem_Amount);
    // The sum starts from storedBudget, so a damaged stored value counts as the default before the
    // reward is added.
    GLOBAL_VALUE::setCoins_SB(CharacterPlacement_SB::storedBudget() + GLOBAL_VALUE::goldReward_SB);
  }
  btnChoose_Gem_Video_Exit();
  startRoutine(Delay_Use_Gem());
}

// Uses grantCoins because btnUse_Gem has already raised the stored budget; Ozo_MoreCoin would
// raise it a second time. If the controller is gone after the wait, the purchase still stands in
// the store.
Routine Ozo_MenuManager_SB::Delay_Use_Gem() {
  co_await wait(kCoinGrantDelay);
  if (SoundManager* s = sounds()) s->soundHitBlue();
  if (CharacterPlacement_SB* sandbox = CharacterPlacement_SB::instance.get()) sandbox->grantCoins(GLOBAL_VALUE::goldReward_SB);
}

void Ozo_MenuManager_SB::btnVideoReward() {
  const AdRequests& ads = AdRequests::of(engine());
  if (!ads.showRewardVideo) return;
  // The reward code must be stored before the video is asked for: the reward reads it later.
  GLOBAL_VALUE::setChooseReward(kRewardSandboxCoins);
  ads.showRewardVideo();
}

// Does nothing when no ads controller has supplied the callback.
void Ozo_MenuManager_SB::interstitialNow() {
  if (const auto& show = AdRequests::of(engine()).showNormalAd) show();
}

}  // namespace bs

#include "screens/Ozo_MenuManager.h"

#include <string>

#include "audio/SoundManager.h"
#include "data/AdRequests.h"
#include "data/GLOBAL_VALUE.h"
#include "data/Ozo_Diamond.h"
#include "platform/anim/animator.h"
#include "platform/core/log.h"
#include "platform/core/scene_manager.h"
#include "platform/core/time.h"
#include "platform/store/store.h"
#include "screens/BattleScreens.h"

namespace bs {

void Ozo_MenuManager::reflect(TypeBuilder<Ozo_MenuManager>& t) {
  t.field("txtCurrentLevel", &Ozo_MenuManager::txtCurrentLevel)
      .field("Panel_Pause", &Ozo_MenuManager::Panel_Pause)
      .field("Panel_Choose_Gem_Ads", &Ozo_MenuManager::Panel_Choose_Gem_Ads)
      .field("txtGemPrice", &Ozo_MenuManager::txtGemPrice)
      .field("txtGemHint", &Ozo_MenuManager::txtGemHint)
      .field("Panel_Gameover", &Ozo_MenuManager::Panel_Gameover)
      .field("Panel_Victory", &Ozo_MenuManager::Panel_Victory)
      .field("txtLevelPass", &Ozo_MenuManager::txtLevelPass)
      .field("txtDiamonBonus", &Ozo_MenuManager::txtDiamonBonus)
      .field("txtDiamond_Bonus_In_btnAds_Victory", &Ozo_MenuManager::txtDiamond_Bonus_In_btnAds_Victory)
      .field("Mobile_Joystick", &Ozo_MenuManager::Mobile_Joystick)
      .operation("btnPause", &Ozo_MenuManager::btnPause)
      .operation("btnResumeGame", &Ozo_MenuManager::btnResumeGame)
      .operation("btnResetGame", &Ozo_MenuManager::btnResetGame)
      .operation("btnGo_Menu", &Ozo_MenuManager::btnGo_Menu)
      .operation("btnNextLevel", &Ozo_MenuManager::btnNextLevel)
      .operation("btnChoose_Gem_Video", &Ozo_MenuManager::btnChoose_Gem_Video)
      .operation("btnChoose_Gem_Video_Exit", &Ozo_MenuManager::btnChoose_Gem_Video_Exit)
      .operation("btnUse_Gem", &Ozo_MenuManager::btnUse_Gem)
      .operation("btnVideoReward", &Ozo_MenuManager::btnVideoReward)
      .operation("Victory", &Ozo_MenuManager::Victory)
      .operation("Gameover", &Ozo_MenuManager::Gameover)
      .instance(&Ozo_MenuManager::instance);
}
BS_REFLECT(Ozo_MenuManager);

namespace {

void setText(const Ref<Text>& label, std::string text) {
  if (Text* t = label.get()) t->text = std::move(text);
}

void setActive(const Ref<Object>& object, bool active) {
  if (Object* o = object.get()) o->setActive(active);
}

void playState(const Ref<Object>& panel, std::string_view state) {
  if (Object* o = panel.get()) {
    if (Animator* animator = o->getComponent<Animator>()) animator->play(state);
  }
}

SoundManager* sounds() { return SoundManager::instance.get(); }

}  // namespace

void Ozo_MenuManager::awake() { instance = this; }

void Ozo_MenuManager::start() {
  setText(txtCurrentLevel, "Level : " + std::to_string(GLOBAL_VALUE::CurrentLevel() + 1));
  showGemOffer();
  Time::setTimeScale(1);
}

void Ozo_MenuManager::btnPause() {
  setActive(Panel_Pause, true);
  Time::setTimeScale(0);
}

void Ozo_MenuManager::btnResumeGame() {
  setActive(Panel_Pause, false);
  Time::setTimeScale(1);
}

void Ozo_MenuManager::btnResetGame() {
  interstitialNow();
  Time::setTimeScale(1);
  reloadActiveScene();
}

void Ozo_MenuManager::btnGo_Menu() {
  interstitialNow();
  Time::setTimeScale(1);
  SceneManager::loadScene("Menu");
}

void Ozo_MenuManager::btnNextLevel() {
  // A second press while the level is opening would start a second fade and load.
  if (Routines::isRunning(nextLevel_)) return;
  if (auto* battle = findBattle<CampaignBattle>(world())) {
    nextLevel_ = startRoutine(battle->openLevel());
  }
}

void Ozo_MenuManager::showGemOffer() {
  coin_offer::showPrice(txtGemPrice, txtGemHint, Gem_Amount, std::to_string(GLOBAL_VALUE::goldReward) + " more placement coins for this battle");
}

void Ozo_MenuManager::btnChoose_Gem_Video() {
  showGemOffer();
  setActive(Panel_Choose_Gem_Ads, true);
  playState(Panel_Choose_Gem_Ads, "In");
}

void Ozo_MenuManager::btnChoose_Gem_Video_Exit() { playState(Panel_Choose_Gem_Ads, "Out"); }

void Ozo_MenuManager::btnUse_Gem() {
  Log::debug("btnUse Gem");
  if (GLOBAL_VALUE::Diamond() < Gem_Amount) {
    if (SoundManager* s = sounds()) s->soundNotEnoughCoin();
    coin_offer::showShortOf(txtGemHint, Gem_Amount, GLOBAL_VALUE::Diamond());
    return;
  }
  // The coins go to the campaign controller's budget; without one the diamonds would buy nothing.
  if (!findBattleController<CampaignBattle>(world())) return;
  if (SoundManager* s = sounds()) s->soundClick();
  {
    // Everything the purchase stores goes in one transaction; the coins it buys join the battle's
    // budget, which is never stored.
    KeyValueStore::Group purchase(engine().system<KeyValueStore>());
    Ozo_Diamond::addToWallet(-Gem_Amount);
  }
  btnChoose_Gem_Video_Exit();
  startRoutine(delayedCoinGrant());
}

void Ozo_MenuManager::btnVideoReward() {
  const AdRequests& ads = AdRequests::of(engine());
  if (!ads.showRewardVideo) return;
  // The reward code must be stored before the video is asked for: the reward reads it later.
  GLOBAL_VALUE::setChooseReward(1);
  ads.showRewardVideo();
}

bool Ozo_MenuManager::claimResult() {
  if (resultShown_) return false;
  resultShown_ = true;
  return true;
}

void Ozo_MenuManager::Victory() {
  if (!claimResult()) return;
  // The bonus, the current level, its unlock and the level reached reach the file together: a
  // process killed halfway must not keep the bonus without the level, which would pay it again.
  KeyValueStore::Group victory(engine().system<KeyValueStore>());
  if (AdRequests::of(engine()).showNormalAd) startRoutine(delayedInterstitial(kVictoryAdDelay));
  setActive(Mobile_Joystick, false);

  Diamond_Bonus = GLOBAL_VALUE::CurrentLevel() + 2;
  setText(txtDiamonBonus, "+ " + std::to_string(Diamond_Bonus));
  Ozo_Diamond::addToWallet(Diamond_Bonus);
  // Integer division on purpose: a bonus of 3 offers 9.
  GLOBAL_VALUE::diamondReward_Victory = Diamond_Bonus / 2 + 8;
  setActive(Panel_Victory, true);
  setText(txtDiamond_Bonus_In_btnAds_Victory, "+ " + std::to_string(GLOBAL_VALUE::diamondReward_Victory));

  // The caption names the level just won; the store then moves on to the next one. Each read
  // goes to the store, so the unlock and the reached level see the new current level.
  setText(txtLevelPass, "LEVEL " + std::to_string(GLOBAL_VALUE::CurrentLevel() + 1) + " PASSED");
  GLOBAL_VALUE::setCurrentLevel(GLOBAL_VALUE::CurrentLevel() + 1);
  GLOBAL_VALUE::UnlockLevel(GLOBAL_VALUE::CurrentLevel());
  if (GLOBAL_VALUE::LevelReached() < GLOBAL_VALUE::CurrentLevel()) {
    GLOBAL_VALUE::setLevelReached(GLOBAL_VALUE::CurrentLevel());
  }
  if (SoundManager* s = sounds()) s->soundVictory();
}

void Ozo_MenuManager::Gameover() {
  if (!claimResult()) return;
  if (AdRequests::of(engine()).showNormalAd) startRoutine(delayedInterstitial(kGameoverAdDelay));
  setActive(Mobile_Joystick, false);
  setActive(Panel_Gameover, true);
  if (SoundManager* s = sounds()) s->soundLose();
}

void Ozo_MenuManager::interstitialNow() {
  if (const auto& show = AdRequests::of(engine()).showNormalAd) show();
}

Routine Ozo_MenuManager::delayedInterstitial(float seconds) {
  co_await wait(seconds);
  interstitialNow();
}

Routine Ozo_MenuManager::delayedCoinGrant() {
  co_await wait(kCoinGrantDelay);
  if (SoundManager* s = sounds()) s->soundHitBlue();
  if (auto* battle = findBattle<CampaignBattle>(world())) {
    battle->Ozo_MoreCoin(GLOBAL_VALUE::goldReward);
  }
}

}  // namespace bs

/*
 * Runs the battle scene's unlock prompts, the pause panel and its volume sliders. Each prompt
 * enters through FlyUp, which shows the background first, and leaves through FlyUp_return;
 * Disable_All_Panel then hides the prompts and rearms unit placement. Pausing and resuming share
 * the handle freeze_ and the global time scale, so their steps must keep their order. Widgets, the
 * sound manager and the ad hooks are tested before use, so a missing one skips only its own step.
 */
#include "screens/Panel_Fly_Controler.h"

#include "audio/SoundManager.h"
#include "audio/VolumeChangeFlags.h"
#include "data/AdRequests.h"
#include "data/GLOBAL_VALUE.h"
#include "data/Ozo_Diamond.h"
#include "platform/core/log.h"
#include "platform/core/time.h"
#include "platform/store/store.h"
#include "screens/BattleScreens.h"

namespace bs {

void Panel_Fly_Controler::reflect(TypeBuilder<Panel_Fly_Controler>& t) {
  t.field("Panel_Background", &Panel_Fly_Controler::Panel_Background)
      .field("Panel_CharAds", &Panel_Fly_Controler::Panel_CharAds)
      .field("Panel_CharDiamond", &Panel_Fly_Controler::Panel_CharDiamond)
      .field("txtPanel_CharDiamond", &Panel_Fly_Controler::txtPanel_CharDiamond)
      .field("Panel_CharLevel", &Panel_Fly_Controler::Panel_CharLevel)
      .field("txtPanel_CharLevel", &Panel_Fly_Controler::txtPanel_CharLevel)
      .field("sliderVolume_Music", &Panel_Fly_Controler::sliderVolume_Music)
      .field("sliderVolume_Voice", &Panel_Fly_Controler::sliderVolume_Voice)
      .field("Panel_Pause", &Panel_Fly_Controler::Panel_Pause)
      .operation("Show_Panel_CharLevel", &Panel_Fly_Controler::Show_Panel_CharLevel)
      .operation("Show_Panel_CharAds", &Panel_Fly_Controler::Show_Panel_CharAds)
      .operation("Show_Panel_CharDiamond", &Panel_Fly_Controler::Show_Panel_CharDiamond)
      .operation("btnExit", &Panel_Fly_Controler::btnExit)
      .operation("btnCharDiamond_unlock", &Panel_Fly_Controler::btnCharDiamond_unlock)
      .operation("btnCharAds_unlock", &Panel_Fly_Controler::btnCharAds_unlock)
      .operation("Disable_All_Panel", &Panel_Fly_Controler::Disable_All_Panel)
      .operation("btnPause_Game", &Panel_Fly_Controler::btnPause_Game)
      .operation("btnResume", &Panel_Fly_Controler::btnResume)
      .operation("btnResetGame", &Panel_Fly_Controler::btnResetGame)
      .operation("sliderVolumeMusic", &Panel_Fly_Controler::sliderVolumeMusic)
      .operation("sliderVolumeVoice", &Panel_Fly_Controler::sliderVolumeVoice)
      .instance(&Panel_Fly_Controler::instance);
}
BS_REFLECT(Panel_Fly_Controler);

namespace {

void setActive(const Ref<Object>& object, bool active) {
  if (Object* o = object.get()) o->setActive(active);
}

void setText(const Ref<Text>& label, std::string text) {
  if (Text* t = label.get()) t->text = std::move(text);
}

SoundManager* sounds() { return SoundManager::instance.get(); }

void squish() {
  if (SoundManager* s = sounds()) s->soundSquish();
}

}  // namespace

void Panel_Fly_Controler::awake() { instance = this; }

// Until this has run, myAni is empty and play does nothing.
void Panel_Fly_Controler::start() { myAni = getComponent<Animator>(); }

void Panel_Fly_Controler::play(std::string_view state) {
  if (Animator* a = myAni.get()) a->play(state);
}

void Panel_Fly_Controler::FlyUp() {
  setActive(Panel_Background, true);
  play("Up");
  squish();
}

void Panel_Fly_Controler::FlyUp_return() {
  play("Up_return");
  squish();
}

void Panel_Fly_Controler::Show_Panel_CharLevel(int _level) {
  FlyUp();
  setActive(Panel_CharLevel, true);
  setText(txtPanel_CharLevel, "Level " + std::to_string(_level));
}

void Panel_Fly_Controler::Show_Panel_CharAds() {
  FlyUp();
  setActive(Panel_CharAds, true);
}

void Panel_Fly_Controler::Show_Panel_CharDiamond(int _diamond) {
  FlyUp();
  setActive(Panel_CharDiamond, true);
  setText(txtPanel_CharDiamond, std::to_string(_diamond));
}

void Panel_Fly_Controler::btnExit() { FlyUp_return(); }

// Reads the price again from the roster for the selected unit rather than from the label. Each
// refusal returns before FlyUp_return, so the prompt stays open.
void Panel_Fly_Controler::btnCharDiamond_unlock() {
  RosterUnlocks* roster = sceneRoster(world());
  // Without a roster there is no price either, so the check below also guards the later use of
  // roster.
  const std::optional<int> price = roster ? roster->shopCostOf(GLOBAL_VALUE::Select_Unit) : std::nullopt;
  // A price of 0 or less is no diamond price: selling the unit for nothing would be a fault.
  if (!price || *price <= 0) {
    Log::warning("Roster entry " + std::to_string(GLOBAL_VALUE::Select_Unit) + " has no diamond price");
    return;
  }
  // Exactly the price is enough: at a price of 50, a wallet of 50 buys and one of 49 gets the
  // refusal sound.
  if (GLOBAL_VALUE::Diamond() < *price) {
    if (SoundManager* s = sounds()) s->soundNotEnoughCoin();
    return;
  }
  if (SoundManager* s = sounds()) s->soundHitBlue();
  {
    // The price and the unlock reach the store together or not at all.
    KeyValueStore::Group group(engine().system<KeyValueStore>());
    Ozo_Diamond::addToWallet(-*price);
    roster->Unlock_Selected_ButtonCharacter();
  }
  FlyUp_return();
}

// Does not unlock the unit itself. The reward choice is set before the video is requested, so it
// is in place even if the video's handler runs at once. The prompt leaves even when no video hook
// is set.
void Panel_Fly_Controler::btnCharAds_unlock() {
  GLOBAL_VALUE::setChooseReward(5);
  if (const auto& show = AdRequests::of(engine()).showRewardVideo) show();
  FlyUp_return();
}

void Panel_Fly_Controler::Disable_All_Panel() {
  setActive(Panel_CharAds, false);
  setActive(Panel_CharDiamond, false);
  setActive(Panel_CharLevel, false);
  setActive(Panel_Background, false);
  // Either battle controller: the sandbox controller is a CharacterPlacement too.
  if (auto* controller = dynamic_cast<RosterUnlocks*>(findBattleController<CampaignBattle>(world()))) controller->rearmPlacementClick();
}

void Panel_Fly_Controler::btnPause_Game() {
  setActive(Panel_Background, true);
  play("Down");
  squish();
  setActive(Panel_Pause, true);
  // A second pause replaces the pending freeze, so at most one is waiting and the single handle is
  // enough for btnResume to cancel it.
  Routines::stop(freeze_);
  freeze_ = startRoutine(freezeAfter(kFreezeDelay));
  // Without notifying: showing the stored level is no change of it (and plays no sample sound).
  if (Slider* s = sliderVolume_Music.get()) s->setValueWithoutNotify(GLOBAL_VALUE::Volume_Music());
  if (Slider* s = sliderVolume_Voice.get()) s->setValueWithoutNotify(GLOBAL_VALUE::Volume_Voice());
}

// The wait must come before the scale goes to 0, because it counts game seconds and those stop
// passing at that scale.
Routine Panel_Fly_Controler::freezeAfter(float seconds) {
  co_await wait(seconds);
  Time::setTimeScale(0);
}

void Panel_Fly_Controler::btnResume() {
  // Stopping the freeze comes first. With a resume 0.3 seconds after the pause, the freeze would
  // otherwise still fire at 0.6 and halt the game with the panel gone.
  Routines::stop(freeze_);
  // The clock has to run again before hidePauseAfter starts, since its 0.4 seconds are game
  // seconds and would not pass at a scale of 0.
  Time::setTimeScale(1);
  play("Down_return");
  squish();
  startRoutine(hidePauseAfter(kHideDelay));
}

Routine Panel_Fly_Controler::hidePauseAfter(float seconds) {
  co_await wait(seconds);
  setActive(Panel_Background, false);
  setActive(Panel_Pause, false);
}

void Panel_Fly_Controler::btnResetGame() {
  if (const auto& show = AdRequests::of(engine()).showNormalAd) show();
  // The scale is set back before the reload, as a restart from the pause panel can come with the
  // clock at 0.
  Time::setTimeScale(1);
  reloadActiveScene();
}

void Panel_Fly_Controler::sliderVolumeMusic() {
  if (Slider* s = sliderVolume_Music.get()) GLOBAL_VALUE::setVolume_Music(s->value());
  // The hook may be unset, and it may return null; both are tested before the change is announced.
  if (sceneVolumeFlags) {
    if (VolumeChangeFlags* flags = sceneVolumeFlags()) flags->isVolumeMusic_Change = true;
  }
}

// Works like sliderVolumeMusic, then plays a sample sound once the new level has been stored.
void Panel_Fly_Controler::sliderVolumeVoice() {
  if (Slider* s = sliderVolume_Voice.get()) GLOBAL_VALUE::setVolume_Voice(s->value());
  if (sceneVolumeFlags) {
    if (VolumeChangeFlags* flags = sceneVolumeFlags()) flags->isVolumeVoice_Change = true;
  }
  if (SoundManager* s = sounds()) s->soundHitBlue();
}

}  // namespace bs

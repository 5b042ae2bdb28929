/*
 * Carries advertisement requests from the game to the ads service and turns finished rewarded
 * videos into coins, diamonds or a unit unlock. Waking publishes the request callbacks, and
 * starting registers the instance, picks the placement ids and initializes the service. Banners
 * are retried by a routine until ready, while interstitials and videos get a single try per
 * request. A video's result returns through OnAdFinished, which starts rewardRoutine, and that
 * reads the stored choice and hands it to grantReward.
 */
#include "ads/AdsManager.h"

#include "audio/SoundManager.h"
#include "data/AdRequests.h"
#include "data/Constants.h"
#include "data/GLOBAL_VALUE.h"
#include "data/Ozo_Diamond.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/time.h"
#include "platform/core/world.h"
#include "screens/BattleScreens.h"
#include "sandbox/CharacterPlacement_SB.h"
#include "sandbox/Ozo_MenuManager_SB.h"

namespace bs {

void AdsManager::reflect(TypeBuilder<AdsManager>& t) {
  t.field("gameId_Android", &AdsManager::gameId_Android)
      .field("gameId_Ios", &AdsManager::gameId_Ios)
      .operation("ShowBanner", &AdsManager::ShowBanner)
      .operation("HideBanner", &AdsManager::HideBanner)
      .operation("ShowNormalAd", &AdsManager::ShowNormalAd)
      .operation("ShowRewardVideo", &AdsManager::ShowRewardVideo)
      .instance(&AdsManager::instance);
}
BS_REFLECT(AdsManager);

namespace {

void logInitialized(const AdsService* ads) {
  Log::debug(std::string("Ads initialized: ") + (ads && ads->isInitialized() ? "true" : "false"));
}

// The layers below ask for advertisements through the engine's requests, so they need not know
// this controller. They are filled when the controller wakes: the menu asks for its banner at its
// own first frame, which may come before the controller's.
AdRequests requestsOf(AdsManager& ads) {
  // The callbacks stay with the engine, so they hold a Ref and test it at each call instead of
  // keeping a bare pointer to the component.
  const Ref<AdsManager> self = &ads;
  auto call = [self](void (AdsManager::*op)()) {
    return [self, op] {
      if (AdsManager* a = self.get()) (a->*op)();
    };
  };
  return {.showBanner = call(&AdsManager::ShowBanner),
          .hideBanner = call(&AdsManager::HideBanner),
          .showNormalAd = call(&AdsManager::ShowNormalAd),
          .showRewardVideo = call(&AdsManager::ShowRewardVideo)};
}

}  // namespace

AdsService* AdsManager::service() const { return engine().subsystem<AdsService>(); }

void AdsManager::awake() {
  if (instance && instance.get() != this) {
    // A reloaded menu brings a second copy; the registered one already does everything.
    duplicate_ = true;
    world().destroy(&object());
  } else {
    AdRequests::of(engine()) = requestsOf(*this);
  }
  logInitialized(service());
}

void AdsManager::start() {
  // The instance is set here and not in awake, so a later copy finds the registered one when it
  // wakes; the flag then keeps that copy from taking over.
  if (duplicate_) return;
  instance = this;
  // A battle started on its own brings its controller inside the battle's objects; it lives on
  // alone, or the whole battle would be kept across loads with it.
  transform().setParent(nullptr);
  world().keepAcrossLoads(&object());
  AdsService* ads = service();
  if (!ads) {
    Log::warning("This build has no ads service: no advertisements are shown");
    return;
  }
  ads->addListener(*this);
  // The show methods ask for these active ids, which stay empty when there is no service.
  gameId = gameId_Android;
  placementId_Banner = placementId_Banner_android;
  placementId_Inter = placementId_Inter_android;
  placementId_Reward = placementId_Reward_android;
  ads->initialize(gameId, false);
  ads->addListener(*this);
  logInitialized(ads);
}

void AdsManager::onDestroy() {
  if (AdsService* ads = service()) ads->removeListener(*this);
  if (instance.get() == this) instance = nullptr;
  // A departing duplicate must leave the requests alone, as they belong to the registered
  // controller.
  if (!duplicate_) AdRequests::of(engine()) = {};
}

void AdsManager::ShowBanner() {
  // The routine waits before it reads isBannerShow, so setting the flag after starting it is early
  // enough.
  startRoutine(bannerRoutine(kBannerFirstTry));
  isBannerShow = true;
}

// Tries after 0.1 s and then every second: a banner that becomes ready at 1.5 s is shown at 2.1 s.
// HideBanner ends the loop by clearing the flag, which is read after each wait and before anything
// is shown.
Routine AdsManager::bannerRoutine(float delay) {
  for (float wait_ = delay;; wait_ = kBannerRetry) {
    co_await wait(wait_);
    if (!isBannerShow) co_return;
    AdsService* ads = service();
    if (ads && ads->isReady(placementId_Banner)) {
      ads->setBannerPosition(BannerPosition::bottomCenter);
      ads->showBanner(placementId_Banner);
      co_return;
    }
  }
}

void AdsManager::HideBanner() {
  isBannerShow = false;
  if (AdsService* ads = service()) ads->hideBanner();
}

void AdsManager::ShowNormalAd() {
  const float now = float(Time::time());
  // Exactly the full interval is enough: if it were 60 s, an attempt at 100 would block those
  // before 160.
  if (now - Constants::TimeLast_Ads < Constants::TimeToShowAds) return;
  // The attempt counts even when nothing is shown.
  Constants::TimeLast_Ads = now;
  AdsService* ads = service();
  if (ads && ads->isReady(placementId_Inter)) {
    ads->show(placementId_Inter);
  } else {
    Log::error("Normal Ads not ready");
  }
}

Routine AdsManager::DelayShowNormalAd(float _timer) {
  co_await wait(_timer);
  // The routine runs on the caller: the controller is looked up again after the wait.
  if (AdsManager* ads = AdsManager::instance.get()) ads->ShowNormalAd();
}

void AdsManager::ShowRewardVideo() {
  AdsService* ads = service();
  if (!ads || !ads->isReady(placementId_Reward)) {
    Log::error("Reward ad is not ready");
    return;
  }
  // Set before show, so that a finish reported from inside that call would still find its request.
  rewardAwaited_ = true;
  ads->show(placementId_Reward);
}

void AdsManager::OnAdReady(const std::string&) { Log::debug("ADS IS READY!"); }
void AdsManager::OnAdStarted(const std::string&) {}
void AdsManager::OnAdError(const std::string&) {}

// Any result for the reward placement uses up the pending request, so a video that fails or is
// broken off cannot leave it open for a later callback. Of two finished callbacks after one
// request, the first grants the reward and the second only logs a warning. A finished interstitial
// needs no action.
void AdsManager::OnAdFinished(const std::string& placementId, AdShowResult result) {
  const bool rewarded = placementId == placementId_Reward;
  const bool awaited = rewarded && rewardAwaited_;
  if (rewarded) rewardAwaited_ = false;
  if (result == AdShowResult::finished && rewarded) {
    if (awaited) {
      startRoutine(rewardRoutine());
    } else {
      Log::warning("A rewarded video finished that this game did not ask for: no reward");
    }
  } else if (result == AdShowResult::failed) {
    Log::warning("The ad did not finish due to an error");
  }
}

Routine AdsManager::rewardRoutine() {
  co_await wait(kRewardDelay);
  // Read after the delay, so the choice stored at this moment decides, not the one at the video's
  // end.
  ChooseReward = GLOBAL_VALUE::ChooseReward();
  if (SoundManager* s = SoundManager::instance.get()) s->soundHitBlue();
  grantReward(ChooseReward);
}

// Codes 2 and 3 pay into the wallet and need no open battle. Codes 1, 4 and 5 need their battle
// object in the scene; without it the reward is logged and dropped, not kept for later.
void AdsManager::grantReward(int code) {
  switch (code) {
    case 1:
      if (auto* battle = findBattle<CampaignBattle>(world())) {
        battle->Ozo_MoreCoin(GLOBAL_VALUE::goldReward);
      } else {
        Log::warning("The coin reward of a video needs a campaign battle; none is open");
      }
      return;
    case 2:
      Ozo_Diamond::addToWallet(GLOBAL_VALUE::diamondReward);
      return;
    case 3:
      Ozo_Diamond::addToWallet(GLOBAL_VALUE::diamondReward_Victory);
      return;
    case 4:
      if (auto* sandbox = CharacterPlacement_SB::instance.get()) {
        sandbox->Ozo_MoreCoin(GLOBAL_VALUE::goldReward_SB);
        if (auto* offer = Ozo_MenuManager_SB::instance.get()) offer->btnChoose_Gem_Video_Exit();
      } else {
        Log::warning("The sandbox coin reward of a video needs a sandbox battle; none is open");
      }
      return;
    case 5:
      if (RosterUnlocks* roster = sceneRoster(world())) {
        roster->Unlock_Selected_ButtonCharacter();
      } else {
        Log::warning("The unit unlock of a video needs a battle roster; none is open");
      }
      return;
    default:
      Log::warning("Stored reward code " + std::to_string(code) + " names no reward: nothing granted");
  }
}

}  // namespace bs

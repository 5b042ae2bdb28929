#pragma once
// The game's one link to the ads service: the menu's banner, interstitials at most once per
// Constants::TimeToShowAds seconds of game clock, and rewarded videos whose reward is chosen by
// the requesting button beforehand (stored under "ChooseReward", so the choice survives the time
// spent in the video).
//
// It comes with the menu scene, registers at its first frame and lives for the rest of the run;
// the copies a reloaded menu brings remove themselves when they wake.
#include <string>

#include "platform/ads/ads.h"
#include "platform/core/reflection.h"
#include "platform/core/routine.h"

namespace bs {

class AdsManager : public Component, public AdsListener {
 public:
  static inline Ref<AdsManager> instance;

  std::string gameId_Android;
  std::string gameId_Ios;

  // Game seconds from a finished video to its reward.
  static constexpr float kRewardDelay = 0.9f;
  // Game seconds before the first banner try, and between tries while it is not ready.
  static constexpr float kBannerFirstTry = 0.1f;
  static constexpr float kBannerRetry = 1.0f;

  void awake() override;
  void start() override;
  void onDestroy() override;

  void ShowBanner();
  void HideBanner();
  void ShowNormalAd();
  // The caller runs it on its own component, so leaving the caller's scene cancels the attempt.
  Routine DelayShowNormalAd(float _timer);
  void ShowRewardVideo();

  void OnAdReady(const std::string& placementId) override;
  void OnAdStarted(const std::string& placementId) override;
  void OnAdError(const std::string& message) override;
  void OnAdFinished(const std::string& placementId, AdShowResult result) override;

  // The reward code read when the last reward was granted (0 before the first).
  int chosenReward() const { return ChooseReward; }
  const std::string& rewardPlacement() const { return placementId_Reward; }
  const std::string& interstitialPlacement() const { return placementId_Inter; }
  const std::string& bannerPlacement() const { return placementId_Banner; }

  static void reflect(TypeBuilder<AdsManager>& t);

 private:
  Routine bannerRoutine(float delay);
  Routine rewardRoutine();
  void grantReward(int code);
  AdsService* service() const;

  std::string gameId = "6066655";
  std::string placementId_Banner_android = "Banner_Android";
  std::string placementId_Banner_ios = "Banner_iOS";
  std::string placementId_Inter_android = "Interstitial_Android";
  std::string placementId_Inter_ios = "Interstitial_iOS";
  std::string placementId_Reward_android = "Rewarded_Android";
  std::string placementId_Reward_ios = "Rewarded_iOS";
  std::string placementId_Banner, placementId_Inter, placementId_Reward;
  bool isBannerShow = false;
  int ChooseReward = 0;
  // A later copy from a reloaded menu: it never registers and is on its way out.
  bool duplicate_ = false;
  // A rewarded show was asked for and has not finished: a finished callback without one grants nothing.
  bool rewardAwaited_ = false;
};

}  // namespace bs

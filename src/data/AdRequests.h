#pragma once
// The advertisements the game asks for. The ads controller (ads/, the top of the game's layers)
// fills these in when it wakes and empties them when it goes; the layers below ask through them,
// so none of them includes the controller. An empty request means the run has no ads controller:
// the asker skips the ad, and a control that would only ask for one is not shown.
#include <functional>

namespace bs {

class Engine;

struct AdRequests {
  std::function<void()> showBanner;
  std::function<void()> hideBanner;
  // An interstitial; the controller keeps them apart in time.
  std::function<void()> showNormalAd;
  // A rewarded video; its reward is the code stored under "ChooseReward" before asking.
  std::function<void()> showRewardVideo;

  // The requests of `engine`: one of its parts, so a reset leaves none behind.
  static AdRequests& of(Engine& engine);
};

}  // namespace bs

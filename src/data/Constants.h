#pragma once
// Throttle of interstitial advertisements and the rating page of the iOS build.
#include <string>

namespace bs {

class Constants {
 public:
  // Minimum game-clock seconds between two interstitial attempts.
  static inline float TimeToShowAds = 50;
  // Game-clock time of the last interstitial attempt.
  static inline float TimeLast_Ads = 0;

  Constants();
  std::string IOS_urlRate;
};

}  // namespace bs

#pragma once
// The ads service as the game sees it: banners, interstitials and rewarded videos behind placement
// ids. The service is an outside party; this build ships only the local stand-in (local_ads.h),
// which contacts nothing.
//
// Every call and every callback happens on the main thread. A show ends with exactly one
// onAdFinished for its placement.
#include <string>

namespace bs {

enum class AdShowResult { failed, skipped, finished };
enum class BannerPosition { bottomCenter, topCenter };

class AdsListener {
 public:
  virtual ~AdsListener() = default;
  virtual void OnAdReady(const std::string& placementId) = 0;
  virtual void OnAdStarted(const std::string& placementId) = 0;
  virtual void OnAdError(const std::string& message) = 0;
  virtual void OnAdFinished(const std::string& placementId, AdShowResult result) = 0;
};

class AdsService {
 public:
  virtual ~AdsService() = default;
  virtual void initialize(const std::string& gameId, bool testMode) = 0;
  virtual bool isSupported() const = 0;
  virtual bool isInitialized() const = 0;
  // Adding a listener that is already registered changes nothing: each event reaches it once.
  // A listener removes itself before it goes away.
  virtual void addListener(AdsListener& listener) = 0;
  virtual void removeListener(AdsListener& listener) = 0;
  virtual bool isReady(const std::string& placementId) const = 0;
  virtual void show(const std::string& placementId) = 0;
  virtual void setBannerPosition(BannerPosition position) = 0;
  virtual void showBanner(const std::string& placementId) = 0;
  // Hides the banner without destroying it.
  virtual void hideBanner() = 0;
};

}  // namespace bs

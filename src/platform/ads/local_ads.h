#pragma once
// The local stand-in for the ads service. No network, no outside party: it decides readiness and
// outcomes itself, and shows what a player would see as screen UI kept across scene loads — a
// banner strip at the bottom centre, and an interstitial or a rewarded "video" as a full-screen
// panel with a countdown and a skip or close control.
//
// By default every placement is ready and a show waits for the player: "Skip" ends it skipped at
// any time, "Close" appears when the countdown is over and ends it finished. A script (the
// {"ads": {…}} line) or a test can instead make placements not ready and make every show end by
// itself after a delay, finished, skipped or failed, or never call back at all.
//
// Countdowns and delays run on unscaled time: an advertisement plays on whatever the game's time
// scale is. Callbacks are made from the frame's after-update phase, on the main thread.
//
// A placement whose id contains "Reward" is a rewarded video; any other is an interstitial.
// The engine's one instance joins the loop at program start; game code finds it as the engine's
// AdsService (Engine::subsystem<AdsService>()).
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/ads/ads.h"
#include "platform/core/engine.h"
#include "platform/core/handle.h"
#include "platform/core/object.h"

namespace bs {

class Button;
class Text;

class LocalAds : public AdsService, public Subsystem {
 public:
  // How a show ends when nobody clicks: `player` waits for a click, `never` leaves the show open
  // without a callback (a service that hangs).
  enum class Outcome { player, finished, skipped, failed, never };

  struct Behaviour {
    bool readyByDefault = true;
    std::map<std::string, bool> ready;  // placements that differ from the default
    Outcome outcome = Outcome::player;
    float after = 0;  // unscaled seconds from the start of a show to its scripted end
  };

  // Countdown of a full-screen show before its close control appears, in seconds.
  static constexpr float kVideoSeconds = 5;
  static constexpr float kInterstitialSeconds = 3;

  // Its screens are objects of `world` (its engine's).
  explicit LocalAds(World& world) : world_(world) {}

  void setBehaviour(Behaviour behaviour);
  const Behaviour& behaviour() const { return behaviour_; }
  // Back to a fresh, uninitialised service with the default behaviour (tests).
  void reset();

  void initialize(const std::string& gameId, bool testMode) override;
  bool isSupported() const override { return true; }
  bool isInitialized() const override { return initialized_; }
  const std::string& gameId() const { return gameId_; }
  void addListener(AdsListener& listener) override;
  void removeListener(AdsListener& listener) override;
  bool isReady(const std::string& placementId) const override;
  void show(const std::string& placementId) override;
  void setBannerPosition(BannerPosition position) override { bannerPosition_ = position; }
  void showBanner(const std::string& placementId) override;
  void hideBanner() override;

  // What is on screen, for tests and the window alike.
  bool isShowing() const { return showing_.has_value(); }
  const std::string& showingPlacement() const;
  bool isBannerVisible() const { return bannerVisible_; }
  int listenerCount() const { return int(listeners_.size()); }
  // The player's controls on the full-screen panel (clicks reach them through the event system).
  void skip();
  void close();

  void afterUpdate() override;
  void onSceneLoaded() override;

 private:
  struct Show {
    std::string placement;
    bool rewarded = false;
    float elapsed = 0;
  };
  void finish(AdShowResult result);
  void announceReady();
  Object* screen();
  void build(Object& root);
  void refreshPanel();
  void refreshBanner();

  Behaviour behaviour_;
  bool initialized_ = false;
  std::string gameId_;
  bool testMode_ = false;
  std::vector<AdsListener*> listeners_;
  std::optional<Show> showing_;
  // Placements seen so far (asked about or scripted), and whether their readiness was reported.
  mutable std::map<std::string, bool> announced_;
  bool bannerVisible_ = false;
  BannerPosition bannerPosition_ = BannerPosition::bottomCenter;
  World& world_;
  Ref<Object> screen_;
};

}  // namespace bs

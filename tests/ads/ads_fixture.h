#pragma once
// A fresh stand-in ads service, a fresh in-memory store and the game's ads controller on its own
// object, as the menu scene brings it; log lines of the game collected for the checks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ads/AdsManager.h"
#include "data/Constants.h"
#include "platform/ads/local_ads.h"
#include "platform/core/log.h"
#include "platform/store/store.h"
#include "support/engine_fixture.h"

namespace bs::testing {

class AdsTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    engine().system<KeyValueStore>().close();
    Constants::TimeLast_Ads = 0;
    ads = engine().subsystem<LocalAds>();
    ASSERT_NE(ads, nullptr);
    ads->reset();
    listener_ = Log::addListener([this](LogLevel level, std::string_view m) {
      if (level >= LogLevel::warning) problems.push_back(std::string(m));
    });
    Log::setQuiet(true);
  }
  void TearDown() override {
    Log::removeListener(listener_);
    Log::setQuiet(false);
    EngineTest::TearDown();
    ads->reset();
  }
  // The controller as the menu brings it, after its first frame.
  AdsManager& startController() {
    auto& manager = createObject("AdsManager")->addComponent<AdsManager>();
    manager.gameId_Android = "6066655";
    step();
    return manager;
  }
  // Every show ends by itself with `outcome` after `after` unscaled seconds.
  void everyShowEnds(LocalAds::Outcome outcome, float after = 0) {
    LocalAds::Behaviour b = ads->behaviour();
    b.outcome = outcome;
    b.after = after;
    ads->setBehaviour(b);
  }
  bool logged(const std::string& text) const {
    for (const auto& p : problems)
      if (p.find(text) != std::string::npos) return true;
    return false;
  }

  LocalAds* ads = nullptr;
  std::vector<std::string> problems;  // warnings and errors

 private:
  int listener_ = 0;
};

}  // namespace bs::testing

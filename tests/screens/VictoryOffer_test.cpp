// The shipped battle screens' video buttons ask for the reward their offer promises: the victory
// panel's for diamonds (code 3, through the wallet shown on the panel), the coin offer's for coins
// (code 1).
#include <gtest/gtest.h>

#include <vector>

#include "data/AdRequests.h"
#include "data/Ozo_Diamond.h"
#include "screens/Ozo_MenuManager.h"
#include "screens/menu_fixture.h"

namespace bs {
namespace {

class VideoButtons : public testing::MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    Engine::running().loadSceneNow("m01_Grass");
    step();
    // In place of the ads controller the battle brought, once it has filled the requests: each
    // video asked for is noted with the reward code stored for it.
    AdRequests& ads = AdRequests::of(engine());
    ads = {};
    ads.showRewardVideo = [this] { videoRewards.push_back(GLOBAL_VALUE::ChooseReward()); };
  }
  std::vector<int> videoRewards;
};

TEST_F(VideoButtons, TheVictoryVideoAsksForTheDiamondOffer) {
  ASSERT_TRUE(Ozo_MenuManager::instance);
  Ozo_MenuManager::instance->Victory();
  step();
  ASSERT_TRUE(Ozo_Diamond::instance) << "the reward for code 3 goes to the wallet on the panel";
  EXPECT_EQ(component<Text>("Victory Panel/Box/Wallet/txtDiamond").text, ": " + std::to_string(GLOBAL_VALUE::Diamond()));

  component<Button>("Victory Panel/Box/Video").press();
  EXPECT_EQ(videoRewards, std::vector<int>{3});
  EXPECT_FALSE(at("Victory Panel/Box/imgChoe_MoreDiamond")->activeSelf()) << "the offer is taken";
}

TEST_F(VideoButtons, TheCoinOfferVideoAsksForCoins) {
  Ozo_MenuManager::instance->btnChoose_Gem_Video();
  step();
  component<Button>("Coin Offer Panel/Box/Video").press();
  EXPECT_EQ(videoRewards, std::vector<int>{1});
}

}  // namespace
}  // namespace bs

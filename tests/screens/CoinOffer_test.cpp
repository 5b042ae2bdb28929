// The coin offer of the shipped battle scenes, campaign and sandbox: the pay-with-diamonds control
// names its price and what it buys, and a short wallet is told why nothing was bought.
#include <gtest/gtest.h>

#include <string>

#include "data/GLOBAL_VALUE.h"
#include "platform/core/scene_manager.h"
#include "platform/store/store.h"
#include "platform/ui/button.h"
#include "platform/ui/text.h"
#include "sandbox/Ozo_MenuManager_SB.h"
#include "screens/Ozo_MenuManager.h"
#include "support/engine_fixture.h"

namespace bs {
namespace {

struct OfferCase {
  const char* scene;
  int (*price)();  // the scene's manager's diamond price
  void (*open)();  // the manager opens its offer
  int coins;       // what one purchase grants
};
const OfferCase kOffers[] = {
    {"m01_Grass", [] { return Ozo_MenuManager::instance->gemAmount(); }, [] { Ozo_MenuManager::instance->btnChoose_Gem_Video(); },
     GLOBAL_VALUE::goldReward},
    {"Sandbox", [] { return Ozo_MenuManager_SB::instance->gemAmount(); }, [] { Ozo_MenuManager_SB::instance->btnChoose_Gem_Video(); },
     GLOBAL_VALUE::goldReward_SB},
};

class ShippedCoinOffer : public testing::EngineTest, public ::testing::WithParamInterface<OfferCase> {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    engine().system<KeyValueStore>().close();  // a fresh in-memory store
    SceneManager::loadNow(GetParam().scene);
    step();
  }
  Transform& box() const { return *world().find("Canvas")->transform().find("Coin Offer Panel/Box"); }
  std::string shown(const char* path) const { return box().find(path)->object().getComponent<Text>()->text; }
};

TEST_P(ShippedCoinOffer, NamesItsPriceAndWhatItBuysAndSaysWhyAShortWalletBuysNothing) {
  const OfferCase& c = GetParam();
  const std::string price = std::to_string(c.price());
  c.open();
  step();
  EXPECT_EQ(shown("Gems/Label"), "Use " + price + " diamonds");
  EXPECT_NE(shown("Hint").find(price + " diamonds buy " + std::to_string(c.coins) + " more"), std::string::npos) << shown("Hint");

  constexpr int kShort = 3;
  engine().system<KeyValueStore>().setInt("diamond", kShort);
  box().find("Gems")->object().getComponent<Button>()->press();
  step();
  EXPECT_EQ(shown("Hint"), "Not enough diamonds: this costs " + price + ", you have " + std::to_string(kShort) + ".");
  EXPECT_EQ(engine().system<KeyValueStore>().getInt("diamond", -1), kShort);
  c.open();
  EXPECT_EQ(shown("Gems/Label"), "Use " + price + " diamonds") << "opened again, the offer shows its price";
  EXPECT_EQ(shown("Hint").find("Not enough"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Scenes, ShippedCoinOffer, ::testing::ValuesIn(kOffers), [](const auto& info) { return std::string(info.param.scene); });

}  // namespace
}  // namespace bs

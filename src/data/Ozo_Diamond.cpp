/*
 * Keeps a text label in step with the diamond count stored through GLOBAL_VALUE. An addition
 * starts from a fresh read of the store, writes the sum back and, when a display exists, redraws
 * its label. The two reward buttons add no diamonds themselves: they record a numeric choice and
 * request a video.
 */
#include "data/Ozo_Diamond.h"

#include "data/AdRequests.h"
#include "data/GLOBAL_VALUE.h"
#include "platform/core/world.h"

namespace bs {

void Ozo_Diamond::reflect(TypeBuilder<Ozo_Diamond>& t) {
  t.field("txtDiamond", &Ozo_Diamond::txtDiamond)
      .operation("Add_Diamond", &Ozo_Diamond::Add_Diamond)
      .operation("btn_AddDiamon_Reward", &Ozo_Diamond::btn_AddDiamon_Reward)
      .operation("btn_AddDiamon_Reward_Victory", &Ozo_Diamond::btn_AddDiamon_Reward_Victory)
      .instance(&Ozo_Diamond::instance);
}
BS_REFLECT(Ozo_Diamond);

void Ozo_Diamond::awake() { instance = this; }

void Ozo_Diamond::start() {
  diamond = GLOBAL_VALUE::Diamond();
  show();
}

void Ozo_Diamond::onEnable() {
  // Re-read: the count may have changed while the display was hidden.
  if (hasStarted()) diamond = GLOBAL_VALUE::Diamond();
  show();
}

void Ozo_Diamond::Add_Diamond(int amount) {
  diamond = GLOBAL_VALUE::Diamond() + amount;
  GLOBAL_VALUE::setDiamond(diamond);
  show();
}

void Ozo_Diamond::addToWallet(int amount) {
  if (Ozo_Diamond* wallet = instance.get()) {
    wallet->Add_Diamond(amount);
  } else {
    GLOBAL_VALUE::setDiamond(GLOBAL_VALUE::Diamond() + amount);
  }
}

void Ozo_Diamond::btn_AddDiamon_Reward() {
  const AdRequests& ads = AdRequests::of(engine());
  if (!ads.showRewardVideo) return;
  // Stored before the request, so the choice is already in place when the video ends; 2 marks this
  // button, 3 the victory one.
  GLOBAL_VALUE::setChooseReward(2);
  ads.showRewardVideo();
}

void Ozo_Diamond::btn_AddDiamon_Reward_Victory() {
  const AdRequests& ads = AdRequests::of(engine());
  // Leaving here, before the offer is hidden, keeps it on screen when no video can be requested.
  if (!ads.showRewardVideo) return;
  if (Object* offer = world().find("imgChoe_MoreDiamond")) offer->setActive(false);
  GLOBAL_VALUE::setChooseReward(3);
  ads.showRewardVideo();
}

void Ozo_Diamond::show() {
  if (Text* label = txtDiamond.get()) label->text = ": " + std::to_string(diamond);
}

}  // namespace bs

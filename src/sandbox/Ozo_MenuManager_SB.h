#pragma once
// The sandbox battle scene's menu: the two coin numbers (what is left for this match and the
// stored budget), pause and resume, a new match, back to the menu, the end-of-match panel with
// the winning colour, and the coin shop where diamonds (or a rewarded video, where an ads
// controller offers one) buy more sandbox budget.
//
// The sandbox controller calls GameFinished when one side has no unit left; only the first call
// in a scene counts. There is no reward and nothing is stored at the end of a match.
#include "platform/core/reflection.h"
#include "platform/core/routine.h"
#include "platform/ui/text.h"
#include "screens/CoinOffer.h"

namespace bs {

class Ozo_MenuManager_SB : public Component {
 public:
  static inline Ref<Ozo_MenuManager_SB> instance;

  Ref<Object> Panel_Pause;
  // Holds the children "Red Win" and "Blue Win".
  Ref<Object> Panel_GameFinished;
  // Carries an animator with the states "In" and "Out".
  Ref<Object> Panel_Choose_Gem_Ads;
  // The shop's watch-a-video control: shown only while an ads controller can play a video.
  Ref<Object> btnVideo;
  Ref<Text> txtCoinSB;
  Ref<Text> txtCoinSB_Max;
  // The on-screen camera joystick, hidden when the match ends.
  Ref<Object> Mobile_Joystick;
  // The coin shop's pay-with-diamonds label and its hint line: the price, or why it refused.
  Ref<Text> txtGemPrice;
  Ref<Text> txtGemHint;
  bool isGameFinished = false;

  // Game seconds between paying diamonds and the coins arriving (the shop's "Out" plays first).
  static constexpr float kCoinGrantDelay = 1.1f;
  // The reward code under which a watched video grants sandbox coins.
  static constexpr int kRewardSandboxCoins = 4;

  void awake() override;
  void start() override;
  void onDestroy() override;

  // Shows the remaining coins and, unless _CointMax is -1, the stored budget.
  void UpdateCoin_SB(int _CoinSB, int _CointMax);
  void GameFinished(bool _isRedWin);
  void btnPause();
  void btnResumeGame();
  void btnResetGame();
  void btnGo_Menu();
  void btnChoose_Gem_Video();
  void btnChoose_Gem_Video_Exit();
  void btnUse_Gem();
  void btnVideoReward();

  int gemAmount() const { return Gem_Amount; }

  static void reflect(TypeBuilder<Ozo_MenuManager_SB>& t);

 private:
  Routine Delay_Use_Gem();
  void interstitialNow();
  // The shop's price, in place of a refusal said before.
  void showGemOffer();

  int Gem_Amount = 10;  // diamonds per coin purchase
};

}  // namespace bs

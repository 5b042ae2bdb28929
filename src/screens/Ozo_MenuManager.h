#pragma once
// The campaign battle scene's menu: the level caption, pause and resume, restart, back to the
// menu, the next level, the two end screens (victory grants and stores the level's diamond bonus
// and unlocks the next level; game over stores nothing) and the coin offer, where the player
// pays diamonds or watches a rewarded video for more placement coins.
//
// The battle controller calls Victory or Gameover when one side has no units left; everything
// else is bound to buttons. Only the first of those two calls in a scene counts: a second one
// would grant the bonus and advance the level a second time.

#include "platform/core/reflection.h"
#include "platform/core/routine.h"
#include "platform/ui/text.h"
#include "screens/CoinOffer.h"

namespace bs {

class Ozo_MenuManager : public Component {
 public:
  static inline Ref<Ozo_MenuManager> instance;

  Ref<Text> txtCurrentLevel;
  Ref<Object> Panel_Pause;
  // Carries an animator with the states "In" and "Out".
  Ref<Object> Panel_Choose_Gem_Ads;
  Ref<Object> Panel_Gameover;
  Ref<Object> Panel_Victory;
  Ref<Text> txtLevelPass;
  Ref<Text> txtDiamonBonus;
  Ref<Text> txtDiamond_Bonus_In_btnAds_Victory;
  // The on-screen camera joystick, hidden when the battle ends.
  Ref<Object> Mobile_Joystick;
  // The coin offer's pay-with-diamonds label and its hint line: the price, or why it refused.
  Ref<Text> txtGemPrice;
  Ref<Text> txtGemHint;

  // Interstitial delays after the end screens, in game seconds.
  static constexpr float kVictoryAdDelay = 2.0f;
  static constexpr float kGameoverAdDelay = 0.1f;
  // Game seconds between paying for coins and the coins arriving (the panel's "Out" plays first).
  static constexpr float kCoinGrantDelay = 1.1f;

  void awake() override;
  void start() override;

  void btnPause();
  void btnResumeGame();
  void btnResetGame();
  void btnGo_Menu();
  void btnNextLevel();
  void btnChoose_Gem_Video();
  void btnChoose_Gem_Video_Exit();
  void btnUse_Gem();
  void btnVideoReward();
  void Victory();
  void Gameover();

  int gemAmount() const { return Gem_Amount; }
  int diamondBonus() const { return Diamond_Bonus; }

  static void reflect(TypeBuilder<Ozo_MenuManager>& t);

 private:
  Routine delayedInterstitial(float seconds);
  Routine delayedCoinGrant();
  void interstitialNow();
  // The offer's price, in place of a refusal said before.
  void showGemOffer();
  // False (and nothing happens) once an end screen has been shown in this scene.
  bool claimResult();

  int Gem_Amount = 10;  // diamond price of the coin offer
  int Diamond_Bonus = 0;
  bool resultShown_ = false;
  RoutineHandle nextLevel_;
};

}  // namespace bs

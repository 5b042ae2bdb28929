#pragma once
// The diamond wallet display: shows the count, spends or adds diamonds for other screens, and
// offers two buttons that ask for a rewarded video for more diamonds.
//
// Other screens change the stored count directly (victory bonus, unlock prices), so the display
// never trusts its cached count for a write: it re-reads the store before adding.

#include "platform/core/reflection.h"
#include "platform/ui/text.h"

namespace bs {

class Ozo_Diamond : public Component {
 public:
  static inline Ref<Ozo_Diamond> instance;

  Ref<Text> txtDiamond;
  int diamond = 0;  // the count as this display last read or wrote it

  void awake() override;
  void start() override;
  void onEnable() override;

  // Adds (negative spends) and stores the new count; callers check the balance first.
  void Add_Diamond(int amount);
  // Adds to the stored count, through the scene's display when there is one so its label follows.
  static void addToWallet(int amount);
  void btn_AddDiamon_Reward();
  void btn_AddDiamon_Reward_Victory();

  static void reflect(TypeBuilder<Ozo_Diamond>& t);

 private:
  void show();
};

}  // namespace bs

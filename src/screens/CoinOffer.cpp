/*
 * Builds the offer's sentences and puts them into whichever labels the scene has wired. A missing
 * label is skipped, so the price still shows without a hint and the other way round.
 */
#include "screens/CoinOffer.h"

namespace bs::coin_offer {

namespace {
void write(const Ref<Text>& label, std::string text) {
  if (Text* t = label.get()) t->text = std::move(text);
}
}  // namespace

void showPrice(const Ref<Text>& label, const Ref<Text>& hint, int diamonds, const std::string& buys) {
  write(label, "Use " + std::to_string(diamonds) + " diamonds");
  write(hint, std::to_string(diamonds) + " diamonds buy " + buys + ".");
}

void showShortOf(const Ref<Text>& hint, int diamonds, int have) {
  write(hint, "Not enough diamonds: this costs " + std::to_string(diamonds) + ", you have " + std::to_string(have) + ".");
}

}  // namespace bs::coin_offer

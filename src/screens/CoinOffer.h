#pragma once
// What the coin offer's pay-with-diamonds control says, in the campaign and in the sandbox: its
// price and what it buys, written from the managers' own numbers when the scene starts, and why
// it refuses when the wallet is short.
#include <string>

#include "platform/core/object.h"
#include "platform/ui/text.h"

namespace bs::coin_offer {

// `buys` ends the hint after the price, as in "100 more sandbox coins, kept for every later match".
void showPrice(const Ref<Text>& label, const Ref<Text>& hint, int diamonds, const std::string& buys);
void showShortOf(const Ref<Text>& hint, int diamonds, int have);

}  // namespace bs::coin_offer

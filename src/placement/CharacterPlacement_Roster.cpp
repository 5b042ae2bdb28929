// The roster side of the campaign controller: a choice of entry stops placing for a moment and
// leaves erase mode; the unlock prompts reach the roster through here.
#include "placement/CharacterPlacement.h"

namespace bs {

namespace {

// A press right after a choice is the press that chose: placing waits this long after it.
constexpr float kChoiceSeconds = 0.5f;

}  // namespace

void CharacterPlacement::selectTroop(int index) {
  if (!roster_.entry(index)) return;
  placeReady_ = false;
  startRoutine(waitToPlace(kChoiceSeconds));
  erasing_ = false;
  // The idle tint, not white: the control's caption is white.
  setEraseTint(false);
  roster_.choose(index);
}

Routine CharacterPlacement::addCharacterButtons2(UnitTabs tab) { return roster_.openTab(tab); }

void CharacterPlacement::Unlock_Selected_ButtonCharacter() { roster_.unlockChosen(); }

std::optional<int> CharacterPlacement::shopCostOf(int index) const { return roster_.shopCostOf(index); }

}  // namespace bs

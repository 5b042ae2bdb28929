/*
 * Turns a tap on a flat roster button into a choice of troop: the controller looked up at start
 * receives the number read from the button's object name.
 */
#include "placement/CharacterSelector.h"

#include <charconv>

#include "audio/SoundManager.h"
#include "placement/CharacterPlacement.h"
#include "platform/core/world.h"

namespace bs {

void CharacterSelector::start() { characterPlacer = world().findObjectOfType<CharacterPlacement>(); }

void CharacterSelector::Select() {
  if (!characterPlacer) return;
  if (SoundManager::instance) SoundManager::instance->soundMenuBeep();
  const std::string& name = object().name();
  int index = 0;
  // Reads the leading number only: "12a" gives 12, while "Knight" gives up after the beep.
  if (std::from_chars(name.data(), name.data() + name.size(), index).ec != std::errc()) return;
  characterPlacer->selectTroop(index);
}

void CharacterSelector::reflect(TypeBuilder<CharacterSelector>& t) { t.operation("Select", &CharacterSelector::Select); }
BS_REFLECT(CharacterSelector);

}  // namespace bs

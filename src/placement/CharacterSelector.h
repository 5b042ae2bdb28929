#pragma once
// A button of the flat roster: its object's name is the roster index it selects.
#include "platform/core/reflection.h"

namespace bs {

class CharacterPlacement;

class CharacterSelector : public Component {
 public:
  Ref<CharacterPlacement> characterPlacer;

  void start() override;
  void Select();

  static void reflect(TypeBuilder<CharacterSelector>& t);
};

}  // namespace bs

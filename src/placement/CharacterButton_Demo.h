#pragma once
#include "platform/core/reflection.h"

namespace bs {

// The demo button shows the selected unit; a tap opens or closes the roster panel.
class CharacterButton_Demo : public Component {
 public:
  void OnClick();

  static void reflect(TypeBuilder<CharacterButton_Demo>& t);
};

}  // namespace bs

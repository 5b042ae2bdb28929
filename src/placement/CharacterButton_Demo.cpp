#include "placement/CharacterButton_Demo.h"

#include "placement/CharacterPlacement.h"
#include "platform/core/world.h"

namespace bs {

void CharacterButton_Demo::OnClick() {
  // Either battle controller: the sandbox controller is a CharacterPlacement with both sides.
  if (auto* controller = world().findObjectOfType<CharacterPlacement>()) controller->showHideLeftPanel();
}

void CharacterButton_Demo::reflect(TypeBuilder<CharacterButton_Demo>& t) {
  t.operation("OnClick", &CharacterButton_Demo::OnClick);
}
BS_REFLECT(CharacterButton_Demo);

}  // namespace bs

#include "placement/CharacterButton_Demo.h"

#include "placement/CharacterPlacement.h"
#include "platform/core/world.h"

namespace bs {

void CharacterButton_Demo::OnClick() {
  // The sandbox controller takes this first once it exists.
  if (auto* campaign = World::get().findObjectOfType<CharacterPlacement>()) campaign->showHideLeftPanel();
}

void CharacterButton_Demo::reflect(TypeBuilder<CharacterButton_Demo>& t) {
  t.operation("OnClick", &CharacterButton_Demo::OnClick);
}
BS_REFLECT(CharacterButton_Demo);

}  // namespace bs

#include "placement/Character_Tabs_Selector_SB.h"

#include "placement/CharacterPlacement.h"
#include "platform/core/world.h"
#include "platform/ui/graphic.h"

namespace bs {

void Character_Tabs_Selector_SB::XacDinh_ThamSo() {
  levelData = LevelData::load();
  const auto& icons = levelData->list_unitTabsImage;
  const size_t tab = size_t(myUnitTabs);
  if (auto* image = getComponent<Image>(); image && tab < icons.size()) image->sprite = catalogSprite(icons[tab]);
}

void Character_Tabs_Selector_SB::btnSelect() {
  // The scene's controller fills the panel, the routine running on this tab's component. The
  // sandbox controller is a CharacterPlacement too, so one lookup serves both battles.
  if (auto* placement = world().findObjectOfType<CharacterPlacement>()) {
    startRoutine(placement->addCharacterButtons2(myUnitTabs));
  }
}

void Character_Tabs_Selector_SB::reflect(TypeBuilder<Character_Tabs_Selector_SB>& t) {
  t.field("myUnitTabs", &Character_Tabs_Selector_SB::myUnitTabs);
  t.operation("btnSelect", &Character_Tabs_Selector_SB::btnSelect);
}
BS_REFLECT(Character_Tabs_Selector_SB);

}  // namespace bs

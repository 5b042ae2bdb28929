#include "placement/Character_Tabs_Selector_SB.h"

#include "combat/GameManager.h"
#include "sandbox/CharacterPlacement_SB.h"
#include "screens/BattleScreens.h"
#include "platform/ui/graphic.h"

namespace bs {

void Character_Tabs_Selector_SB::XacDinh_ThamSo() {
  levelData = LevelData::load();
  const auto& icons = levelData->list_unitTabsImage;
  const size_t tab = size_t(myUnitTabs);
  if (auto* image = getComponent<Image>(); image && tab < icons.size()) image->sprite = catalogSprite(icons[tab]);
}

void Character_Tabs_Selector_SB::btnSelect() {
  // The scene's controller fills the panel, the routine running on this tab's component.
  if (GameManager* game = GameManager::instance.get(); game && game->isSandbox) {
    if (auto* sandbox = CharacterPlacement_SB::instance.get()) startRoutine(sandbox->addCharacterButtons2(myUnitTabs));
  } else if (CharacterPlacement::instance) {
    startRoutine(CharacterPlacement::instance->addCharacterButtons2(myUnitTabs));
  }
}

void Character_Tabs_Selector_SB::reflect(TypeBuilder<Character_Tabs_Selector_SB>& t) {
  t.field("myUnitTabs", &Character_Tabs_Selector_SB::myUnitTabs);
  t.operation("btnSelect", &Character_Tabs_Selector_SB::btnSelect);
}
BS_REFLECT(Character_Tabs_Selector_SB);

}  // namespace bs

/*
 * Rewrites the stored progress for the two operations and then asks GoToScene for a scene reload,
 * so that what the menu shows is built again from the store.
 */
#include "screens/btnUnlockAll.h"

#include "data/GLOBAL_VALUE.h"
#include "platform/core/settings.h"
#include "platform/store/store.h"
#include "screens/GoToScene.h"

namespace bs {

void btnUnlockAll::reflect(TypeBuilder<btnUnlockAll>& t) {
  t.operation("Unlock_All_Level", &btnUnlockAll::Unlock_All_Level)
      .operation("De_Unlock_All_Level", &btnUnlockAll::De_Unlock_All_Level);
}
BS_REFLECT(btnUnlockAll);

void btnUnlockAll::start() {
  // A player's build never shows it.
  if (Settings::applicationId() != Settings::testApplicationId()) object().setActive(false);
}

void btnUnlockAll::Unlock_All_Level() {
  {
    // The group lives only in this inner block, so it has ended before reload() asks for the
    // scene.
    KeyValueStore::Group group(engine().system<KeyValueStore>());
    GLOBAL_VALUE::setLevelReached(kUnlockedLevels);
    GLOBAL_VALUE::setCurrentLevel(kUnlockedLevels);
    for (int i = 1; i < kUnlockedLevels; i++) GLOBAL_VALUE::UnlockLevel(i);
    GLOBAL_VALUE::setDiamond(kDiamonds);
  }
  reload();
}

void btnUnlockAll::De_Unlock_All_Level() {
  // Settings choices live in the same store, so they go too.
  engine().system<KeyValueStore>().deleteAll();
  reload();
}

void btnUnlockAll::reload() {
  // Without a scene loader the changes are stored and the scene stays.
  if (GoToScene* loader = GoToScene::instance.get()) loader->OnClick_ResetScene(kReloadDelay);
}

}  // namespace bs

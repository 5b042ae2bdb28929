#pragma once
// The enemy formation of a campaign battle: spawned one by one at the start of the scene where
// this object stands, frozen until the battle starts.
#include <memory>
#include <vector>

#include "data/LevelData.h"
#include "platform/core/reflection.h"
#include "platform/core/routine.h"

namespace bs {

class CharacterPlacement;

class EnemyArmy : public Component {
 public:
  std::shared_ptr<LevelData> levelData;
  std::vector<Ref<Object>> spawnedEnemies;
  Ref<CharacterPlacement> characterPlacement;

  void start() override;
  // Lays the level's units on the formation's cells, one every `spawnDelay` seconds.
  Routine spawnEnemies(int levelIndex);
  // One enemy on the ground below `position`; a cell without ground stays empty.
  void spawnNew(Vec3 position, const std::shared_ptr<Template>& unit);
  // Releases every enemy spawned so far, in spawn order.
  void startEnemies();

  static void reflect(TypeBuilder<EnemyArmy>& t);
};

}  // namespace bs

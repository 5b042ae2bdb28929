/*
 * Spawns the current level's enemies over time and releases them when the battle begins. A level
 * index outside the catalog spawns nothing. Each enemy joins spawnedEnemies as it appears, and
 * startEnemies walks that list.
 */
#include "placement/EnemyArmy.h"

#include "data/GLOBAL_VALUE.h"
#include "placement/BattleMath.h"
#include "placement/CharacterPlacement.h"
#include "placement/PlacementBattle.h"
#include "platform/core/world.h"
#include "platform/physics/physics.h"

namespace bs {

void EnemyArmy::start() {
  levelData = LevelData::load();
  characterPlacement = world().findObjectOfType<CharacterPlacement>();
  const int current = GLOBAL_VALUE::CurrentLevel();
  if (current >= 0 && current < int(levelData->levels().size())) startRoutine(spawnEnemies(current));
}

Routine EnemyArmy::spawnEnemies(int levelIndex) {
  // Copied: the catalog may be reloaded while the formation is still appearing.
  const EnemyArmyLevel level = levelData->levels()[size_t(levelIndex)];
  const std::vector<Vec3> cells = formationProbes(transform().position(), level.gridSize);
  // One index serves both lists, so an empty entry leaves its cell free: units {A, empty, B} go to
  // cells 0 and 2. The shorter list ends the loop.
  for (size_t entry = 0; entry < cells.size() && entry < level.units.size(); entry++) {
    if (!level.units[entry]) continue;  // empty entries cost no wait
    spawnNew(cells[entry], level.units[entry]);
    co_await wait(levelData->spawnDelay);
  }
}

void EnemyArmy::spawnNew(Vec3 position, const std::shared_ptr<Template>& unit) {
  auto hit = Physics::raycast(position, Vec3(0, -1, 0));
  if (!hit) return;
  Object* enemy = unit->instantiate(hit->point, eulerToQuat(Vec3(0, 90, 0)));
  spawnedEnemies.emplace_back(enemy);
  // Without a placement controller startEnemies releases nothing, so the enemies are left
  // unfrozen.
  if (characterPlacement) freezeForPlacement(*enemy, levelData && levelData->spreadUnits);
}

void EnemyArmy::startEnemies() {
  if (!characterPlacement) return;
  for (const Ref<Object>& enemy : spawnedEnemies)
    if (enemy) releaseFromPlacement(*enemy);
}

void EnemyArmy::reflect(TypeBuilder<EnemyArmy>& t) { t.operation("startEnemies", &EnemyArmy::startEnemies); }
BS_REFLECT(EnemyArmy);

}  // namespace bs

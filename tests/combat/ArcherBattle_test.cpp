// A whole skirmish in the Skirmish scene with real content: bow archers against a few clubbers.
#include <gtest/gtest.h>

#include "combat/Arrow.h"
#include "combat/Skirmish.h"
#include "combat/Unit.h"
#include "support/engine_fixture.h"

namespace bs {
namespace {

using ArcherBattle = testing::EngineTest;

// Arrows held by a body of the given side (stuck arrows hang below a unit's hierarchy).
int arrowsStuckIn(const char* side) {
  int stuck = 0;
  for (Arrow* a : Engine::running().world().findObjectsOfType<Arrow>()) {
    Transform* root = a->transform().root();
    if (root == &a->transform()) continue;
    for (Unit* u : root->object().getComponentsInChildren<Unit>())
      if (u->object().compareTag(side)) stuck++;
  }
  return stuck;
}

TEST_F(ArcherBattle, ArchersShootClubbersDownWithArrowsThatStickInTheirBodies) {
  engine().loadSceneNow("Skirmish");
  Skirmish* skirmish = world().findObjectOfType<Skirmish>();
  ASSERT_TRUE(skirmish);
  skirmish->setKnights("Knights/08_Archer", 8);
  skirmish->setEnemies("Enemies/01_Clubber", 3);
  int mostStuck = 0;
  for (int frame = 0; frame < 60 * 60 && !skirmish->finished(); frame++) {
    step();
    mostStuck = std::max(mostStuck, arrowsStuckIn("Enemy"));
  }
  ASSERT_TRUE(skirmish->finished()) << "the battle lasted more than a minute";
  EXPECT_EQ(skirmish->winner(), "Knight");
  EXPECT_GE(mostStuck, 3) << "arrows are seen sticking in the clubbers";
  EXPECT_EQ(arrowsStuckIn("Knight"), 0) << "nobody shoots at the archers' own side";
}

}  // namespace
}  // namespace bs

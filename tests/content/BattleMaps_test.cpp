// The shape of every campaign map: what stands on it is static ground the navmesh is carved
// from, the enemy formation and the player's grid keep open placeable ground, and the two halves
// stay joined by a walk.
#include <gtest/gtest.h>

#include <algorithm>

#include "data/LevelData.h"
#include "placement/CharacterPlacement.h"
#include "placement/EnemyArmy.h"
#include "placement/GroundLook.h"
#include "platform/core/scene_manager.h"
#include "platform/nav/navigation.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics.h"
#include "platform/render/mesh_renderer.h"
#include "platform/store/store.h"
#include "support/engine_fixture.h"

namespace bs {
namespace {

constexpr int kLargestFormation = 6;   // cells a side, over every level set
constexpr float kCell = 2;             // metres
constexpr float kObstacleHeight = 0.5f;  // taller than an agent climbs
constexpr float kSideGap = 1.5f;         // metres beside an obstacle where a walk around starts
constexpr float kDetour = 1.08f;         // a walk around is at least this much longer than straight across
constexpr float kBrightGround = 1.5f;    // a ground tinted past white: snow and ice
constexpr float kDarkBorder = 0.5f;      // a border that reads on such a ground is this dark or darker

class BattleMap : public testing::EngineTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    engine().system<KeyValueStore>().close();
    // Looked at before the first frame, while no unit stands on the ground yet.
    engine().loadSceneNow(enumName(SceneName(GetParam())));
  }
  static std::string tagBelow(float x, float z) {
    auto hit = Physics::raycast(Vec3(x, 100, z), Vec3(0, -1, 0));
    return hit && hit->collider ? hit->collider->object().tag() : std::string("nothing");
  }
};

TEST_P(BattleMap, FormationAndGridStandOnOpenBattleGround) {
  const Vec3 army = world().findObjectOfType<EnemyArmy>()->transform().position();
  const float reach = kLargestFormation * 0.5f * kCell;
  for (float x = army.x - reach; x <= army.x + reach; x += kCell)
    for (float z = army.z - reach; z <= army.z + reach; z += kCell)
      EXPECT_EQ(tagBelow(x, z), "Battle ground") << "formation cell " << x << ", " << z;
  const CharacterPlacement& c = *CharacterPlacement::instance;
  for (int i = 0; i < c.field().area().cellCount(); i++) {
    const Vec3 cell = c.field().area().cellCenter(i);
    EXPECT_EQ(tagBelow(cell.x, cell.z), "Battle ground") << "grid cell " << i;
  }
}

TEST_P(BattleMap, ItsShapesAreCarvedIntoTheNavmeshAndTheHalvesStayJoined) {
  const NavMesh* mesh = Navigation::mesh();
  ASSERT_NE(mesh, nullptr);
  const Vec3 army = world().findObjectOfType<EnemyArmy>()->transform().position();
  const Vec3 grid = CharacterPlacement::instance->field().area().center();
  EXPECT_TRUE(mesh->pathLength(grid, army)) << "no walk from the player's grid to the enemy";

  Object* terrain = world().find("Terrain");
  ASSERT_NE(terrain, nullptr) << "the map has no shape of its own";
  int obstacles = 0;
  for (BoxCollider* box : terrain->getComponentsInChildren<BoxCollider>()) {
    const Transform& t = box->transform();
    if (t.localScale().y < kObstacleHeight || box->object().compareTag("Battle ground")) continue;
    obstacles++;
    // Nobody walks through a rock or a wall: from one side to the other is a walk around it.
    const Vec3 size = t.localScale();
    const Vec3 across = size.x <= size.z ? t.right() * (0.5f * size.x + kSideGap) : t.forward() * (0.5f * size.z + kSideGap);
    const Vec3 from = Vec3(t.position().x, 0, t.position().z) - across, to = from + 2.0f * across;
    const auto walk = mesh->pathLength(from, to);
    if (walk) { EXPECT_GT(*walk, kDetour * glm::length(to - from)) << box->object().name() << " is walked through"; }
  }
  int hills = 0;
  for (BoxCollider* box : terrain->getComponentsInChildren<BoxCollider>())
    if (box->object().compareTag("Battle ground")) hills++;
  EXPECT_GT(obstacles + hills, 0);
}

float luminance(Color c) { return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b; }

// The placement border is white by default; on a ground tinted brighter than white it would
// vanish, so such a ground names a dark one.
TEST_P(BattleMap, ItsPlacementBorderReadsOnItsGround) {
  const Object* ground = world().findWithTag("Battle ground");
  ASSERT_NE(ground, nullptr);
  // The first drawn piece of a ground is its surface (the planks of a bridge).
  const auto renderers = ground->getComponentsInChildren<MeshRenderer>();
  ASSERT_FALSE(renderers.empty());
  if (luminance(renderers.front()->color) <= kBrightGround) return;
  const Color border = GroundLook::borderColorIn(world(), LevelData::load()->borderColor);
  EXPECT_LT(luminance(border), kDarkBorder) << "a light border on a bright ground";
}

INSTANTIATE_TEST_SUITE_P(EveryMap, BattleMap, ::testing::Range(0, kSceneNameCount),
                         [](const auto& info) { return enumName(SceneName(info.param)); });

}  // namespace
}  // namespace bs

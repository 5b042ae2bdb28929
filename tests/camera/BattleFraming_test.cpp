// The battle camera's framing on the shipped campaign maps, measured the way a player sees it:
// unit bounds projected through the active camera at 1280x720.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "camera/BattleFraming.h"
#include "camera/CamController.h"
#include "combat/Unit.h"
#include "placement/CharacterPlacement.h"
#include "platform/core/scene_manager.h"
#include "platform/input/input.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics.h"
#include "platform/render/camera_component.h"
#include "platform/store/store.h"
#include "support/engine_fixture.h"

namespace bs {
namespace {

// One ninth of the 720-pixel screen height.
constexpr float kMinUnitPixels = 80;
const Vec2 kScreen(1280, 720);

// A unit's standing height on screen: its capsule's foot and head, projected.
float screenHeight(const Camera& camera, const Unit& unit) {
  const auto* capsule = unit.object().getComponent<CapsuleCollider>();
  // A unit without a capsule is measured as 1.8 tall, so it can still be checked.
  const float height = capsule ? capsule->height() : 1.8f;
  const Vec3 foot = unit.transform().position();
  return std::abs(camera.worldToScreenPoint(foot + Vec3(0, height, 0)).y - camera.worldToScreenPoint(foot).y);
}

bool onScreen(const Camera& camera, Vec3 point) {
  const Vec3 s = camera.worldToScreenPoint(point);
  // A point behind the camera can also project inside the 1280x720 rectangle, so its depth in z
  // has to be positive as well.
  return s.z > 0 && s.x >= 0 && s.x <= kScreen.x && s.y >= 0 && s.y <= kScreen.y;
}

std::vector<Unit*> fighters(bool battle) {
  std::vector<Unit*> out;
  // Before the battle, disabled units count too; once it is on, only enabled ones do. The tags
  // leave out units of neither side.
  for (Unit* u : Engine::running().world().findObjectsOfType<Unit>())
    if ((!battle || u->enabled()) && (u->object().compareTag("Knight") || u->object().compareTag("Enemy"))) out.push_back(u);
  return out;
}

// The unit whose foot is nearest the middle of the screen.
Unit* middleUnit(const Camera& camera, const std::vector<Unit*>& units) {
  Unit* best = nullptr;
  float bestDistance = std::numeric_limits<float>::max();
  for (Unit* u : units) {
    const Vec3 s = camera.worldToScreenPoint(u->transform().position());
    const float d = glm::length(Vec2(s) - kScreen * 0.5f);
    // Units behind the camera are passed over, so the result stays null when none is in front. On
    // a tie the earlier unit wins.
    if (s.z > 0 && d < bestDistance) bestDistance = d, best = u;
  }
  return best;
}

float groundBelow(Vec3 at) {
  // The ray starts 200 above the point, so a camera sunk below the surface still finds the ground
  // over it and fails the height check. Ragdolls and dead bodies are masked out so that a corpse
  // is not taken for ground.
  auto hit = Physics::raycast(Vec3(at.x, at.y + 200, at.z), Vec3(0, -1, 0), Physics::kInfinity,
                              physics::kDefaultRaycastLayers & ~physics::layerBit(physics::kRagdollLayer) &
                                  ~physics::layerBit(physics::kDeadBodyLayer));
  // With no ground at all, every finite height counts as above it.
  return hit ? hit->point.y : -std::numeric_limits<float>::infinity();
}

// The parameter is the name of the scene to load.
class Framing : public testing::EngineTest, public ::testing::WithParamInterface<std::string> {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    engine().system<KeyValueStore>().close();
    engine().loadSceneNow(GetParam());
    step(120);  // the enemy formation spawns
    placement = CharacterPlacement::instance.get();
    // A fatal failure in SetUp keeps the test body from running, so the tests use placement
    // without checking it again.
    ASSERT_NE(placement, nullptr);
  }
  void TearDown() override {
    // The speed is static and outlives the test; the free-camera test raises it to 20.
    CamController::movespeed = 0;
    EngineTest::TearDown();
  }
  // Fills the grid cells nearest the screen centre first, while the coins last.
  void placeArmy() {
    Camera* camera = Camera::main();
    const int cells = placement->field().area().cellCount();
    std::vector<std::pair<float, int>> order;
    for (int i = 0; i < cells; i++) {
      const Vec3 s = camera->worldToScreenPoint(PlacementField::cellPosition(placement->field().area(), i));
      order.emplace_back(glm::length(Vec2(s) - kScreen * 0.5f), i);
    }
    // Pairs compare by distance first and by cell index second, so cells at equal distance keep a
    // fixed order from run to run.
    std::sort(order.begin(), order.end());
    for (auto [_, i] : order) placement->placeUnit(PlacementField::cellPosition(placement->field().area(), i), true);
    step();
  }
  // An ASSERT here returns from this helper only, so the caller goes on to its later checks.
  void expectFramed(const char* when) {
    Camera* camera = Camera::main();
    ASSERT_NE(camera, nullptr) << when;
    const bool battle = placement->battle().started();
    const auto units = fighters(battle);
    ASSERT_FALSE(units.empty()) << when;
    Unit* middle = middleUnit(*camera, units);
    ASSERT_NE(middle, nullptr) << when;
    EXPECT_GE(screenHeight(*camera, *middle), kMinUnitPixels) << when << ": the unit mid-screen";
    Vec3 centre(0);
    for (Unit* u : units) centre += u->transform().position();
    centre /= float(units.size());
    // The mean position of both sides has to be in view only during the battle. While placing,
    // just the mid-screen unit's height and the camera's clearance are checked.
    if (battle) { EXPECT_TRUE(onScreen(*camera, centre)) << when << ": the clash"; }
    const Vec3 eye = camera->transform().position();
    EXPECT_GT(eye.y, groundBelow(eye) + 0.5f) << when << ": above the ground";
  }
  CharacterPlacement* placement = nullptr;
};

TEST_P(Framing, AUnitMidScreenStandsTallAndTheClashStaysInViewAboveTheGround) {
  placeArmy();
  expectFramed("placing");
  placement->startBattle();
  for (int second = 1; second <= 8; second++) {
    step(60);
    // Seconds in which no battle is running are skipped, so a fight that ends early does not fail
    // the test.
    if (placement->battle().started()) expectFramed(("battle second " + std::to_string(second)).c_str());
  }
}

TEST_P(Framing, TheFreeCameraTakesOverAndTheKeyGivesTheFramingBack) {
  placeArmy();
  placement->startBattle();
  step(60);
  Camera* camera = Camera::main();
  auto* framing = camera->getComponent<BattleFraming>();
  ASSERT_NE(framing, nullptr);
  EXPECT_TRUE(framing->framing());

  CamController::movespeed = 20;
  Input::setKey(Input::keyCode("s"), true);
  step(30);
  Input::setKey(Input::keyCode("s"), false);
  // Read after the key is up: with no input in the next 30 frames, any further movement would come
  // from the framing.
  const Vec3 moved = camera->transform().position();
  step(30);
  EXPECT_FALSE(framing->framing());
  EXPECT_LT(glm::distance(camera->transform().position(), moved), 1e-3f) << "the framing leaves the free camera alone";

  Input::setKey(Input::keyCode("f"), true);
  step();
  Input::setKey(Input::keyCode("f"), false);
  step(180);
  EXPECT_TRUE(framing->framing());
  // The target is worked out from the present focus, since the fight may have moved on while the
  // free camera was in use.
  const Vec3 framed = framing->cameraPositionFor(framing->focus());
  EXPECT_LT(glm::distance(camera->transform().position(), framed), 1.5f) << "back on the fight";
}

INSTANTIATE_TEST_SUITE_P(Maps, Framing, ::testing::Values("m01_Grass", "m04_BridgeJapan", "m06_Hell"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace bs

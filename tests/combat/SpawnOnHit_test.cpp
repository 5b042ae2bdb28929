// A blow that sets off an effect: where it appears, that it belongs to no one, how long it lasts.
#include "combat/SpawnOnHit.h"

#include <gtest/gtest.h>

#include "support/engine_fixture.h"

namespace bs {
namespace {

// One row: the lifetime given to the spawner, the frames to wait, and whether the copy must still
// exist then. The rows with 50 and 70 frames lie on either side of the end of a one-second
// lifetime. A lifetime of 0 means no removal, so that copy must outlast 200 frames.
struct Lifetime {
  float seconds;
  int framesLater;
  bool stillThere;
};

class SpawnOnHitTest : public testing::EngineTest, public ::testing::WithParamInterface<Lifetime> {};

TEST_P(SpawnOnHitTest, TheCopyAppearsAtThePointAsARootAndGoesAfterItsLifetime) {
  writeContent("Flash.json", R"({"name": "Flash"})");
  Object* thrower = createObject("Thrower");
  thrower->transform().setPositionAndRotation(Vec3(4, 0, 1), eulerToQuat(Vec3(0, 90, 0)));
  Object* point = createObject("Point", &thrower->transform());
  // The thrower's yaw of 90 degrees turns local +z into world +x, so the local offset (0, 0.5, 2)
  // from (4, 0, 1) lands at (6, 0.5, 1).
  point->transform().setLocalPosition(Vec3(0, 0.5f, 2));
  auto& spawner = thrower->addComponent<SpawnOnHit>();
  spawner.prefab = Resources::load<Template>("Flash");
  spawner.point = point;
  spawner.lifetime = GetParam().seconds;

  spawner.Spawn();
  Object* flash = world().find("Flash(Clone)");
  ASSERT_TRUE(flash);
  EXPECT_EQ(flash->transform().parent(), nullptr) << "no arrow or unit above it: a bomb in it hits both sides";
  EXPECT_LT(distance(flash->transform().position(), Vec3(6, 0.5f, 1)), 1e-4f) << "two metres ahead of a thrower facing +x";
  // A Ref turns false once its object is destroyed, where the raw pointer would dangle after the
  // steps.
  const Ref<Object> copy = flash;
  step(GetParam().framesLater);
  EXPECT_EQ(static_cast<bool>(copy), GetParam().stillThere);
}

INSTANTIATE_TEST_SUITE_P(Lifetimes, SpawnOnHitTest,
                         ::testing::Values(Lifetime{1.0f, 50, true}, Lifetime{1.0f, 70, false}, Lifetime{0.0f, 200, true}),
                         [](const auto& info) {
                           return std::string(info.param.seconds > 0 ? "Timed" : "Kept") + (info.param.stillThere ? "Before" : "After");
                         });

}  // namespace
}  // namespace bs

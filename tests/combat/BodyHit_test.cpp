// An animal has no ragdoll, yet area weapons find it through its hide and hurt it without
// throwing it.
#include "combat/BodyHit.h"

#include <gtest/gtest.h>

#include "combat/Unit.h"
#include "platform/core/template.h"
#include "support/engine_fixture.h"

namespace bs {
namespace {

class BodyHitTest : public testing::EngineTest {};

TEST_F(BodyHitTest, ABlastBesideAnAnimalHurtsItOnceAndLeavesItWhereItStands) {
  Object* boar = Resources::load<Template>("Enemies/06_Boar")->instantiate(Vec3(2, 0, 0), Quat(1, 0, 0, 0));
  Unit* unit = boar->getComponent<Unit>();
  step();
  const float before = unit->lives;
  Resources::load<Template>("Units/Blast")->instantiate(Vec3(1.2f, 0.3f, 0), Quat(1, 0, 0, 0));
  step(40);  // past the 0.5 s mark that keeps a pushed unit from being pushed again
  BodyHit* hide = boar->getComponent<BodyHit>();
  ASSERT_TRUE(hide);
  EXPECT_EQ(hide->hits(), 1) << "one push per blast, however long it checks";
  EXPECT_GT(hide->lastForce().x, 0) << "pushed away from the blast's centre";
  EXPECT_LT(unit->lives, before);
  EXPECT_EQ(boar->transform().position(), Vec3(2, 0, 0));
}

}  // namespace
}  // namespace bs

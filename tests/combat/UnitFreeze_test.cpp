// Freezing a placed unit and releasing it at battle start.
#include "combat/UnitFreeze.h"

#include <gtest/gtest.h>

#include "combat/Archer.h"
#include "combat/Unit.h"
#include "platform/anim/animator.h"
#include "platform/nav/nav_mesh_agent.h"
#include "platform/physics/collider.h"
#include "platform/render/particle_system.h"
#include "support/engine_fixture.h"

namespace bs {
namespace {

// A ragdoll-less unit with the parts the freeze touches, one particle effect the template keeps
// switched off on purpose, and one nested inside another.
constexpr const char* kUnit = R"({
  "name": "Walker", "tag": "Knight",
  "components": [
    {"type": "Unit", "lives": 10, "damage": 1, "attackTag": "Enemy"},
    {"type": "NavMeshAgent"},
    {"type": "Animator", "controller": "Fighter"},
    {"type": "AudioSource", "playOnAwake": false},
    {"type": "CapsuleCollider", "isTrigger": true},
    {"type": "Archer"}],
  "children": [
    {"name": "Health", "children": [{"name": "Healthbar", "components": [{"type": "HealthBar"}]}]},
    {"name": "dust", "components": [{"type": "ParticleSystem", "preset": "Dust"}],
     "children": [{"name": "sparks", "components": [{"type": "ParticleSystem", "preset": "Dust"}]}]},
    {"name": "spare flame", "active": false, "components": [{"type": "ParticleSystem", "preset": "Explosion"}]}]
})";

// "Start" is true from the outset, so a freeze that clears it and a release that sets it again
// both show as a change.
constexpr const char* kController = R"({"controller": "Fighter",
  "parameters": {"Attacking": false, "Start": true},
  "layers": [{"default": "Idle", "states": [{"name": "Idle"}]}]})";

// Each test gets its own Walker, made from the two JSON texts above and neither frozen nor stepped
// yet.
class UnitFreezeTest : public testing::EngineTest {
 protected:
  // Both files must be written before the load, since the Walker's Animator names the Fighter
  // controller. The fatal assertion keeps a test body from running on a null unit.
  void SetUp() override {
    EngineTest::SetUp();
    writeContent("Fighter.json", kController);
    writeContent("Walker.json", kUnit);
    unit = Resources::load<Template>("Walker")->instantiate(Vec3(0), Quat(1, 0, 0, 0));
    ASSERT_TRUE(unit);
  }
  // Takes a slash-separated path from the unit's root. The path must exist, because the result of
  // the lookup is dereferenced unchecked.
  Object& child(const char* path) { return unit->transform().find(path)->object(); }

  Object* unit = nullptr;
};

TEST_F(UnitFreezeTest, FreezingStopsEveryMovingPartAndReleasingRestoresExactlyThose) {
  // The second argument ends up in the unit's spread flag, which is checked below.
  UnitFreeze::disableUnit(*unit, true);
  EXPECT_FALSE(unit->getComponent<NavMeshAgent>()->enabled());
  EXPECT_FALSE(unit->getComponent<Unit>()->enabled());
  EXPECT_TRUE(unit->getComponent<Unit>()->spread);
  EXPECT_FALSE(unit->getComponent<Collider>()->enabled());
  EXPECT_FALSE(unit->getComponent<Archer>()->enabled()) << "a frozen archer does not shoot";
  EXPECT_FALSE(child("Health").activeSelf());
  EXPECT_FALSE(child("dust").activeSelf());
  EXPECT_FALSE(unit->getComponent<Animator>()->getBool("Start"));
  // Gives the disabled unit three chances to start, so that a start during the freeze would be
  // noticed.
  step(3);
  EXPECT_FALSE(unit->getComponent<Unit>()->hasStarted()) << "a frozen unit starts only at its release";

  UnitFreeze::enableUnit(*unit);
  EXPECT_TRUE(unit->getComponent<NavMeshAgent>()->enabled());
  EXPECT_TRUE(unit->getComponent<Unit>()->enabled());
  EXPECT_TRUE(unit->getComponent<Collider>()->enabled());
  EXPECT_TRUE(unit->getComponent<Archer>()->enabled());
  EXPECT_TRUE(child("Health").activeSelf());
  EXPECT_TRUE(child("dust").activeSelf());
  // activeSelf is the object's own flag whatever its parent's state, so the nested effect is
  // checked apart from the dust that holds it.
  EXPECT_TRUE(child("dust/sparks").activeSelf());
  EXPECT_FALSE(child("spare flame").activeSelf()) << "an effect the template keeps off stays off";
  EXPECT_TRUE(unit->getComponent<Animator>()->getBool("Start"));
  EXPECT_FALSE(unit->getComponent<UnitFreeze>()->frozen());
}

// With no earlier freeze there is no list of effects to bring back, and the release must not fall
// back on switching on every particle system it finds.
TEST_F(UnitFreezeTest, AReleaseWithoutAFreezeOnlySwitchesOn) {
  child("spare flame").setActive(false);
  UnitFreeze::enableUnit(*unit);
  EXPECT_TRUE(unit->getComponent<Unit>()->enabled());
  EXPECT_FALSE(child("spare flame").activeSelf());
}

// The second freeze meets the dust already switched off. If it replaced what the first one had
// noted, the release would find nothing to restore and the dust would stay off.
TEST_F(UnitFreezeTest, FreezingTwiceThenReleasingOnceBringsBackTheEffectsOfTheFirstFreeze) {
  UnitFreeze::disableUnit(*unit, false);
  UnitFreeze::disableUnit(*unit, false);
  UnitFreeze::enableUnit(*unit);
  EXPECT_TRUE(child("dust").activeSelf());
  EXPECT_FALSE(child("spare flame").activeSelf());
}

}  // namespace
}  // namespace bs

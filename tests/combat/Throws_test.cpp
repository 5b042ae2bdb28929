// Blows, charges and blasts of the shipped content throw the bodies they reach: a lone standing
// unit is pushed once by a real pusher at a chosen strength of its authored range, and its pelvis
// is followed. Hard pushes throw it clear and it gets up where it came down; the weakest leave it
// standing; no body goes non-finite, leaves the field or comes apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "combat/Arrow_explore.h"
#include "combat/GameManager.h"
#include "combat/Ozo_TriggerEnter.h"
#include "combat/Ozo_TriggerPusher_Bomb.h"
#include "combat/Ozo_TriggerPusher_Melee.h"
#include "combat/Unit.h"
#include "platform/core/random.h"
#include "platform/nav/nav_mesh_agent.h"
#include "platform/nav/navigation.h"
#include "platform/physics/collider.h"
#include "platform/ragdoll/ragdoll_controller.h"
#include "support/engine_fixture.h"

namespace bs {
namespace {

constexpr float kFrame = 1.0f / 60.0f;

float across(Vec3 a, Vec3 b) { return std::hypot(a.x - b.x, a.z - b.z); }

enum class Pusher { blast, charge, blow, shot };

struct ThrowCase {
  const char* name;
  const char* victim;  // a unit template of the roster
  Pusher pusher;
  const char* source;  // the template whose authored forces push
  float strength;      // 0: the weakest push of the authored range, 1: the strongest
  float minThrow;      // m across the ground the pelvis reaches
  float maxThrow;
  float burstDistance = 0.8f;  // m from the unit to a blast or a burst on the ground
};

class Throws : public testing::EngineTest, public ::testing::WithParamInterface<ThrowCase> {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    Random::seed(3);
    ground = Resources::load<Template>("Battle/Grounds/Grass")->instantiate(Vec3(0), Quat(1, 0, 0, 0));
    Navigation::rebuild();
    createObject("GameManager")->addComponent<GameManager>().isBattleStart = true;
  }
  void TearDown() override {
    Engine::running().reset();
    Navigation::rebuild();
    EngineTest::TearDown();
  }

  // A unit standing still in the open, its ragdoll awake.
  Unit& standing(const std::string& kind, Vec3 at) {
    Object* root = Resources::load<Template>(kind)->instantiate(at, Quat(1, 0, 0, 0));
    Unit& unit = *GameManager::Ozo_FindChild_Unit_Puppet(root)->getComponent<Unit>();
    root->getComponentInChildren<RagdollController>()->setMode(RagdollMode::active);
    step();
    unit.area = nullptr;  // no wandering about
    unit.getComponent<NavMeshAgent>()->setSpeed(0);
    step(30);
    return unit;
  }
  static RagdollController& bodyOf(Unit& u) { return *u.transform().root()->object().getComponentInChildren<RagdollController>(); }
  static ColliderView chestOf(Unit& u) {
    Object& chest = *bodyOf(u).muscles()[ragdoll::kChest].object;
    return {&chest, chest.layer(), chest.transform().position(), chest.getComponent<MuscleHit>()};
  }
  template <class P>
  static void authoredForces(const char* source, float strength, P& pusher) {
    Resources::load<Template>(source)->inspect([&](const Object& root) {
      const P* authored = root.getComponentInChildren<P>(true);
      ASSERT_TRUE(authored) << source;
      pusher.forceMin = pusher.forceMax = authored->forceMin + strength * (authored->forceMax - authored->forceMin);
    });
  }

  void push(const ThrowCase& c, Unit& victim) {
    switch (c.pusher) {
      case Pusher::blast: {
        Object* blast = Resources::load<Template>(c.source)->instantiate(victim.transform().position() + Vec3(0, 0, c.burstDistance),
                                                                       Quat(1, 0, 0, 0));
        authoredForces(c.source, c.strength, *blast->getComponent<Ozo_TriggerPusher_Bomb>());
        destroy(blast, 1.5f);
        break;
      }
      case Pusher::charge: {
        auto& impact = createObject("Impact")->addComponent<Ozo_TriggerEnter>();
        authoredForces(c.source, c.strength, impact);
        impact.PushAnother(chestOf(victim), chestOf(victim).position);
        break;
      }
      case Pusher::shot: {
        // A thrown bomb bursting on the ground beside the unit, sent by the unit's enemies.
        Object* burst = Resources::load<Template>(c.source)->instantiate(victim.transform().position() + Vec3(0, 0, c.burstDistance),
                                                                       Quat(1, 0, 0, 0));
        auto& explosion = *burst->getComponent<Arrow_explore>();
        authoredForces(c.source, c.strength, explosion);
        explosion.Attack_Tag = victim.object().tag();
        destroy(burst, 1.5f);
        break;
      }
      case Pusher::blow: {
        Object* weapon = createObject("Weapon");
        auto& blow = weapon->addComponent<Ozo_TriggerPusher_Melee>();
        authoredForces(c.source, c.strength, blow);
        weapon->transform().setPosition(chestOf(victim).position + Vec3(0, 0, -0.7f));
        blow.PushAnother(chestOf(victim), chestOf(victim).position);
        break;
      }
    }
  }

  Object* ground = nullptr;
};

TEST_P(Throws, HardPushesThrowTheBodyClearAndItGetsUpWhereItLies) {
  const ThrowCase& c = GetParam();
  Unit& victim = standing(c.victim, Vec3(0, 0, -6));
  RagdollController& body = bodyOf(victim);
  const Vec3 start = body.muscles()[0].object->transform().position();
  const Vec3 field = ground->getComponent<BoxCollider>()->size() * 0.5f;
  push(c, victim);
  float farthest = 0, worstJoint = 0;
  for (int frame = 0; frame < 3 * 60; frame++) {
    Engine::running().advanceFrames(1, kFrame);
    for (const RagdollController::Muscle& m : body.muscles()) {
      const Vec3 p = m.object->transform().position();
      ASSERT_TRUE(std::isfinite(p.x + p.y + p.z)) << m.object->name() << " frame " << frame;
      ASSERT_TRUE(std::abs(p.x) < field.x && std::abs(p.z) < field.z && p.y > -0.5f) << m.object->name() << " left the field";
    }
    farthest = std::max(farthest, across(body.muscles()[0].object->transform().position(), start));
    worstJoint = std::max(worstJoint, body.rig()->jointSeparation());
  }
  EXPECT_GE(farthest, c.minThrow);
  EXPECT_LE(farthest, c.maxThrow);
  EXPECT_LT(worstJoint, 0.1f) << "a joint came apart";
  EXPECT_EQ(body.rig()->recoveries(), 0);
  const Vec3 lies = body.muscles()[0].object->transform().position();
  if (c.minThrow > 0) {
    EXPECT_GE(across(lies, start), 0.8f * farthest) << "the body was hauled back to where it was struck";
  }
  if (c.pusher == Pusher::shot && c.minThrow > 0) {
    EXPECT_LT((lies.z - start.z) * c.burstDistance, 0) << "a bomb throws the body away from where it burst";
  }
  EXPECT_LT(across(victim.transform().position(), lies), 1.0f) << "the unit stands where its body lies";
}

// A unit that stumbles and falls limp mid-stride stops where its body fell and gets up there,
// its health bar on the body all the while, not walking on and leaving the body behind.
class LimpFall : public Throws {};

TEST_F(LimpFall, AUnitThatFallsLimpStopsWalkingAndGetsUpWhereItLies) {
  Unit& walker = standing("Knights/01_Clubber", Vec3(0, 0, -6));
  auto& agent = *walker.getComponent<NavMeshAgent>();
  agent.setSpeed(3);
  agent.setDestination(Vec3(0, 0, 6));
  step(30);
  RagdollController& body = bodyOf(walker);
  Object& pelvis = *body.muscles()[0].object;
  walker.Take_Damage(0.7f * walker.lives);  // badly hurt: it falls at once
  ASSERT_EQ(body.pinWeight(), 0) << "the wound did not make it fall";
  const Vec3 fellAt = walker.transform().position();
  for (int frame = 0; frame < 55; frame++) {
    Engine::running().advanceFrames(1, kFrame);
    ASSERT_LT(across(walker.transform().position(), fellAt), 0.2f) << "the unit walked on, frame " << frame;
    const Vec3 bar = walker.health->transform().position();
    ASSERT_LT(across(bar, pelvis.transform().position()), 0.3f) << "the health bar left the body, frame " << frame;
  }
  step(60);
  ASSERT_EQ(body.pinWeight(), 1) << "it did not get up";
  EXPECT_LT(across(walker.transform().position(), pelvis.transform().position()), 0.8f);
  EXPECT_LT(across(walker.health->transform().position(), walker.transform().position()), 0.3f)
      << "the health bar went back onto the unit";
}

INSTANTIATE_TEST_SUITE_P(
    Content, Throws,
    ::testing::Values(ThrowCase{"fullBlastThrowsAClubber", "Knights/01_Clubber", Pusher::blast, "Units/Blast", 1, 2, 6},
                      ThrowCase{"weakestBlastStaggersAClubber", "Knights/01_Clubber", Pusher::blast, "Units/Blast", 0, 0, 0.5f},
                      ThrowCase{"fullBlastOnlyStaggersAHeavyBrute", "Knights/05_Brute", Pusher::blast, "Units/Blast", 1, 0, 0.5f},
                      ThrowCase{"fullChargeOfABoar", "Knights/01_Clubber", Pusher::charge, "Units/Boar", 1, 1.5f, 5},
                      ThrowCase{"fullShotBombThrowsAClubber", "Knights/01_Clubber", Pusher::shot, "Units/Shots/Bomb Burst", 1, 1.5f, 6},
                      ThrowCase{"fullShotBombBehindThrowsAClubberForward", "Knights/01_Clubber", Pusher::shot, "Units/Shots/Bomb Burst", 1, 1.5f, 6, -0.8f},
                      ThrowCase{"fullShotBombStaggersAClubberFartherOff", "Knights/01_Clubber", Pusher::shot, "Units/Shots/Bomb Burst", 1, 0, 0.5f, 1.8f},
                      ThrowCase{"weakestShotBombStaggersAClubber", "Knights/01_Clubber", Pusher::shot, "Units/Shots/Bomb Burst", 0, 0, 0.5f},
                      ThrowCase{"fullShotBombOnlyStaggersAHeavyBrute", "Knights/05_Brute", Pusher::shot, "Units/Shots/Bomb Burst", 1, 0, 0.5f},
                      ThrowCase{"fullSmashOfABrute", "Knights/01_Clubber", Pusher::charge, "Units/Brute", 1, 1.2f, 5},
                      ThrowCase{"fullBlowOfASwordsman", "Knights/01_Clubber", Pusher::blow, "Units/Swordsman", 1, 1.5f, 5},
                      ThrowCase{"weakestBlowOfASwordsmanStaggers", "Knights/01_Clubber", Pusher::blow, "Units/Swordsman", 0, 0, 0.5f},
                      ThrowCase{"fullBlowOfAGiant", "Knights/01_Clubber", Pusher::blow, "Units/Giant", 1, 1.2f, 6}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace bs

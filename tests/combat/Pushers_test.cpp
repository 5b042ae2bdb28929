// The melee weapon trigger, the impact area and the bomb area: who they push, how hard, whom
// they hurt, and the half-second mark that keeps a unit from being pushed twice in a row.
#include <gtest/gtest.h>

#include "combat/Ozo_TriggerEnter.h"
#include "combat/Ozo_TriggerPusher_Bomb.h"
#include "combat/Ozo_TriggerPusher_Melee.h"
#include "combat/unit_fixture.h"
#include "platform/core/log.h"

namespace bs {
namespace {

using Pushers = testing::UnitFixture;

Ozo_TriggerPusher_Melee& weaponOf(Unit& u) {
  return *u.transform().find("Weapon")->object().getComponent<Ozo_TriggerPusher_Melee>();
}

// ---- melee weapon ---------------------------------------------------------------------------

struct ContactCase {
  const char* name;
  bool battleStarted;
  bool blowLanding;
  const char* struck;  // "enemy", "ally", "own"
  int layer;
  bool alreadyMarked;
  bool pushes;
};

class MeleeContact : public Pushers, public ::testing::WithParamInterface<ContactCase> {};

TEST_P(MeleeContact, PushesAndHurtsAnyOtherUnitsMuscleOnlyDuringABlowInBattle) {
  const ContactCase& c = GetParam();
  Unit& red = spawn("Swordsman", Vec3(0));
  Unit& blue = spawn("PuppetBlue", Vec3(0, 0, 1.2f));
  Unit& ally = spawn("Puppet", Vec3(1, 0, 1));
  fixedSteps();
  manager->isBattleStart = c.battleStarted;
  red.isHitTarget = c.blowLanding;
  Unit& victim = std::string(c.struck) == "ally" ? ally : std::string(c.struck) == "own" ? red : blue;
  victim.isHitBomd = c.alreadyMarked;
  ColliderView contact = muscle(victim, "Chest");
  contact.layer = c.layer;
  const float livesBefore = victim.lives;

  weaponOf(red).onWeaponContact(contact);

  auto& hits = receiver(victim, "Chest").hits;
  ASSERT_EQ(hits.size(), c.pushes ? 1u : 0u);
  if (!c.pushes) {
    EXPECT_EQ(victim.lives, livesBefore);
    return;
  }
  EXPECT_EQ(hits[0].unpin, 10);
  const float strength = glm::length(hits[0].force);
  EXPECT_GE(strength, 2000 * 0.999f);
  EXPECT_LE(strength, 20000 * 1.001f);
  const Vec3 away = glm::normalize(contact.position - weaponOf(red).transform().position());
  EXPECT_NEAR(glm::dot(hits[0].force / strength, away), 1, 1e-4f) << "away from the weapon";
  EXPECT_EQ(hits[0].position, contact.position);
  EXPECT_GE(livesBefore - victim.lives, 8.0f);
  EXPECT_LE(livesBefore - victim.lives, 12.0f);
  EXPECT_TRUE(victim.isHitBomd);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MeleeContact,
    ::testing::Values(ContactCase{"EnemyDuringABlow", true, true, "enemy", 9, false, true},
                      ContactCase{"AllyDuringABlow", true, true, "ally", 9, false, true},
                      ContactCase{"BeforeTheBattle", false, true, "enemy", 9, false, false},
                      ContactCase{"OutsideABlow", true, false, "enemy", 9, false, false},
                      ContactCase{"NotARagdollMuscle", true, true, "enemy", 0, false, false},
                      ContactCase{"OwnBody", true, true, "own", 9, false, false},
                      ContactCase{"PushedLately", true, true, "enemy", 9, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Pushers, APushedUnitIsFreeAgainHalfASecondLaterEvenWhenTheWeaponIsGone) {
  Unit& red = spawn("Swordsman", Vec3(0));
  Unit& blue = spawn("PuppetBlue", Vec3(0, 0, 1.2f));
  fixedSteps();
  red.isHitTarget = true;
  Ozo_TriggerPusher_Melee& weapon = weaponOf(red);
  weapon.onWeaponContact(muscle(blue, "Chest"));
  weapon.onWeaponContact(muscle(blue, "Pelvis"));
  EXPECT_EQ(receiver(blue, "Pelvis").hits.size(), 0u) << "marked: not pushed twice in a row";
  destroy(&weapon.object());
  Engine::running().advance(0.55);
  EXPECT_FALSE(blue.isHitBomd) << "the mark must not outlive its pusher";
}

TEST_F(Pushers, EveryAttackPulseCostsTheTargetADoubledBlowEvenWhenTheWeaponMisses) {
  Unit& red = spawn("Swordsman", Vec3(0));
  Unit& blue = spawn("SingleBlue", Vec3(0, 0, 1));
  int penalties = 0;
  const int listener = Log::addListener([&](LogLevel, std::string_view msg) {
    if (msg == "Penalty Damage after many fail") penalties++;
  });
  Log::setQuiet(true);
  fixedSteps();
  step();
  ASSERT_EQ(red.currentTarget.get(), &blue.object());
  for (int pulse = 1; pulse <= 3; pulse++) {
    const float before = blue.lives;
    red.Hit_Target();
    Engine::running().advance(0.2);
    red.Hit_Target();  // still within the same blow flag: not a new pulse
    Engine::running().advance(0.8);
    SCOPED_TRACE("pulse " + std::to_string(pulse));
    EXPECT_EQ(penalties, pulse);
    EXPECT_GE(before - blue.lives, 16.0f);
    EXPECT_LE(before - blue.lives, 24.0f);
  }
  Log::setQuiet(false);
  Log::removeListener(listener);
}

// ---- impact area ----------------------------------------------------------------------------

TEST_F(Pushers, TheImpactAreaPushesOneMuscleBackwardsAndHurtsTheOwnTarget) {
  writeContent("Units/Heavy.json", R"({"base": "Units/Puppet", "children": [{"name": "Unit", "children": [
      {"name": "Impact", "position": [0, 1, 1], "components": [{"type": "Ozo_TriggerEnter"}]}]}]})");
  Unit& heavy = spawn("Heavy", Vec3(0));
  Unit& target = spawn("SingleBlue", Vec3(0, 0, 1));
  Unit& bystander = spawn("PuppetBlue", Vec3(3, 0, 3));
  bystander.transform().root()->setEulerAngles(Vec3(0, 90, 0));  // faces +x
  Unit& otherBystander = spawn("PuppetBlue", Vec3(-3, 0, 3));
  ColliderView ground;
  ground.object = createObject("Ground");
  ColliderView own = muscle(heavy, "Chest");
  sphereAnswers({ground, own, muscle(bystander, "Chest"), muscle(otherBystander, "Chest")});
  fixedSteps();
  ASSERT_EQ(heavy.currentTarget.get(), &target.object());

  heavy.Hit_Target();
  step();
  EXPECT_FALSE(heavy.isHitTarget) << "one check per blow";
  EXPECT_EQ(sphereQueries, 1);
  EXPECT_EQ(receiver(heavy, "Chest").hits.size(), 0u) << "never its own body";
  auto& hits = receiver(bystander, "Chest").hits;
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_NEAR(glm::normalize(hits[0].force).x, -1, 1e-5f) << "backwards along the struck unit's facing";
  EXPECT_GE(glm::length(hits[0].force), 5000 * 0.999f);
  EXPECT_EQ(receiver(otherBystander, "Chest").hits.size(), 0u) << "at most one push per blow";
  EXPECT_EQ(bystander.lives, 100);
  EXPECT_EQ(target.lives, 90) << "the damage goes to the own target, without ratio";

  sphereAnswers({});
  heavy.Hit_Target();
  step();
  EXPECT_EQ(target.lives, 90) << "nothing found: nothing hurt";
}

// ---- bomb area ------------------------------------------------------------------------------

class Bombs : public Pushers {
 protected:
  Ozo_TriggerPusher_Bomb& bomb(float timeActive, float damage = 20) {
    Object* o = createObject("Bomb");
    auto& b = o->addComponent<Ozo_TriggerPusher_Bomb>();
    b.Time_Active = timeActive;
    b.myDamage = damage;
    b.Attack_Tag = "Knight";  // replaced at start: this bomb is nobody's arrow
    return b;
  }
};

TEST_F(Bombs, AUnitWithTwoMusclesInsideIsPushedAndHurtOnce) {
  Unit& red = spawn("Puppet", Vec3(0));
  Unit& blue = spawn("PuppetBlue", Vec3(0.1f, 0, 0));
  sphereAnswers({muscle(red, "Pelvis"), muscle(red, "Chest"), muscle(blue, "Chest")});
  Ozo_TriggerPusher_Bomb& b = bomb(1.0f);
  step();
  EXPECT_TRUE(b.isAttack_Ally) << "not an arrow's bomb: both sides";
  EXPECT_EQ(receiver(red, "Pelvis").hits.size(), 1u);
  EXPECT_EQ(receiver(red, "Chest").hits.size(), 0u);
  EXPECT_EQ(receiver(blue, "Chest").hits.size(), 1u);
  for (Unit* u : {&red, &blue}) {
    EXPECT_GE(100 - u->lives, 16.0f);
    EXPECT_LE(100 - u->lives, 24.0f);
  }
  const auto& hit = receiver(blue, "Chest").hits[0];
  EXPECT_GT(glm::dot(hit.force, hit.position - b.transform().position()), 0) << "outward";
  EXPECT_GE(glm::length(hit.force), 8000 * 0.999f);
}

TEST_F(Bombs, WithNoTimeActiveItChecksEveryFrameUntilItsFirstPushAndStopsOneFrameLater) {
  Unit& red = spawn("Puppet", Vec3(0));
  sphereAnswers({});
  Ozo_TriggerPusher_Bomb& b = bomb(0.0f);
  step(5);
  EXPECT_EQ(sphereQueries, 6) << "five frames and the check timed at start";
  EXPECT_TRUE(b.isActive);
  sphereAnswers({muscle(red, "Chest")});
  sphereQueries = 0;
  step();
  EXPECT_EQ(receiver(red, "Chest").hits.size(), 1u);
  step(5);
  EXPECT_EQ(sphereQueries, 2) << "the pushing frame and one more";
  EXPECT_FALSE(b.isActive);
}

TEST_F(Bombs, AMuscleAtTheVeryCentreIsHurtWithoutANonFinitePush) {
  Unit& red = spawn("Puppet", Vec3(0));
  ColliderView centre = muscle(red, "Chest");
  Ozo_TriggerPusher_Bomb& b = bomb(1.0f);
  b.transform().setPosition(centre.position);
  sphereAnswers({centre});
  step(2);
  ASSERT_EQ(receiver(red, "Chest").hits.size(), 1u);
  EXPECT_EQ(receiver(red, "Chest").hits[0].force, Vec3(0)) << "no direction to push in";
  EXPECT_LT(red.lives, 100);
}

TEST_F(Bombs, AMarkedUnitIsSkippedByEveryPusher) {
  Unit& red = spawn("Puppet", Vec3(0));
  red.markHitBomd();
  sphereAnswers({muscle(red, "Chest")});
  bomb(1.0f);
  step(3);
  EXPECT_EQ(receiver(red, "Chest").hits.size(), 0u);
  Engine::running().advance(0.6);
  EXPECT_EQ(receiver(red, "Chest").hits.size(), 1u) << "pushed again once the mark has cleared";
}

}  // namespace
}  // namespace bs

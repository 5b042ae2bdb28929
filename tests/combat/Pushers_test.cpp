// The melee weapon trigger, the impact area and the bomb area: who they push, how hard, whom
// they hurt, and the half-second mark that keeps a unit from being pushed twice in a row. The
// pushed are real ragdolls found by the physics world's own queries; a push shows in the
// muscles it loosens and in where the body goes in the next step.
#include <gtest/gtest.h>

#include <cmath>

#include "combat/Ozo_TriggerEnter.h"
#include "combat/Ozo_TriggerPusher_Bomb.h"
#include "combat/Ozo_TriggerPusher_Melee.h"
#include "combat/unit_fixture.h"
#include "platform/core/log.h"
#include "platform/physics/collider.h"

namespace bs {
namespace {

using Pushers = testing::UnitFixture;

// Finds the weapon by name under the unit and dereferences both lookups unchecked, so the unit
// must be of a kind with a "Weapon" child that carries the melee trigger, as the Swordsman is used
// here.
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
  // Any word but "ally" and "own" falls through to blue, so a misspelt case would quietly test the
  // enemy. "own" makes the attacker its own victim.
  Unit& victim = std::string(c.struck) == "ally" ? ally : std::string(c.struck) == "own" ? red : blue;
  victim.isHitBomd = c.alreadyMarked;
  ColliderView contact = muscle(victim, ragdoll::kChest);
  // The layer under test is set on the local view handed to the trigger. "NotARagdollMuscle"
  // differs from "EnemyDuringABlow" in this value alone: 0 instead of 9.
  contact.layer = c.layer;
  const float livesBefore = victim.lives;
  Ozo_TriggerPusher_Melee& weapon = weaponOf(red);

  weapon.onWeaponContact(contact);

  // Fatal on a mismatch, because the checks below depend on which way it went. A case without a
  // push ends early with the lives untouched; the mark proves nothing there, since "PushedLately"
  // sets it beforehand.
  ASSERT_EQ(pushed(victim), c.pushes);
  if (!c.pushes) {
    EXPECT_EQ(victim.lives, livesBefore);
    return;
  }
  EXPECT_EQ(ragdollOf(victim).rig()->musclePin(ragdoll::kChest), 0) << "the struck muscle lets go";
  EXPECT_GE(weapon.force, 2000);
  EXPECT_LE(weapon.force, 20000);
  // The loss may vary by a fifth either way around 10, so a victim with 100 lives ends between 88
  // and 92.
  EXPECT_GE(livesBefore - victim.lives, 8.0f);
  EXPECT_LE(livesBefore - victim.lives, 12.0f);
  EXPECT_TRUE(victim.isHitBomd);
  // Taken before the bodies move, while the contact still lies where the blow met it. The speed
  // along this line is then checked, so a body thrown towards the weapon would fail however fast
  // it went.
  const Vec3 away = glm::normalize(contact.position - weapon.transform().position());
  fixedSteps();
  EXPECT_GT(glm::dot(ragdollOf(victim).muscles()[ragdoll::kChest].rigidbody->velocity(), away), 0.1f)
      << "away from the weapon";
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
  weapon.onWeaponContact(muscle(blue, ragdoll::kChest));
  weapon.onWeaponContact(muscle(blue, ragdoll::kPelvis));
  // One blow costs 8 to 12 lives and two would cost at least 16, so a loss of at most 12 shows
  // that the pelvis contact did nothing after the chest contact.
  EXPECT_LE(100 - blue.lives, 12.0f) << "marked: not pushed twice in a row";
  destroy(&weapon.object());
  // Just past the half second of the mark. With the weapon already destroyed, something other than
  // the weapon has to clear it.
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
  // Quiet covers the output alone: the listener must still receive the penalty lines, or the count
  // below would stay at zero.
  Log::setQuiet(true);
  fixedSteps();
  step();
  ASSERT_EQ(red.currentTarget.get(), &blue.object());
  // Each round lasts 0.2 + 0.8 = 1 second, long enough for the blow flag to drop before the next
  // pulse. The call in the middle must add neither a penalty nor damage, so the count equals the
  // pulse number.
  for (int pulse = 1; pulse <= 3; pulse++) {
    const float before = blue.lives;
    red.Hit_Target();
    Engine::running().advance(0.2);
    red.Hit_Target();  // still within the same blow flag: not a new pulse
    Engine::running().advance(0.8);
    SCOPED_TRACE("pulse " + std::to_string(pulse));
    EXPECT_EQ(penalties, pulse);
    // Twice the 8 to 12 of a plain blow. Lives are compared with those at the start of the same
    // pulse, so earlier losses do not add up in the window.
    EXPECT_GE(before - blue.lives, 16.0f);
    EXPECT_LE(before - blue.lives, 24.0f);
  }
  Log::setQuiet(false);
  Log::removeListener(listener);
}

// ---- impact area ----------------------------------------------------------------------------

TEST_F(Pushers, TheImpactAreaPushesOneUnitBackwardsAndHurtsTheOwnTarget) {
  // Builds on the Puppet and adds the impact trigger to its "Unit" child, one metre up and one
  // metre ahead. The file must be written before the unit is spawned from it.
  writeContent("Units/Heavy.json", R"({"base": "Units/Puppet", "children": [{"name": "Unit", "children": [
      {"name": "Impact", "position": [0, 1, 1], "components": [{"type": "Ozo_TriggerEnter"}]}]}]})");
  Unit& heavy = spawn("Heavy", Vec3(0));
  Unit& target = spawn("SingleBlue", Vec3(0, 0, 1));
  Unit& bystander = spawn("PuppetBlue", Vec3(3, 0, 3));
  // The turn tells backwards from outward: away from the impact at (0, 1, 1) would carry this body
  // towards +x, while backwards along its own facing carries it towards -x.
  bystander.transform().root()->setEulerAngles(Vec3(0, 90, 0));  // faces +x
  Unit& otherBystander = spawn("PuppetBlue", Vec3(-3, 0, 3));
  Object* ground = createObject("Ground");  // met by the sphere, and no muscle
  ground->transform().setPosition(Vec3(0, -0.5f, 0));
  ground->addComponent<BoxCollider>().setSize(Vec3(20, 1, 20));
  auto& impact = *heavy.transform().find("Impact")->object().getComponent<Ozo_TriggerEnter>();
  // Both bystanders stand 3 m sideways and 2 m ahead of the impact, about 3.6 m off on the level,
  // so a radius of 4 takes them in. The ground's top is at height 0, one metre below the centre.
  impact.damageRadius = 4;  // reaches its own body, both bystanders and the ground
  fixedSteps();
  ASSERT_EQ(heavy.currentTarget.get(), &target.object());

  heavy.Hit_Target();
  step();
  EXPECT_FALSE(heavy.isHitTarget) << "one check per blow";
  EXPECT_FALSE(pushed(heavy)) << "never its own body";
  ASSERT_TRUE(pushed(bystander)) << "the first other body the sphere meets";
  EXPECT_GE(impact.force, 5000);
  EXPECT_FALSE(pushed(otherBystander)) << "at most one push per blow";
  EXPECT_EQ(bystander.lives, 100);
  EXPECT_EQ(target.lives, 90) << "the damage goes to the own target, without ratio";
  fixedSteps();
  const Vec3 thrown = bodyVelocity(bystander);
  EXPECT_LT(thrown.x, -0.1f) << "backwards along the struck unit's facing";
  EXPECT_LT(std::abs(thrown.z), std::abs(thrown.x));

  // The target has not been taken away, yet it must keep its 90 lives: the damage depends on the
  // sphere finding a body, not just on there being a current target.
  impact.damageRadius = 0.1f;  // now it meets nothing
  heavy.Hit_Target();
  step();
  EXPECT_EQ(target.lives, 90) << "nothing found: nothing hurt";
}

// ---- bomb area ------------------------------------------------------------------------------

class Bombs : public Pushers {
 protected:
  // Places the bomb and fills its fields right after adding it, before the next step runs, so its
  // first check already sees the caller's time, place and radius.
  Ozo_TriggerPusher_Bomb& bomb(float timeActive, Vec3 at, float radius) {
    Object* o = createObject("Bomb");
    o->transform().setPosition(at);
    auto& b = o->addComponent<Ozo_TriggerPusher_Bomb>();
    b.Time_Active = timeActive;
    b.damageRadius = radius;
    b.myDamage = 20;
    b.Attack_Tag = "Knight";  // replaced at start: this bomb is nobody's arrow
    return b;
  }
  static Vec3 at(Unit& u, int muscleIndex) { return muscle(u, muscleIndex).position; }
};

TEST_F(Bombs, EveryUnitWithMusclesInsideIsPushedOutwardAndHurtOnce) {
  Unit& red = spawn("Puppet", Vec3(0));
  Unit& blue = spawn("PuppetBlue", Vec3(0.8f, 0, 0));
  fixedSteps();
  // Halfway between the two pelvises, so outward means -x for red and +x for blue, and the signs
  // of the two velocities can tell the sides apart.
  const Vec3 centre = (at(red, ragdoll::kPelvis) + at(blue, ragdoll::kPelvis)) * 0.5f;
  Ozo_TriggerPusher_Bomb& b = bomb(1.0f, centre, 1.0f);  // several muscles of each unit inside
  step();
  EXPECT_TRUE(b.isAttack_Ally) << "not an arrow's bomb: both sides";
  for (Unit* u : {&red, &blue}) {
    EXPECT_TRUE(pushed(*u));
    EXPECT_GE(100 - u->lives, 16.0f);
    // The bomb's 20 damage may vary by a fifth, giving 16 to 24. A second hurt would bring the
    // loss to at least 32, so the upper limit catches counting by muscle.
    EXPECT_LE(100 - u->lives, 24.0f) << "hurt once, however many of its muscles are inside";
  }
  EXPECT_GE(b.force, 8000);
  fixedSteps();
  EXPECT_GT(bodyVelocity(blue).x, 0.1f) << "outward";
  EXPECT_LT(bodyVelocity(red).x, -0.1f) << "outward";
}

TEST_F(Bombs, WithNoTimeActiveItChecksEveryFrameUntilItsFirstPushAndStopsOneFrameLater) {
  Unit& red = spawn("Puppet", Vec3(0));
  fixedSteps();
  Ozo_TriggerPusher_Bomb& b = bomb(0.0f, Vec3(6, 1, 0), 0.5f);  // nobody in reach yet
  step(5);
  EXPECT_TRUE(b.isActive) << "still looking";
  b.transform().setPosition(at(red, ragdoll::kChest));
  step();
  EXPECT_TRUE(pushed(red)) << "found in whichever frame it comes within reach";
  const float afterPush = red.lives;
  EXPECT_LT(afterPush, 100);
  step();
  EXPECT_TRUE(b.isActive) << "one frame more";
  step();
  EXPECT_FALSE(b.isActive);
  // Without this wait the mark alone could explain the unchanged lives. The bomb is then put back
  // on the chest, since the push has moved the body.
  Engine::running().advance(0.6);  // the push mark has cleared
  b.transform().setPosition(at(red, ragdoll::kChest));
  step(3);
  EXPECT_EQ(red.lives, afterPush) << "no checks once it has stopped";
}

TEST_F(Bombs, AMuscleAtTheVeryCentreIsHurtWithoutANonFinitePush) {
  Unit& red = spawn("Puppet", Vec3(0));
  fixedSteps();
  std::vector<std::string> warnings;
  const int listener = Log::addListener([&](LogLevel level, std::string_view msg) {
    if (level >= LogLevel::warning) warnings.emplace_back(msg);
  });
  bomb(1.0f, at(red, ragdoll::kPelvis), 0.05f);  // the pelvis is the first muscle the sphere meets
  step(2);
  Log::removeListener(listener);
  EXPECT_LT(red.lives, 100);
  // The message is built only when the check fails, that is when there is at least one warning, so
  // front() is never called on an empty list.
  EXPECT_TRUE(warnings.empty()) << warnings.front();
  for (const auto& m : ragdollOf(red).muscles()) {
    const Vec3 p = m.object->transform().position();
    // One sum tests all three coordinates: a NaN or an infinity in any of them, even two
    // infinities of opposite sign, leaves the sum non-finite.
    EXPECT_TRUE(std::isfinite(p.x + p.y + p.z)) << "no direction to push in: no push";
  }
}

TEST_F(Bombs, AMarkedUnitIsSkippedByEveryPusher) {
  Unit& red = spawn("Puppet", Vec3(0));
  fixedSteps();
  red.markHitBomd();
  bomb(1.0f, at(red, ragdoll::kChest), 0.5f);
  step(3);
  EXPECT_EQ(red.lives, 100);
  EXPECT_FALSE(pushed(red));
  // The bomb is active for 1 second and the mark lasts half of one, so after three frames and 0.6
  // seconds the mark is gone while the bomb still had time to check again.
  Engine::running().advance(0.6);
  EXPECT_LT(red.lives, 100) << "pushed again once the mark has cleared";
}

}  // namespace
}  // namespace bs

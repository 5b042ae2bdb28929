/*
 * Checks a fighting unit from start to death: how it picks and changes targets, chases, strikes,
 * takes damage, falls, dies, wanders and makes sounds. Units come from the fixture's templates,
 * and test doubles for the agent, animator, particles and ragdoll record what the unit asks of
 * them. Many tests run one fixed step first, so that the unit starts and finds a target, then
 * change one thing and step again to see the reaction. Tags in the world decide who counts as an
 * opponent, and the manager's battle flag and the replaceable raycast are shared by the units of a
 * test.
 */
#include "combat/Unit.h"
#include "sandbox/CharacterPlacement_SB.h"

#include <gtest/gtest.h>

#include "combat/Archer.h"
#include "combat/GameManager.h"
#include "combat/WalkArea.h"
#include "combat/combat_doubles.h"
#include "combat/unit_fixture.h"
#include "platform/audio/audio_source.h"
#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/render/camera_component.h"
#include "platform/render/health_bar.h"

namespace bs {
namespace {

using testing::TestAgent;
using testing::TestAnimator;
using testing::TestParticles;
using testing::TestRagdoll;

using UnitTest = testing::UnitFixture;

// The template has no Health child. Three steps must give exactly one error, so the unit has to
// switch itself off rather than complain in each step, and the opponent one metre away must not
// become its target.
TEST_F(UnitTest, AUnitWithoutItsHealthBarSaysSoAndStaysOutOfTheBattle) {
  writeContent("Units/NoBar.json", R"({"tag": "Knight", "components": [{"type": "Unit", "lives": 10, "attackTag": "Enemy"}]})");
  marker("Enemy", Vec3(1, 0, 0));
  std::vector<std::string> errors;
  // The listener holds a reference to the local vector, so it has to be removed before the test
  // ends. Quiet mode does not keep messages from it.
  const int listener = Log::addListener([&](LogLevel level, std::string_view msg) {
    if (level == LogLevel::error) errors.emplace_back(msg);
  });
  Log::setQuiet(true);
  Unit& u = spawn("NoBar", Vec3(0));
  fixedSteps(3);
  Log::setQuiet(false);
  Log::removeListener(listener);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("NoBar(Clone)"), std::string::npos) << errors[0];
  EXPECT_FALSE(u.enabled());
  EXPECT_FALSE(u.currentTarget);
}

// ---- target search -------------------------------------------------------------------------

struct NearestCase {
  const char* name;
  std::vector<Vec3> enemies;  // in creation (query) order
  int expected;               // index, -1 none
};

// The order of the enemies matters as much as their places, since it settles ties.
class NearestTarget : public UnitTest, public ::testing::WithParamInterface<NearestCase> {};

TEST_P(NearestTarget, IsTheStrictlyNearestWithTiesToTheFirstInQueryOrder) {
  Unit& u = spawn("Single", Vec3(0));
  std::vector<Object*> enemies;
  for (Vec3 p : GetParam().enemies) enemies.push_back(marker("Enemy", p));
  marker("Knight", Vec3(0.1f, 0, 0));  // an ally is never a candidate
  fixedSteps();
  // The index counts only the enemies made from the row, not the ally, and -1 stands for a null
  // result.
  Object* expected = GetParam().expected < 0 ? nullptr : enemies[GetParam().expected];
  // Searches once more by hand after the step has already chosen, so the returned object and the
  // stored target must agree.
  EXPECT_EQ(u.findCurrentTarget(), expected);
  EXPECT_EQ(u.currentTarget.get(), expected);
}

// In the tie row all three stand 4 away, and a later one would win only if the comparison accepted
// equality. In the last row an enemy 2.9 straight up beats one 3 away on the ground, so height
// counts.
INSTANTIATE_TEST_SUITE_P(
    Cases, NearestTarget,
    ::testing::Values(NearestCase{"NoCandidates", {}, -1},
                      NearestCase{"NearestIsLast", {{9, 0, 0}, {0, 0, 5}, {3, 0, 0}}, 2},
                      NearestCase{"EqualDistancesGoToTheFirst", {{0, 0, 4}, {4, 0, 0}, {-4, 0, 0}}, 0},
                      NearestCase{"DistanceIsThreeDimensional", {{3, 0, 0}, {0, 2.9f, 0}}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// No step runs here, so the targets set by hand are the only ones the search can count.
TEST_F(UnitTest, SpreadUnitTakesTheNearestOpponentThatIsNotTakenAndRaisesTheLimitWhenAllAre) {
  Object* near = marker("Enemy", Vec3(2, 0, 0));
  Object* far = marker("Enemy", Vec3(6, 0, 0));
  Unit& a = spawn("Single", Vec3(0));
  Unit& b = spawn("Single", Vec3(0, 0, 0.5f));
  Unit& c = spawn("Single", Vec3(0, 0, 1));
  for (Unit* u : {&a, &b, &c}) u->spread = true;
  a.currentTarget = near;
  // b: near is taken by a, far is free.
  b.maxAlliesPerEnemy = 1;
  EXPECT_EQ(b.findCurrentTarget(), far);
  // A free opponent was found in the first pass, so the limit has no reason to rise.
  EXPECT_EQ(b.maxAlliesPerEnemy, 1);
  b.currentTarget = far;
  // c: both taken once; one pass fails, the limit rises to 2 for good and the nearest wins.
  EXPECT_EQ(c.findCurrentTarget(), near);
  EXPECT_EQ(c.maxAlliesPerEnemy, 2);
}

// The shooter already aims at the near opponent. Were it counted, that opponent would be taken and
// the search would return the one at 6 instead.
TEST_F(UnitTest, ArchersAreNotCountedAsAttackers) {
  Object* near = marker("Enemy", Vec3(2, 0, 0));
  marker("Enemy", Vec3(6, 0, 0));
  Unit& shooter = spawn("Single", Vec3(0));
  shooter.object().addComponent<Archer>();
  shooter.currentTarget = near;
  Unit& u = spawn("Single", Vec3(0));
  u.spread = true;
  EXPECT_EQ(u.findCurrentTarget(), near);
}

// The unit's own current target is part of the count. At the first search it has none, so the near
// opponent is free; at the next one the unit itself fills the limit of 1 there and only the far
// one is left.
TEST_F(UnitTest, SpreadUnitCountsItselfAndMovesToAFreeOpponentAtTheNextRetargeting) {
  Object* near = marker("Enemy", Vec3(2, 0, 0));
  Object* far = marker("Enemy", Vec3(6, 0, 0));
  Unit& u = spawn("Single", Vec3(0));
  u.spread = true;
  fixedSteps();
  ASSERT_EQ(u.currentTarget.get(), near) << "nobody attacks yet: the nearest";
  fixedSteps(97);  // 1.96 s
  EXPECT_EQ(u.currentTarget.get(), near);
  // One step, then 97, then 4 make 102 steps of 0.02 s, or 2.04 s, just past the retargeting
  // period.
  fixedSteps(4);  // past 2 s
  EXPECT_EQ(u.currentTarget.get(), far) << "it is itself the one attacker of the near opponent";
}

// With nobody to find, each pass fails and raises the limit. The search has to end by itself: from
// 1, three hundred raises of one give the 301 checked below, with a single error logged.
TEST_F(UnitTest, SpreadSearchWithNoOpponentsLogsInfiniteLoopRaisesTheLimitAndKeepsTheTarget) {
  Unit& u = spawn("Single", Vec3(0));
  u.spread = true;
  fixedSteps();
  Object* gone = marker("Untagged", Vec3(1, 0, 0));
  // Set by hand after the first step, so that a failed search which cleared the target would be
  // noticed.
  u.currentTarget = gone;
  std::vector<std::string> errors;
  const int listener = Log::addListener([&](LogLevel level, std::string_view msg) {
    if (level == LogLevel::error) errors.emplace_back(msg);
  });
  Log::setQuiet(true);
  fixedSteps(101);
  Log::setQuiet(false);
  Log::removeListener(listener);
  EXPECT_EQ(errors, std::vector<std::string>{"Infinite loop"});
  EXPECT_EQ(u.maxAlliesPerEnemy, 301);
  EXPECT_EQ(u.currentTarget.get(), gone);
}

// One step is enough here: a target that no longer carries the opponent tag is replaced at once,
// without waiting for the two-second retargeting.
TEST_F(UnitTest, ATargetThatLosesItsTagIsReplacedInTheNextStep) {
  Object* first = marker("Enemy", Vec3(2, 0, 0));
  Object* second = marker("Enemy", Vec3(5, 0, 0));
  Unit& u = spawn("Single", Vec3(0));
  fixedSteps();
  ASSERT_EQ(u.currentTarget.get(), first);
  first->setTag("Untagged");
  fixedSteps();
  EXPECT_EQ(u.currentTarget.get(), second);
}

// The flag is set before the unit's first step, and that step must clear it.
TEST_F(UnitTest, SpreadIsForcedOffForTheEnemySide) {
  Unit& blue = spawn("SingleBlue", Vec3(0));
  blue.spread = true;
  fixedSteps();
  EXPECT_FALSE(blue.spread);
}

// ---- chasing and attacking -----------------------------------------------------------------

TEST_F(UnitTest, ChasesToTheTargetAndAttacksWithinStoppingDistanceFacingIt) {
  Object* enemy = marker("Enemy", Vec3(10, 0, 0));
  Unit& u = spawn("Single", Vec3(0));
  auto* agent = u.getComponent<TestAgent>();
  auto* anim = u.getComponent<TestAnimator>();
  auto* dust = u.object().transform().find("dust")->object().getComponent<TestParticles>();
  fixedSteps();
  EXPECT_EQ(agent->destination, Vec3(10, 0, 0));
  EXPECT_FALSE(agent->stopped);
  EXPECT_FALSE(anim->getBool("Attacking"));
  EXPECT_TRUE(dust->playing) << "dust while running";
  EXPECT_FLOAT_EQ(u.DistanceToTarget, 10);

  enemy->transform().setPosition(Vec3(0, 0.5f, 1.2f));  // within reach (3D distance 1.3), a little higher
  fixedSteps();
  EXPECT_TRUE(anim->getBool("Attacking"));
  // The target is 0.5 higher, so a turn straight at it would give a forward z of 1.2 / 1.3, about
  // 0.92. A value of 1 shows that the height was left out.
  EXPECT_NEAR(u.transform().forward().z, 1, 1e-5) << "a horizontal turn toward it";
  // The dust is checked one step after the attack began, not in the same step.
  fixedSteps();
  EXPECT_FALSE(dust->playing) << "no dust while attacking";

  // Eight metres is out of reach again, so the attack must end although the target is unchanged.
  enemy->transform().setPosition(Vec3(0, 0, 8));
  fixedSteps();
  EXPECT_FALSE(anim->getBool("Attacking"));
}

// Being off balance and being limp each have to stop an attack alone, so the test clears one
// before it sets the other. The opponent stays within reach throughout, which leaves the ragdoll's
// state as the only reason for a change.
TEST_F(UnitTest, ARagdollUnitOffBalanceOrLimpStopsItsAttack) {
  marker("Enemy", Vec3(1, 0, 0));
  Unit& u = spawn("Puppet", Vec3(0));
  auto* anim = u.getComponent<TestAnimator>();
  fixedSteps();
  ASSERT_TRUE(anim->getBool("Attacking"));
  u.isPuppet_LoseBalance = true;
  fixedSteps();
  EXPECT_FALSE(anim->getBool("Attacking"));
  fixedSteps();
  EXPECT_FALSE(anim->getBool("Attacking")) << "does not start again while off balance";
  // Balance returns in the same step as the pin drops to 0, so only limpness can hold the attack
  // back now.
  u.isPuppet_LoseBalance = false;
  ragdollOf(u).pin = 0;
  fixedSteps();
  EXPECT_FALSE(anim->getBool("Attacking")) << "limp";
  ragdollOf(u).pin = 1;
  fixedSteps();
  EXPECT_TRUE(anim->getBool("Attacking"));
}

// The first unit takes its first step while the flag is false and must stay kinematic after the
// flag turns true. The second takes its first step with the flag already true and becomes active.
TEST_F(UnitTest, TheSharedBattleFlagIsReadInTheFirstStepOnly) {
  manager->isBattleStart = false;
  Unit& late = spawn("Puppet", Vec3(0));
  fixedSteps();
  manager->isBattleStart = true;
  fixedSteps();
  EXPECT_TRUE(ragdollOf(late).kinematic) << "the flag came too late for this unit";
  Unit& early = spawn("Puppet", Vec3(5, 0, 0));
  fixedSteps();
  EXPECT_FALSE(ragdollOf(early).kinematic) << "switched to active mode";
}

// ---- damage, falls, blood ------------------------------------------------------------------

struct DamageCase {
  const char* name;
  std::vector<float> hits;  // on 100 lives
  bool crossed;              // the badly-hurt threshold counts as crossed
  // False here means that nothing is checked, not that the unit must stay unbloodied; the same
  // holds for mustFall.
  bool mustBleed;            // on the last hit, whatever the draws
  bool mustFall;
};

// Each row is a series of hits on a fresh unit, and only the last hit is judged.
class Damage : public UnitTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(Damage, TheFirstCrossingOfFortyPercentAndEveryFatalHitBelowItAlwaysBleed) {
  const DamageCase& c = GetParam();
  // Bleeding and falling partly depend on random draws. What a row demands must therefore hold for
  // each of 25 seeds, not just for a lucky one.
  for (uint64_t seed = 1; seed <= 25; seed++) {
    // All seeds run within one test, so the fixture is set up again by hand after the reset. Each
    // seed then starts with a new unit on full lives and no targets or damage from the seed
    // before.
    engine().reset();
    SetUp();
    // Seeded before the spawn, so that draws made while the unit starts repeat as well.
    Random::seed(seed);
    Unit& u = spawn("Puppet", Vec3(0));
    fixedSteps();
    TestRagdoll& ragdoll = ragdollOf(u);
    // Deals all hits but the last. Writing i + 1 < size avoids size() - 1, which would wrap round
    // for an empty list.
    for (size_t i = 0; i + 1 < c.hits.size(); i++) u.Take_Damage(c.hits[i]);
    // An earlier hit may already have made the body limp. Pinning it again ensures that a pin of 0
    // below comes from the last hit.
    ragdoll.pin = 1;
    // Earlier hits may have drawn blood too, so the last one is measured as a difference.
    const int spurtsBefore = bloodSpurts();
    u.Take_Damage(c.hits.back());
    EXPECT_EQ(u.ishealth_To_fallDown, c.crossed) << "seed " << seed;
    if (c.mustBleed) {
      EXPECT_EQ(bloodSpurts(), spurtsBefore + 1) << "seed " << seed;
    }
    if (c.mustFall) {
      EXPECT_EQ(ragdoll.pin, 0) << "seed " << seed;
    }
  }
}

// The threshold is 40 of 100 lives and must be passed, not just met: 60 leaves 40 and does not
// cross, 60.01 leaves 39.99 and does, and 30 + 20 + 10.5 leaves 39.5. In the last two rows the
// first hit of 61 already crosses, so the bleeding on the last hit comes from its being fatal, at
// exactly 0 or at -11.
INSTANTIATE_TEST_SUITE_P(
    Thresholds, Damage,
    ::testing::Values(DamageCase{"ExactlyFortyPercentDoesNotCross", {60}, false, false, false},
                      DamageCase{"JustBelowCrosses", {60.01f}, true, true, true},
                      DamageCase{"CrossingInSeveralHits", {30, 20, 10.5f}, true, true, true},
                      DamageCase{"BelowThresholdAHitToZero", {61, 39}, true, true, false},
                      DamageCase{"BelowThresholdAHitBelowZero", {61, 50}, true, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The impact test further down shows a plain damage of 10, so the bounds of 8 and 12 mean a ratio
// between 0.8 and 1.2. Five blows sample the draw, and even at 12 each they leave 40 of the 100
// lives.
TEST_F(UnitTest, ADirectBlowCostsTheTargetItsDamageTimesTheRatio) {
  Unit& red = spawn("Single", Vec3(0));
  Unit& blue = spawn("SingleBlue", Vec3(1, 0, 0));
  fixedSteps();
  // The blow lands on the current target, so the test first makes sure that this is the blue unit.
  ASSERT_EQ(red.currentTarget.get(), &blue.object());
  for (int i = 0; i < 5; i++) {
    const float before = blue.lives;
    red.Hit_Target();
    EXPECT_GE(before - blue.lives, 8.0f);
    EXPECT_LE(before - blue.lives, 12.0f);
  }
  EXPECT_TRUE(red.isHitTarget);
}

// While the weapon trigger is in use, the blow only sets the mark and the target keeps all its
// lives. With the flag off, the same call deals the damage directly.
TEST_F(UnitTest, ARagdollUnitWithAWeaponTriggerOnlyMarksTheBlow) {
  Unit& red = spawn("Puppet", Vec3(0));
  Unit& blue = spawn("SingleBlue", Vec3(1, 0, 0));
  fixedSteps();
  red.Hit_Target();
  EXPECT_TRUE(red.isHitTarget);
  EXPECT_EQ(blue.lives, 100);
  red.isUse_WeaponTrigger = false;
  red.Hit_Target();
  EXPECT_LT(blue.lives, 100);
}

// The second blow comes at 0.3 s and moves the reset from 0.5 s to 0.8 s. The mark must therefore
// still stand at 0.65 s, when the first reset would have passed, and be gone at 0.85 s.
TEST_F(UnitTest, TheBlowMarkClearsHalfASecondAfterTheLastBlow) {
  Unit& red = spawn("Single", Vec3(0));
  spawn("SingleBlue", Vec3(1, 0, 0));
  fixedSteps();
  red.Hit_Target();
  engine().advance(0.3);
  red.Hit_Target();  // restarts the reset
  engine().advance(0.35);
  EXPECT_TRUE(red.isHitTarget);
  engine().advance(0.2);
  EXPECT_FALSE(red.isHitTarget);
}

// A bare marker with the right tag is a valid target but carries no Unit to hurt. Both kinds of
// damage must cope with that, and not even the blow mark may be set.
TEST_F(UnitTest, ABlowWithoutAUnitTargetDoesNothing) {
  Unit& red = spawn("Single", Vec3(0));
  Object* dummy = marker("Enemy", Vec3(1, 0, 0));
  fixedSteps();
  ASSERT_EQ(red.currentTarget.get(), dummy);
  red.Hit_Target();
  red.Push_Do_Damage_4_Target();
  EXPECT_FALSE(red.isHitTarget);
}

// Exactly 10 of 100 lives go, with no random ratio, so equality can be checked.
TEST_F(UnitTest, ImpactDamageGoesToTheCurrentTargetWithoutRatio) {
  Unit& red = spawn("Single", Vec3(0));
  Unit& blue = spawn("SingleBlue", Vec3(1, 0, 0));
  fixedSteps();
  red.Push_Do_Damage_4_Target();
  EXPECT_EQ(blue.lives, 90);
}

// A new fall does not cancel the routine of an earlier one. The falls at 0 s and 0.6 s each raise
// the pin a second later, at 1.0 s and 1.6 s, so the history gains its first 1 by 1.1 s and its
// second by 1.7 s.
TEST_F(UnitTest, EveryFallStandsUpOneSecondLater) {
  Unit& u = spawn("Puppet", Vec3(0));
  fixedSteps();
  TestRagdoll& ragdoll = ragdollOf(u);
  u.Ozo_Puppet_FallDown();
  EXPECT_EQ(ragdoll.pin, 0);
  engine().advance(0.6);
  u.Ozo_Puppet_FallDown();
  engine().advance(0.5);
  EXPECT_EQ(ragdoll.pin, 1) << "the first fall's routine stands it up";
  EXPECT_EQ(ragdoll.pinHistory, (std::vector<float>{0, 0, 1}));
  engine().advance(0.6);
  EXPECT_EQ(ragdoll.pinHistory, (std::vector<float>{0, 0, 1, 1}));
}

// The mark is cleared by time alone, somewhere between 0.45 s and 0.55 s after it was set, with no
// further call from whoever set it.
TEST_F(UnitTest, ThePushMarkClearsItselfOnTheUnit) {
  Unit& u = spawn("Single", Vec3(0));
  fixedSteps();
  u.markHitBomd();
  engine().advance(0.45);
  EXPECT_TRUE(u.isHitBomd);
  engine().advance(0.1);
  EXPECT_FALSE(u.isHitBomd);
}

TEST_F(UnitTest, TheHealthBarShowsFromTheFirstDamageAndFollowsLives) {
  Unit& u = spawn("Single", Vec3(0));
  Object& health = u.transform().find("Health")->object();
  auto* bar = health.transform().find("Healthbar")->object().getComponent<HealthBar>();
  // The bar turns with the main camera, which is found by its tag. From z = -10 the view through
  // the unit at the origin runs along +z, hence the forward z of 1 at the end.
  Object* camera = createObject("Camera");
  camera->setTag("MainCamera");
  camera->addComponent<Camera>();
  camera->transform().setPosition(Vec3(0, 0, -10));
  fixedSteps(3);
  // An unhurt unit keeps its bar hidden even while it is stepped, though the value is already set
  // to full.
  EXPECT_FALSE(health.activeSelf());
  EXPECT_EQ(bar->value, 1) << "full";
  u.Take_Damage(25);
  fixedSteps();
  EXPECT_TRUE(health.activeSelf());
  EXPECT_FLOAT_EQ(bar->value, 0.75f) << "75 of 100 lives";
  EXPECT_NEAR(health.transform().forward().z, 1, 1e-5) << "faces along the camera's view through the unit";
}

// ---- death ---------------------------------------------------------------------------------

struct DeathCase {
  const char* kind;
  float lives;
  bool dies;
};

// The rows cross the two kinds of body with a life just at and just below the limit.
class Death : public UnitTest, public ::testing::WithParamInterface<DeathCase> {};

TEST_P(Death, LifeBelowOneKillsInTheNextStepAndTheUnitStopsCountingForItsSide) {
  const DeathCase& c = GetParam();
  Unit& u = spawn(c.kind, Vec3(2, 0, 3));
  // A Ref, because the single-object unit is destroyed during the test and the pointer must be
  // seen to turn null.
  Ref<Object> unitObject = &u.object();
  fixedSteps();
  // Written directly rather than through Take_Damage, so the fixed step alone has to notice the
  // low life.
  u.lives = c.lives;
  EXPECT_EQ(world().countWithTag("Knight"), 1) << "nothing happens before the next step";
  fixedSteps();
  EXPECT_EQ(u.dead, c.dies) << "the next fixed step decides";
  step();  // a single-object unit goes at the end of the frame
  // A dead ragdoll is still in the world, so the count falls only because the unit gave up its
  // side's tag.
  EXPECT_EQ(world().countWithTag("Knight"), c.dies ? 0 : 1);
  // The rest describes what a death leaves behind, which a survivor does not have.
  if (!c.dies) return;
  if (std::string(c.kind) == "Puppet") {
    ASSERT_TRUE(unitObject) << "a ragdoll body stays where it fell";
    EXPECT_EQ(unitObject->layer(), 10);
    EXPECT_FALSE(unitObject->transform().find("Health")->object().activeSelf());
    EXPECT_FALSE(unitObject->transform().find("SpriteShadow")->object().activeSelf());
    EXPECT_FALSE(unitObject->getComponent<AudioSource>()->enabled());
    EXPECT_TRUE(ragdollOf(*unitObject->getComponent<Unit>()).killed);
  } else {
    EXPECT_FALSE(unitObject) << "replaced by its dead body";
    // The dead body is a new object made where the unit stood, on the same layer 10 as a fallen
    // ragdoll.
    Object* corpse = world().find("Corpse(Clone)");
    ASSERT_TRUE(corpse);
    EXPECT_EQ(corpse->layer(), 10);
    EXPECT_EQ(corpse->transform().position(), Vec3(2, 0, 3));
  }
}

// Exactly 1 life still lives and 0.99 dies, so the limit is a strict comparison with 1 and not
// with 0.
INSTANTIATE_TEST_SUITE_P(Shapes, Death,
                         ::testing::Values(DeathCase{"Single", 1, false}, DeathCase{"Single", 0.99f, true},
                                           DeathCase{"Puppet", 1, false}, DeathCase{"Puppet", 0.99f, true}),
                         [](const auto& info) {
                           return std::string(info.param.kind) + (info.param.dies ? "Dies" : "Lives");
                         });

// Lives are untouched here; the height alone kills, and the unit loses its tag as in any other
// death.
TEST_F(UnitTest, AUnitThatFallsOffTheWorldDies) {
  Unit& u = spawn("Puppet", Vec3(0));
  fixedSteps();
  u.transform().setPosition(Vec3(0, -100.5f, 0));
  fixedSteps();
  EXPECT_TRUE(u.dead);
  EXPECT_EQ(u.object().tag(), "Untagged");
}

// ---- nothing left to fight -----------------------------------------------------------------

TEST_F(UnitTest, InTheCampaignIdleUnitsWanderToGroundPointsInTheWalkArea) {
  Object* areaObject = createObject("WalkArea");
  auto& area = areaObject->addComponent<WalkArea>();
  // The box of 4 by 6 by 2 around (10, 0, 0) spans x from 8 to 12 and z from -1 to 1. Its top lies
  // at y = 3, so a ray from there needs a length of 6 to reach the bottom.
  area.center = Vec3(10, 0, 0);
  area.area = Vec3(4, 6, 2);
  int rays = 0;
  CombatPhysics::get().raycast = [&](Vec3 origin, Vec3 dir, float maxDistance) -> std::optional<Vec3> {
    EXPECT_EQ(dir, Vec3(0, -1, 0));
    EXPECT_EQ(maxDistance, 6);
    EXPECT_EQ(origin.y, 3);
    if (rays++ == 0) return std::nullopt;  // the first draw misses the ground
    return Vec3(origin.x, 0, origin.z);
  };
  Unit& u = spawn("Single", Vec3(0));
  auto* agent = u.getComponent<TestAgent>();
  // Starts at 3 so that the change to 2 for wandering shows.
  agent->stopping = 3;
  fixedSteps();
  EXPECT_FALSE(u.randomTarget) << "a miss is drawn again in the next step";
  EXPECT_FALSE(agent->destination);
  fixedSteps();
  ASSERT_TRUE(agent->destination);
  const Vec3 d = *agent->destination;
  EXPECT_GE(d.x, 8);
  EXPECT_LE(d.x, 12);
  EXPECT_GE(d.z, -1);
  EXPECT_LE(d.z, 1);
  EXPECT_EQ(agent->stopping, 2);
  fixedSteps();
  EXPECT_EQ(rays, 2) << "the point is kept until the unit comes within 3 of it";
  // At 2.9 from the point the unit counts as arrived, so the next step draws a new one and casts
  // the third ray.
  u.transform().setPosition(d + Vec3(0, 0, 2.9f));
  fixedSteps();
  EXPECT_EQ(rays, 3);
}

// The ground at the world's origin is a place like any other to wander to.
TEST_F(UnitTest, AWanderPointAtTheOriginIsKept) {
  Object* areaObject = createObject("WalkArea");
  auto& area = areaObject->addComponent<WalkArea>();
  area.area = Vec3(1, 6, 1);
  int rays = 0;
  CombatPhysics::get().raycast = [&](Vec3, Vec3, float) -> std::optional<Vec3> {
    rays++;
    return Vec3(0);
  };
  // The unit starts 20 away from the point, so it cannot count as arrived. A second ray could only
  // mean that a point of all zeros was taken for no point at all.
  Unit& u = spawn("Single", Vec3(20, 0, 0));
  fixedSteps(2);
  EXPECT_EQ(rays, 1) << "the point is drawn once and kept";
  EXPECT_EQ(u.getComponent<TestAgent>()->destination, Vec3(0));
}

TEST_F(UnitTest, InTheSandboxSurvivorsGoIdleAndSilent) {
  Object* controller = createObject("Sandbox");
  controller->setActive(false);  // asleep: no catalog needed
  // The controller object is inactive, so the match is told of it by hand. That is enough to make
  // the unit act as in the sandbox, where it goes idle instead of wandering when no opponent is
  // left.
  SandboxMatch::woke(controller->addComponent<CharacterPlacement_SB>());
  Unit& u = spawn("Single", Vec3(0));
  auto* anim = u.getComponent<TestAnimator>();
  // Set beforehand, so that the step has something to clear.
  anim->bools["Start"] = true;
  fixedSteps();
  EXPECT_EQ(anim->state, "Idle");
  EXPECT_FALSE(anim->getBool("Start"));
  EXPECT_FALSE(u.getComponent<AudioSource>()->enabled());
  EXPECT_FALSE(u.getComponent<TestAgent>()->enabled());
}

// ---- sounds --------------------------------------------------------------------------------

TEST_F(UnitTest, GreetingUsesTheUnitsOwnClipsOrTheManagersDefault) {
  Unit& u = spawn("Single", Vec3(0));
  u.SoundHello();
  u.SoundDie();
  EXPECT_EQ(sound.played, std::vector<std::string>{"hello"}) << "no death clips: silent";
  // Emptied so that the second check sees only what the unit's own clips add.
  sound.played.clear();
  // Ten silent samples suffice, since the recorded entry shows the clip's name and not its sound.
  ClipRef clip = AudioClip::fromSamples("hi", std::vector<float>(10, 0.0f));
  u.au_Hello = {clip};
  u.au_Die = {clip};
  u.SoundHello();
  u.SoundDie();
  EXPECT_EQ(sound.played, (std::vector<std::string>{"oneShot:hi", "oneShot:hi"}));
}

}  // namespace
}  // namespace bs

// Shooters, arrows and their explosions: the shot's timing and throw, what an arrow does with the
// first shield, body or ground it touches, where it sticks, its 5 s life, and who the explosion
// pushes and hurts. Arrows are real rigid bodies in the engine's physics world.
#include <gtest/gtest.h>

#include <cmath>

#include "combat/Archer.h"
#include "combat/Archer_Ozo.h"
#include "combat/Arrow.h"
#include "combat/Arrow_explore.h"
#include "combat/Ozo_TriggerPusher_Bomb.h"
#include "combat/unit_fixture.h"
#include "platform/core/random.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigidbody.h"

namespace bs {
namespace {

// Puts arrows, their explosions and the two shooter components through their rules in a small
// world built from content templates. Most arrow and explosion tests call the contact or blast
// method directly, so the result does not hang on collision timing, while a few let the physics
// engine or the animator bring the event about. Each test then reads what is left behind: lives,
// parent, velocity, sounds, tags and live arrows. Units are spawned and given fixed steps before
// something strikes them, and objects that may be destroyed are watched through a Ref, which turns
// false once they are gone.
constexpr const char* kArrow = R"({"name": "Arrow", "components": [
    {"type": "Rigidbody", "mass": 0.7},
    {"type": "BoxCollider", "isTrigger": true, "size": [0.05, 0.05, 0.8]},
    {"type": "Arrow"}]})";

// Keeps the templates and helpers shared by the parameterised suites below, which derive from it
// so that each case starts with the same arrows, explosion and bowman.
class Archers : public testing::UnitFixture {
 protected:
  // The base fixture is set up first, then the shots, then the shooter that names them. Bolt and
  // Bowman refer to other templates by path, so renaming a file here means changing those strings
  // too.
  void SetUp() override {
    UnitFixture::SetUp();
    writeContent("Shots/Arrow.json", kArrow);
    // The bomb child has its automatic attack off, so a test can read the damage and tag it
    // received without the bomb also changing the units' lives by itself.
    writeContent("Shots/Blast.json", R"({"name": "Blast", "components": [{"type": "Arrow_explore", "Addition_Damage": 2}],
        "children": [{"name": "Fire", "components": [{"type": "Ozo_TriggerPusher_Bomb", "isAuto_Attacking": false}]}]})");
    // Bolt is the plain arrow plus an explosion. It inherits the rigid body and trigger from its
    // base, which arrow() relies on when it sets the velocity.
    writeContent("Shots/Bolt.json", R"({"base": "Shots/Arrow", "components": [{"type": "Arrow", "arrowExplosion_refabs": "Shots/Blast"}]})");
    // A red bow archer: its spawn point is in front of its chest.
    writeContent("Units/Bowman.json", R"({"base": "Units/Single", "components": [
        {"type": "Archer", "arrow": "Shots/Arrow", "arrowSpawner": "Spawn", "animationArrow": "Hand arrow"},
        {"type": "Archer_Ozo", "arrow": "Shots/Arrow", "arrowSpawner": "Spawn"}],
      "children": [{"name": "Spawn", "position": [0, 1.4, 0.5]}, {"name": "Hand arrow", "active": false}]})");
  }

  // An arrow of the red side (it attacks "Enemy"), flying along +z at 20 m/s.
  Arrow& arrow(const std::string& kind = "Arrow", Vec3 at = Vec3(0, 1, 0)) {
    // No shooter is involved, so velocity, side, damage and sounds are filled in by hand. The
    // reference returned dies with the object: a test that expects the arrow to be removed has to
    // take a Ref before stepping.
    Object* o = Resources::load<Template>("Shots/" + kind)->instantiate(at, Quat(1, 0, 0, 0));
    o->getComponent<Rigidbody>()->setVelocity(Vec3(0, 0, 20));
    Arrow& a = *o->getComponent<Arrow>();
    a.Attack_Tag = "Enemy";
    a.myDamage = 10;
    a.auTouch_Shield = clip("clank");
    a.auTouch_Body = clip("thunk");
    a.auTouch_Ground = clip("thud");
    return a;
  }
  static Vec3 velocityOf(Arrow& a) { return a.getComponent<Rigidbody>()->velocity(); }
  // Both sides' shields carry the same "Shield" tag, so an arrow can tell friend from foe only by
  // the unit the shield hangs below. That is why the owner's transform is the parent.
  Object* shieldOf(Unit& owner) {
    Object* shield = Engine::running().world().createObject("Shield", &owner.transform());
    shield->setTag("Shield");
    return shield;
  }
  // The box is 1 m high and centred at y = -0.5, which puts its upper face at y = 0, a metre below
  // where arrow() starts a shot.
  Object* ground() {
    Object* g = createObject("Ground");
    g->setTag("Battle ground");
    g->addComponent<BoxCollider>().setSize(Vec3(40, 1, 40));
    g->transform().setPosition(Vec3(0, -0.5f, 0));
    return g;
  }
  // Its Unit stays off: the tests play its target and its attack animation themselves.
  Unit& bowman(Vec3 at = Vec3(0)) {
    // Only the Unit component is switched off. Both shooters on the object stay enabled, so the
    // bow still reacts to the animator, and the thrower is fired by calling Ozo_Shoot().
    Unit& u = spawn("Bowman", at);
    u.setEnabled(false);
    return u;
  }
  // Counts arrows in the whole world, stuck and flying alike, so a test that uses it must account
  // for every arrow it has created itself.
  static int arrowsAlive() { return static_cast<int>(Engine::running().world().findObjectsOfType<Arrow>().size()); }
};

// ---- arrow contacts ---------------------------------------------------------------------------

struct TouchCase {
  const char* name;
  const char* struck;  // "enemy shield", "ally shield", "enemy body", "ally body", "ground", "post"
  bool keepAfterExplosion;
  // A factor of 1 also tells the test that the arrow passed through. With -0.4 a shot at 20 m/s
  // comes back at 8 m/s. For removed arrows the speed is not compared; the 0 just marks the
  // contact as one that counted.
  float velocityFactor;  // of the flight velocity afterwards (0: stopped)
  bool hurts;
  bool removed;
  const char* sound;  // "" for none
};

class ArrowTouch : public Archers, public ::testing::WithParamInterface<TouchCase> {};

// Plays one contact per case, then a second one with the enemy body whenever the first should have
// used the arrow up. Blue and red stand 3 m down the range, beyond what one frame of flight
// covers, so the contacts come from the calls below.
TEST_P(ArrowTouch, ShieldsOfTheAttackedSideThrowItBackBodiesHoldItTheGroundRemovesIt) {
  const TouchCase& c = GetParam();
  Unit& blue = spawn("SingleBlue", Vec3(0, 0, 3));
  Unit& red = spawn("Single", Vec3(2, 0, 3));
  fixedSteps();
  Arrow& a = arrow();
  a.isArrow_Stay = c.keepAfterExplosion;
  // Ground contact destroys the arrow by the end of the step, after which the reference `a` is
  // dead. The Ref is what can still be asked.
  const Ref<Object> shot = &a.object();
  // Copied into a std::string so that the comparisons below compare text; on the raw char pointers
  // == would compare addresses. A name that matches none of them gives the untagged post.
  const std::string struck = c.struck;
  Object* target = struck == "enemy shield" ? shieldOf(blue)
                   : struck == "ally shield" ? shieldOf(red)
                   : struck == "enemy body"  ? &blue.object()
                   : struck == "ally body"   ? &red.object()
                   : struck == "ground"      ? ground()
                                             : createObject("post");

  a.onTouch(*target);
  const bool passed = c.velocityFactor == 1;
  // In the ground case the arrow object still exists here, as removal waits for the step, so it
  // has to be inert already and must not hurt blue.
  if (!passed) a.onTouch(blue.object());  // once the first contact counted, later ones never do

  EXPECT_EQ(blue.lives < 100, c.hurts);
  EXPECT_EQ(red.lives, 100) << "nothing hurts its own side";
  // The whole list is compared, so a second contact that counted would show up as an extra "thunk"
  // even where the lives check could not tell one hit from two.
  EXPECT_EQ(soundsPlayed(), c.sound[0] ? std::vector<std::string>{c.sound} : std::vector<std::string>{});
  step();
  EXPECT_EQ(!shot, c.removed);
  if (c.removed) return;
  // The slack of 0.5 m/s leaves room for the speed gravity adds during the step.
  EXPECT_NEAR(glm::length(velocityOf(a) - Vec3(0, 0, 20) * c.velocityFactor), 0, 0.5f);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ArrowTouch,
    ::testing::Values(TouchCase{"EnemyShieldBouncesBackHarmless", "enemy shield", false, -0.4f, false, false, "oneShot:clank"},
                      TouchCase{"AllyShieldIsPassed", "ally shield", false, 1, false, false, ""},
                      TouchCase{"EnemyBodyStopsAndHurts", "enemy body", false, 0, true, false, "oneShot:thunk"},
                      TouchCase{"AllyBodyIsPassed", "ally body", false, 1, false, false, ""},
                      TouchCase{"GroundRemoves", "ground", false, 0, false, true, "oneShot:thud"},
                      TouchCase{"GroundRemovesEvenAKeptArrow", "ground", true, 0, false, true, "oneShot:thud"},
                      TouchCase{"UntaggedIsPassed", "post", false, 1, false, false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Two flags keep a bounced arrow harmless. The test raises isTouchEnable again by hand, so
// isStay_Enable alone has to prevent the damage and the sticking.
TEST_F(Archers, AfterAShieldBounceTheArrowNeitherSticksNorTurns) {
  Unit& blue = spawn("SingleBlue", Vec3(0, 0, 3));
  fixedSteps();
  Arrow& a = arrow();
  a.onTouch(*shieldOf(blue));
  EXPECT_FALSE(a.isStay_Enable);
  EXPECT_FALSE(a.isTouchEnable);
  a.isTouchEnable = true;  // even were it to react again, it may no longer stick
  a.onTouch(blue.object());
  EXPECT_EQ(blue.lives, 100);
  EXPECT_EQ(a.transform().parent(), nullptr);
}

struct StickCase {
  const char* name;
  const char* kind;     // the struck unit
  const char* struck;   // path below its root of the collider's object, "" for the root
  const char* holder;   // path below its root of what the arrow sticks in
  bool hurts;
};

class ArrowSticks : public Archers, public ::testing::WithParamInterface<StickCase> {};

// Separates where an arrow sticks from whether it hurts. A hit on a puppet's chest or on its unit
// object ends up on the pelvis either way, but lives drop only when the struck object itself holds
// the Unit.
TEST_P(ArrowSticks, InTheRagdollsFirstMuscleElseInTheStruckObjectAndHurtsOnlyThroughTheUnitObject) {
  const StickCase& c = GetParam();
  Unit& blue = spawn(c.kind, Vec3(0, 0, 3));
  fixedSteps();
  Transform& root = *blue.transform().root();
  Object& struck = c.struck[0] ? root.find(c.struck)->object() : root.object();
  // Chest and Health are given the side's tag so that the arrow takes them for an enemy body; the
  // missing damage in those cases then comes from the absent Unit, not from the tag.
  struck.setTag("Enemy");
  Arrow& a = arrow();
  // Taken before the touch, because reparenting could shift the arrow if its local position were
  // kept instead of its world position.
  const Vec3 before = a.transform().position();

  a.onTouch(struck);

  Transform& holder = c.holder[0] ? *root.find(c.holder) : root;
  EXPECT_EQ(a.transform().parent(), &holder);
  EXPECT_NEAR(glm::length(a.transform().position() - before), 0, 1e-4f) << "it keeps its world pose";
  // A kinematic body is not moved by forces or gravity, so the arrow follows its parent instead of
  // falling out of it.
  EXPECT_TRUE(a.getComponent<Rigidbody>()->isKinematic());
  EXPECT_EQ(blue.lives < 100, c.hurts);
  // The unit was spawned at x = 0, so moving its root to x = 5 must carry the arrow from x = 0 to
  // x = 5 through the holder, whichever part that is.
  root.setPosition(Vec3(5, 0, 3));
  fixedSteps();
  EXPECT_NEAR(a.transform().position().x, before.x + 5, 1e-3f) << "it moves with what holds it";
}

INSTANTIATE_TEST_SUITE_P(Cases, ArrowSticks,
                         ::testing::Values(StickCase{"RagdollUnitObject", "PuppetBlue", "Unit", "Ragdoll/Pelvis", true},
                                           StickCase{"RagdollChest", "PuppetBlue", "Ragdoll/Chest", "Ragdoll/Pelvis", false},
                                           StickCase{"PlainUnit", "SingleBlue", "", "", true},
                                           StickCase{"PlainUnitsChild", "SingleBlue", "Health", "Health", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Both arrows are spawned at the same moment and one is stuck at once. Checking at 4.9 s and again
// at 5.1 s shows that sticking neither restarts nor stops the countdown.
TEST_F(Archers, EveryArrowIsGoneFiveSecondsAfterItWasSpawnedStuckOrNot) {
  Unit& blue = spawn("SingleBlue", Vec3(0, 0, 3));
  fixedSteps();
  const Ref<Object> flying = &arrow().object();
  Arrow& stuck = arrow();
  stuck.onTouch(blue.object());
  const Ref<Object> held = &stuck.object();
  flying->getComponent<Rigidbody>()->setUseGravity(false);
  Engine::running().advance(4.9);
  EXPECT_TRUE(flying && held);
  Engine::running().advance(0.2);
  EXPECT_FALSE(flying);
  EXPECT_FALSE(held);
  EXPECT_EQ(blue.lives < 100, true);
}

// The velocity points 45 degrees up while the arrow was created facing +z. Had it not turned, the
// dot product would be about 0.71 rather than 1. The velocity is read after the step, so gravity's
// share is included.
TEST_F(Archers, InFlightTheArrowTurnsAlongItsVelocity) {
  Arrow& a = arrow();
  a.getComponent<Rigidbody>()->setVelocity(Vec3(0, 10, 10));
  step();
  const Vec3 heading = a.transform().forward();
  EXPECT_NEAR(glm::dot(heading, glm::normalize(velocityOf(a))), 1, 1e-3f);
}

TEST_F(Archers, AThrownArrowStrikesAUnitThroughThePhysicsTrigger) {
  Unit& blue = spawn("SingleBlue", Vec3(0, 0, 4));
  blue.object().addComponent<CapsuleCollider>().setIsTrigger(true);
  fixedSteps();
  Arrow& a = arrow();
  a.getComponent<Rigidbody>()->setUseGravity(false);
  Engine::running().advance(0.5);
  EXPECT_LT(blue.lives, 100);
  EXPECT_EQ(a.transform().parent(), &blue.transform());
}

// ---- explosions ---------------------------------------------------------------------------

struct BlastCase {
  const char* name;
  bool arrowOnTheExplosion;  // the explosion object holds an Arrow itself
  const char* bombTag;       // the bomb child's tag after its start
  bool bothSides;
};

class ArrowBlast : public Archers, public ::testing::WithParamInterface<BlastCase> {};

// Follows the damage from bolt to explosion to bomb child. The first two hand-overs happen inside
// onTouch, before any frame runs, while the bomb's tag and its ally flag are read after a step,
// when its start has run.
TEST_P(ArrowBlast, HandsTheShotsDamageOnAndABombChildWithoutAnArrowParentHitsBothSides) {
  const BlastCase& c = GetParam();
  // The replacement has to be written before arrow("Bolt") loads the template. It puts an Arrow
  // beside the Arrow_explore, so the bomb finds one on its parent and takes its side from there.
  if (c.arrowOnTheExplosion) {
    writeContent("Shots/Blast.json", R"({"name": "Blast", "components": [{"type": "Arrow_explore"}, {"type": "Arrow", "Attack_Tag": "Enemy"}],
        "children": [{"name": "Fire", "components": [{"type": "Ozo_TriggerPusher_Bomb", "isAuto_Attacking": false}]}]})");
  }
  Unit& blue = spawn("SingleBlue", Vec3(0, 0, 3));
  fixedSteps();
  Arrow& bolt = arrow("Bolt");
  bolt.onTouch(blue.object());
  Arrow_explore* blast = Engine::running().world().findObjectOfType<Arrow_explore>();
  ASSERT_TRUE(blast);
  EXPECT_EQ(blast->myDamage, 10);
  EXPECT_EQ(blast->Attack_Tag, "Enemy");
  auto& bomb = *blast->transform().find("Fire")->object().getComponent<Ozo_TriggerPusher_Bomb>();
  EXPECT_EQ(bomb.myDamage, 10);
  step();
  EXPECT_EQ(bomb.Attack_Tag, c.bombTag);
  EXPECT_EQ(bomb.isAttack_Ally, c.bothSides);
  // An explosion that holds an Arrow would itself be found by this search, so the check has force
  // only in the plain case, where no Arrow at all may remain after the bolt is gone.
  EXPECT_FALSE(Engine::running().world().findObjectOfType<Arrow>() && !c.arrowOnTheExplosion) << "the bolt goes with its explosion";
  const Ref<Object> held = &blast->object();
  Engine::running().advance(1.6);
  EXPECT_FALSE(held) << "the explosion object lasts 1.5 s";
}

INSTANTIATE_TEST_SUITE_P(Cases, ArrowBlast,
                         ::testing::Values(BlastCase{"PlainExplosion", false, "", true},
                                           BlastCase{"ExplosionHoldingAnArrow", true, "Enemy", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Waiting 1.6 s passes the explosion's usual 1.5 s but stays well below the arrow's own 5 s, so
// both objects must still be there. The bolt's component is off while its object stays on the
// struck unit.
TEST_F(Archers, AKeptBoltStaysInertAndAKeptExplosionOutlivesItsTime) {
  Unit& blue = spawn("SingleBlue", Vec3(0, 0, 3));
  fixedSteps();
  Arrow& bolt = arrow("Bolt");
  bolt.isArrow_Stay = true;
  bolt.isExploreObj_Stay = true;
  bolt.onTouch(blue.object());
  Engine::running().advance(1.6);
  EXPECT_FALSE(bolt.enabled());
  EXPECT_EQ(bolt.transform().parent(), &blue.transform());
  EXPECT_TRUE(Engine::running().world().findObjectOfType<Arrow_explore>());
}

struct PushCase {
  const char* name;
  const char* victim;  // "enemy", "ally", "own root"
  // Put on the victim's muscles when it differs from the ragdoll layer. Layer 0 hides them from
  // the blast although tag and distance are right.
  int layer;
  bool attackAlly;
  bool marked;
  bool pushes;
};

class ExplosionPush : public Archers, public ::testing::WithParamInterface<PushCase> {};

// The check is called directly, so no delay is involved. Each case differs from a working push in
// what should decide it: side, layer, an earlier mark or a shared hierarchy.
TEST_P(ExplosionPush, ThrowsBackAndHurtsEachUnitOfTheAttackedSideOnce) {
  const PushCase& c = GetParam();
  Unit& blue = spawn("PuppetBlue", Vec3(0, 0, 1));
  Unit& red = spawn("Puppet", Vec3(1, 0, 0));
  fixedSteps();
  Unit& victim = std::string(c.victim) == "ally" ? red : blue;
  // The turn separates two possible directions. For blue at (0, 0, 1), away from the blast means
  // +z, while backwards from a +x facing means -x, and the velocity checks below accept just the
  // latter.
  victim.transform().root()->setRotation(glm::angleAxis(glm::radians(90.0f), Vec3(0, 1, 0)));  // faces +x
  victim.isHitBomd = c.marked;
  const bool inside = std::string(c.victim) == "own root";
  // An explosion below the victim's own root must spare it. That case also sets attackAlly, so the
  // side cannot be the reason nothing happens.
  Object* e = inside ? Engine::running().world().createObject("Explosion", blue.transform().root()) : createObject("Explosion");
  Arrow_explore& blast = e->addComponent<Arrow_explore>();
  blast.myDamage = 10;
  blast.Addition_Damage = 3;
  blast.Attack_Tag = "Enemy";
  blast.isAttack_Ally = c.attackAlly;
  if (c.layer != physics::kRagdollLayer) {
    for (const auto& m : ragdollOf(victim).muscles()) m.object->setLayer(c.layer);
  }
  blast.CheckCollider();

  ASSERT_EQ(pushed(victim), c.pushes);
  if (!c.pushes) {
    EXPECT_EQ(victim.lives, 100);
    return;
  }
  // 100 - 10 x 3 = 70. Several muscles of the puppet lie inside the blast; counting two of them
  // would already leave 40.
  EXPECT_FLOAT_EQ(victim.lives, 70) << "damage x Addition_Damage, once for all its muscles inside, no ratio";
  EXPECT_TRUE(victim.isHitBomd);
  fixedSteps();
  const Vec3 thrown = bodyVelocity(victim);
  EXPECT_LT(thrown.x, -0.1f) << "thrown backwards from its own facing";
  EXPECT_LT(std::abs(thrown.z), std::abs(thrown.x)) << "not away from the blast";
  // The mark that blocks a second push clears itself within this time, so the unit can be thrown
  // again by a later explosion.
  Engine::running().advance(0.6);
  EXPECT_FALSE(victim.isHitBomd);
}

INSTANTIATE_TEST_SUITE_P(Cases, ExplosionPush,
                         ::testing::Values(PushCase{"Enemy", "enemy", 9, false, false, true},
                                           PushCase{"AllyIsSpared", "ally", 9, false, false, false},
                                           PushCase{"AllyWithAttackAlly", "ally", 9, true, false, true},
                                           PushCase{"NotAMuscleLayer", "enemy", 0, false, false, false},
                                           PushCase{"AlreadyPushed", "enemy", 9, false, true, false},
                                           PushCase{"OwnHierarchy", "own root", 9, true, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// At 0.25 s the 0.3 s delay is still running. By 1.25 s the push mark has long been cleared, so a
// check repeated every frame would hurt again and leave 80 or less instead of 90.
TEST_F(Archers, ThePushCheckRunsOnceAfterItsDelay) {
  Unit& blue = spawn("PuppetBlue", Vec3(0, 0, 1));
  fixedSteps();
  Arrow_explore& blast = createObject("Explosion")->addComponent<Arrow_explore>();
  blast.Attack_Tag = "Enemy";
  blast.myDamage = 10;
  blast.Addition_Damage = 1;
  blast.Time_Delay = 0.3f;
  Engine::running().advance(0.25);
  EXPECT_EQ(blue.lives, 100);
  EXPECT_FALSE(pushed(blue));
  Engine::running().advance(1.0);
  EXPECT_EQ(blue.lives, 90) << "one check: hurt once, though the mark cleared long before";
}

// Explore() works without ragdoll muscles: these plain units get a capsule on the unit object so
// the blast can find them. Blue loses 10 x 1.5 = 15 lives, and red is in reach as well but has the
// wrong tag.
TEST_F(Archers, ExploreHurtsOnlyUnitObjectsOfTheAttackedSide) {
  Unit& blue = spawn("SingleBlue", Vec3(0, 0, 1));
  Unit& red = spawn("Single", Vec3(1, 0, 0));
  for (Unit* u : {&blue, &red}) u->object().addComponent<CapsuleCollider>().setIsTrigger(true);
  fixedSteps();
  Arrow_explore& blast = createObject("Explosion")->addComponent<Arrow_explore>();
  blast.Attack_Tag = "Enemy";
  blast.myDamage = 10;
  blast.Addition_Damage = 1.5f;
  blast.Explore();
  EXPECT_FLOAT_EQ(blue.lives, 85);
  EXPECT_EQ(red.lives, 100);
}

// ---- shooters -----------------------------------------------------------------------------

struct HandCase {
  // Whole loops are dropped before the window is tested: 2.5 counts as 0.5 and shows the arrow,
  // 3.1 counts as 0.1 and hides it.
  double time;  // normalized time of the current state
  bool attacking;
  bool shown;
};

class HandArrow : public Archers, public ::testing::WithParamInterface<HandCase> {};

// The first step lets the components start before the test moves the animator. Playing a state at
// a given time then puts the loop exactly where the case wants it.
TEST_P(HandArrow, ShowsStrictlyBetweenAQuarterAndNinetyFivePercentOfEachLoop) {
  const HandCase& c = GetParam();
  Unit& archer = bowman();
  step();
  animatorOf(archer).play("Run", 0, c.time);
  animatorOf(archer).setBool("Attacking", c.attacking);
  step();
  EXPECT_EQ(archer.transform().find("Hand arrow")->object().activeSelf(), c.shown);
}

INSTANTIATE_TEST_SUITE_P(Cases, HandArrow,
                         ::testing::Values(HandCase{0.25, true, false}, HandCase{0.26, true, true}, HandCase{0.94, true, true},
                                           HandCase{0.95, true, false}, HandCase{2.5, true, true}, HandCase{3.1, true, false},
                                           HandCase{0.5, false, true}));

// Moves the animator by hand across the 95 % mark: 0.9 must not fire, 0.96 must. The disabled Unit
// would not choose a target, so that is set here too.
TEST_F(Archers, TheBowArcherLoosesOnceAtTheEndOfALoopAndThrowsAfterTheFrameUpdates) {
  Unit& archer = bowman();
  Object* target = marker("Enemy", Vec3(0, 0, 10));
  step();
  archer.currentTarget = target;
  animatorOf(archer).setBool("Attacking", true);
  animatorOf(archer).play("Run", 0, 0.9);
  step();
  EXPECT_EQ(arrowsAlive(), 0) << "before 95 % of the loop";
  animatorOf(archer).play("Run", 0, 0.96);
  step();
  Archer& bow = *archer.getComponent<Archer>();
  ASSERT_EQ(arrowsAlive(), 1);
  EXPECT_TRUE(bow.shooting);
  // The flag is raised when the arrow is spawned and used up by the throw later in the same frame,
  // so after a full step it must be down again.
  EXPECT_FALSE(bow.addArrowForce) << "thrown in the same frame";
  EXPECT_FLOAT_EQ(bow.shootingForce, 10);
  Arrow& shot = *bow.newArrow->getComponent<Arrow>();
  EXPECT_EQ(shot.myDamage, 10);
  EXPECT_EQ(shot.Attack_Tag, "Enemy");
  // `shooting` blocks another shot although the loop may still be past its mark. The ten frames
  // and the 0.4 s below together go beyond half a second, when the second arrow may leave.
  step(10);
  EXPECT_EQ(arrowsAlive(), 1) << "one shot per half second";
  const Vec3 v = velocityOf(shot);
  EXPECT_GT(v.z, 5);
  EXPECT_NEAR(v.x, 0, 1e-3f);
  Engine::running().advance(0.4);
  EXPECT_EQ(arrowsAlive(), 2) << "the next loop's end, half a second on";
}

// The target is dropped between spawning and throwing, the gap that opens because the force is
// applied later than Go_Shoot(). The arrow then gets no push, and gravity is all that moves it.
TEST_F(Archers, AnArcherThatLostItsTargetSpawnsAnArrowThatOnlyFalls) {
  Unit& archer = bowman();
  Object* target = marker("Enemy", Vec3(0, 0, 10));
  step();
  archer.currentTarget = target;
  animatorOf(archer).setBool("Attacking", true);
  Archer& bow = *archer.getComponent<Archer>();
  bow.Go_Shoot();
  archer.currentTarget = Ref<Object>();
  step(5);
  ASSERT_EQ(arrowsAlive(), 1);
  const Vec3 v = velocityOf(*bow.newArrow->getComponent<Arrow>());
  EXPECT_NEAR(v.z, 0, 1e-3f);
  EXPECT_LT(v.y, 0);
}

struct ThrowCase {
  float distance;
  float boost;  // the extra share of the random factor at this distance
};

class ThrowerFactor : public Archers, public ::testing::WithParamInterface<ThrowCase> {};

TEST_P(ThrowerFactor, CloseTargetsGetAnExtraShareOfTheRandomFactor) {
  const ThrowCase& c = GetParam();
  // With a random factor of 1 the share stands alone: 4 m gives 4 x 1.5 = 6, 5 m gives 5 x 1.2 =
  // 6, and 10 m stays 10.
  EXPECT_FLOAT_EQ(Archer_Ozo::strengthFor(c.distance, 1.0f), c.distance * c.boost);
  Unit& thrower = bowman();
  thrower.currentTarget = marker("Enemy", Vec3(0, 0, c.distance));
  step();
  Random::seed(7);
  Archer_Ozo& ozo = *thrower.getComponent<Archer_Ozo>();
  for (int shot = 0; shot < 20; shot++) {
    ozo.Ozo_Shoot();
    // Dividing by distance and share leaves the random factor. At 4 m the force may therefore lie
    // between 4.2 and 7.8. The fixed seed makes the twenty draws the same in every run.
    const float factor = ozo.shootingForce / c.distance / c.boost;
    EXPECT_GE(factor, 0.7f - 1e-4f);
    EXPECT_LE(factor, 1.3f + 1e-4f);
  }
  EXPECT_EQ(arrowsAlive(), 20) << "one arrow per call, at once";
}

INSTANTIATE_TEST_SUITE_P(Distances, ThrowerFactor,
                         ::testing::Values(ThrowCase{4, 1.5f}, ThrowCase{4.99f, 1.5f}, ThrowCase{5, 1.2f}, ThrowCase{7, 1.2f},
                                           ThrowCase{10, 1}, ThrowCase{12, 1}));

// Zero height takes the upward part out of the throw, and gravity is switched off so that it
// cannot hide an error there.
TEST_F(Archers, TheThrowersPercentagesScaleItsThrowAndWithoutATargetNothingIsSpawned) {
  Unit& thrower = bowman();
  step();
  Archer_Ozo& ozo = *thrower.getComponent<Archer_Ozo>();
  ozo.Ozo_Shoot();
  EXPECT_EQ(arrowsAlive(), 0);
  thrower.currentTarget = marker("Enemy", Vec3(0, 0, 12));
  ozo.Force_Percent = 2;
  ozo.Height_Percent = 0;
  ozo.Ozo_Shoot();
  ASSERT_EQ(arrowsAlive(), 1);
  Rigidbody& body = *ozo.newArrow->getComponent<Rigidbody>();
  body.setUseGravity(false);
  fixedSteps();
  const Vec3 v = body.velocity();
  EXPECT_NEAR(v.y, 0, 1e-3f);
  // The force acts for one fixed step, so speed is force x 0.02 s / 0.7 kg, the mass in kArrow. A
  // shootingForce of 12 would give 12 x 55 x 2 x 0.02 / 0.7, about 37.7 m/s.
  EXPECT_NEAR(v.z, ozo.shootingForce * 55 * 2 * 0.02f / 0.7f, 0.05f);
}

// Assigning the template at run time gets past the check made when content loads, so the shooter
// has to refuse by itself. Each call has one thing wrong: first the template, then the spawn
// point.
TEST_F(Archers, AShooterWithoutASpawnPointOrWithATemplateWithoutAnArrowDoesNotShoot) {
  writeContent("Shots/Stone.json", R"({"name": "Stone", "components": [{"type": "Rigidbody"}]})");
  Unit& thrower = bowman();
  thrower.currentTarget = marker("Enemy", Vec3(0, 0, 8));
  step();
  Archer_Ozo& ozo = *thrower.getComponent<Archer_Ozo>();
  ozo.arrow = Resources::load<Template>("Shots/Stone");
  ozo.Ozo_Shoot();
  ozo.arrow = Resources::load<Template>("Shots/Arrow");
  ozo.arrowSpawner = Ref<Object>();
  ozo.Ozo_Shoot();
  step();
  EXPECT_EQ(arrowsAlive(), 0);
  // A stone has no Arrow and would escape the count above, so it is looked up by its clone name to
  // show that nothing was left in the world.
  EXPECT_FALSE(Engine::running().world().find("Stone(Clone)"));
}

// A shooter whose shot cannot fly is refused when its content loads, naming the file and the field.
struct ShotRuleCase {
  const char* name;
  const char* shooter;  // "Archer" or "Archer_Ozo"
  const char* shot;     // the shot template's components
  const char* missing;
};

class ShotRule : public Archers, public ::testing::WithParamInterface<ShotRuleCase> {};

// Loading alone must throw; the shooter is never instantiated. The error has to point to the
// shooter's file and its "arrow" field, since that is where the wrong reference is written, and
// not to the shot's own file.
TEST_P(ShotRule, AShotTemplateWithoutAnArrowOrABodyIsAContentErrorAtTheShootersField) {
  const ShotRuleCase& c = GetParam();
  writeContent("Shots/Bad.json", std::string(R"({"name": "Bad", "components": [)") + c.shot + "]}");
  writeContent("Units/BadShooter.json", std::string(R"({"base": "Units/Single", "components": [{"type": ")") + c.shooter +
                                            R"(", "arrow": "Shots/Bad"}]})");
  try {
    Resources::load<Template>("Units/BadShooter");
    // Reached only when the load returned normally. FAIL() records the failure and returns from
    // the test, so the handler below is not involved.
    FAIL() << "a shooter with a shot that cannot fly must not load";
  } catch (const ContentError& e) {
    EXPECT_NE(e.file.find("BadShooter.json"), std::string::npos) << e.file;
    EXPECT_TRUE(e.jsonPath.ends_with("/arrow")) << e.jsonPath;
    EXPECT_NE(e.expected.find("\"Shots/Bad\" has no " + std::string(c.missing)), std::string::npos) << e.expected;
  }
}

// Each row lacks one half of a usable shot: the first has a body but no Arrow, the second an Arrow
// and a trigger but no body to throw.
INSTANTIATE_TEST_SUITE_P(Cases, ShotRule,
                         ::testing::Values(ShotRuleCase{"BowWithAStone", "Archer", R"({"type": "Rigidbody"})", "Arrow"},
                                           ShotRuleCase{"ThrowerWithABodilessArrow", "Archer_Ozo",
                                                        R"({"type": "BoxCollider", "isTrigger": true}, {"type": "Arrow"})", "Rigidbody"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace bs

/*
 * Checks a physics world built on Bullet: handles that go stale, forces, the broadphase, layer and
 * group filters, triggers, ray and overlap queries, and stepping on several threads. Tests on the
 * shared fixture get a fresh world, create colliders, attach bodies, advance by fixed steps and
 * then read poses, velocities or contacts. Parameterised suites run one scene over a table of
 * cases. The last part builds the same busy scene for different worker pools and demands that each
 * step leaves what the single-thread run left. Step counts and thresholds rest on a 0.02 s step
 * and ordinary gravity.
 */
#include "platform/physics/physics_world.h"

#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <bit>
#include <memory>

#include "platform/core/worker_pool.h"

namespace bs::physics {
namespace {

class PhysicsWorldTest : public ::testing::Test {
 protected:
  PhysicsWorld world;

  // Makes a collider without a body, so it stands still until a test attaches one. Extents are
  // half sizes: Vec3(0.5f) gives a cube of 1 m.
  ColliderId box(Vec3 position, Vec3 halfExtents, int layer = 0, bool trigger = false) {
    ColliderDesc desc;
    desc.shape = Shape::box(halfExtents);
    desc.pose.position = position;
    desc.layer = layer;
    desc.trigger = trigger;
    return world.createCollider(desc);
  }

  // The centre lies half a metre down and the half height is 0.5, so the top face is at y = 0 and
  // a ball of radius 0.25 rests at height 0.25.
  ColliderId ground(int layer = 0) { return box({0, -0.5f, 0}, {50, 0.5f, 50}, layer); }

  // Returns the body, not the collider; tests that need the collider get it back through
  // colliderOf(). The default BodyDesc makes it dynamic and subject to gravity.
  BodyId ball(Vec3 position, int layer = 0, float radius = 0.25f) {
    ColliderDesc desc;
    desc.shape = Shape::sphere(radius);
    desc.pose.position = position;
    desc.layer = layer;
    return world.attachBody(world.createCollider(desc), BodyDesc{});
  }

  float heightOf(BodyId body) { return world.pose(world.colliderOf(body)).position.y; }

  // The contacts are gathered inside the loop because triggerContacts() tells of the latest step
  // only; reading it once after the loop would lose the starts of earlier steps.
  void run(int steps, std::vector<TriggerContact>* contacts = nullptr) {
    for (int i = 0; i < steps; ++i) {
      world.step();
      if (contacts)
        contacts->insert(contacts->end(), world.triggerContacts().begin(), world.triggerContacts().end());
    }
  }
};

// ---- handles ----------------------------------------------------------------------------------

TEST_F(PhysicsWorldTest, DestroyedColliderStaysInvalidAfterItsSlotIsReused) {
  const ColliderId first = box({0, 0, 0}, Vec3(1));
  const BodyId body = world.attachBody(first, BodyDesc{});
  world.destroyCollider(first);
  const ColliderId second = box({0, 0, 0}, Vec3(1));
  // Confirms that the slot really was reused. Without that, the stale ids below would be told
  // apart by slot alone and the test would show nothing.
  EXPECT_EQ(second.slot, first.slot);
  EXPECT_FALSE(world.isValid(first));
  EXPECT_FALSE(world.isValid(body));
  EXPECT_TRUE(world.isValid(second));
  // The first collider's body went with it, and the newcomer in the same slot must not inherit it.
  EXPECT_FALSE(world.bodyOf(second));
  world.destroyCollider(first);  // a stale id changes nothing
  EXPECT_TRUE(world.isValid(second));
}

TEST_F(PhysicsWorldTest, DetachedBodyIsInvalidButItsColliderStays) {
  const BodyId body = ball({0, 5, 0});
  const ColliderId collider = world.colliderOf(body);
  world.detachBody(body);
  EXPECT_FALSE(world.isValid(body));
  EXPECT_TRUE(world.isValid(collider));
  // In 20 steps (0.4 s) a body still falling would drop about 0.8 m, far outside the tolerance of
  // the next check.
  run(20);
  EXPECT_FLOAT_EQ(world.pose(collider).position.y, 5.0f);  // static now: it no longer falls
}

// ---- bodies and forces ------------------------------------------------------------------------

struct PushCase {
  // Becomes part of the test's name, so within one table the names must differ and hold only
  // letters and digits.
  const char* name;
  ForceMode mode;
  // The unit follows the mode: N, N·s, m/s² or m/s.
  float amount;
  float expectedSpeed;  // after one step of a 2 kg body without gravity
};

class PushModes : public PhysicsWorldTest, public ::testing::WithParamInterface<PushCase> {};

TEST_P(PushModes, OneStepGivesTheExpectedSpeed) {
  const PushCase& c = GetParam();
  ColliderDesc desc;
  desc.shape = Shape::sphere(0.5f);
  BodyDesc bodyDesc;
  bodyDesc.mass = 2;
  // Gravity is off so that the push is the only thing that changes the velocity.
  bodyDesc.useGravity = false;
  bodyDesc.angularDamping = 0;
  const BodyId body = world.attachBody(world.createCollider(desc), bodyDesc);
  world.addForce(body, {c.amount, 0, 0}, c.mode);
  run(1);
  EXPECT_NEAR(world.velocity(body).x, c.expectedSpeed, 1e-4f);
  run(1);  // a force acts for one step only
  EXPECT_NEAR(world.velocity(body).x, c.expectedSpeed, 1e-4f);
}

// With 2 kg and a 0.02 s step: a force of 100 gives 100 / 2 * 0.02 = 1 m/s, and an impulse of 3
// gives 3 / 2 = 1.5 m/s. The other two modes leave the mass out: 50 * 0.02 = 1 m/s, and 4 m/s as
// given.
INSTANTIATE_TEST_SUITE_P(Modes, PushModes,
                         ::testing::Values(PushCase{"force", ForceMode::force, 100, 100 / 2.0f * kFixedStep},
                                           PushCase{"impulse", ForceMode::impulse, 3, 1.5f},
                                           PushCase{"acceleration", ForceMode::acceleration, 50, 50 * kFixedStep},
                                           PushCase{"velocityChange", ForceMode::velocityChange, 4, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

// The impulse along z acts on the top of the ball, 0.25 m above its centre, so the turning part is
// 0.25 * 10 = 2.5 about x. No step is run: an impulse has to show in both velocities at once.
TEST_F(PhysicsWorldTest, ForceOffTheCentreAlsoSpinsTheBody) {
  const BodyId body = ball({0, 5, 0});
  world.addForceAtPosition(body, {0, 0, 10}, {0, 5.25f, 0}, ForceMode::impulse);
  EXPECT_GT(world.velocity(body).z, 0);
  EXPECT_GT(std::abs(world.angularVelocity(body).x), 1.0f);
}

TEST_F(PhysicsWorldTest, BodyFallsAndRestsOnTheGround) {
  ground();
  const BodyId body = ball({0, 2, 0});
  // Falling 1.75 m takes about 0.6 s; the 3 s run here leaves the rest for settling.
  run(150);
  EXPECT_NEAR(heightOf(body), 0.25f, 0.02f);
}

TEST_F(PhysicsWorldTest, MovingKinematicBodyPushesADynamicOne) {
  ground();
  const BodyId pushed = ball({0, 0.25f, 0});
  BodyDesc kinematic;
  kinematic.kinematic = true;
  const BodyId pusher = world.attachBody(box({-1.5f, 0.5f, 0}, Vec3(0.5f)), kinematic);
  // Each step moves the target 4 cm, a speed of 2 m/s, and 50 steps carry the pusher from -1.5 to
  // 0.5. The target is set before every step, so the contact sees a moving body and not one that
  // jumps. The front face reaches the ball at about the 19th step.
  for (int i = 1; i <= 50; ++i) {
    world.moveKinematic(pusher, {{-1.5f + 0.04f * i, 0.5f, 0}, Quat(1, 0, 0, 0)});
    world.step();
  }
  EXPECT_NEAR(world.pose(world.colliderOf(pusher)).position.x, 0.5f, 1e-4f);
  // The pusher's front face ends at x = 1.0, so a ball still at its start would be deep inside the
  // box. The bound of 0.7 leaves room for some overlap but not for a ball left behind.
  EXPECT_GT(world.pose(world.colliderOf(pushed)).position.x, 0.7f);
}

// ---- what the step leaves out -----------------------------------------------------------------

// Lowering the floor a few centimetres parts the shapes while the broadphase still keeps their
// pair: the contact made before must go with the narrowphase, or it holds the ball in the air.
TEST_F(PhysicsWorldTest, PartedPairDropsTheContactItHad) {
  const ColliderId floor = box({0, -0.5f, 0}, {5, 0.5f, 5});
  const BodyId body = ball({0, 0.25f, 0});
  run(20);
  // The ball must be resting on a live contact first, or there would be nothing to drop.
  ASSERT_NEAR(world.velocity(body).y, 0.0f, 0.05f);
  // The floor's top goes from 0 to -0.08, which leaves 8 cm of air under the ball. One step of
  // free fall gives 9.81 * 0.02 = 0.196 m/s; a contact kept by mistake would hold the speed near
  // zero, above the -0.15 bound.
  world.setPose(floor, {{0, -0.58f, 0}, Quat(1, 0, 0, 0)});
  run(1);
  EXPECT_LT(world.velocity(body).y, -0.15f);  // falling freely: 9.81 m/s² over one 0.02 s step
}

// A fast body's sweep sees what stands still: a small ball shot at 60 m/s (1.2 m a step) stops on
// a floor 2 cm thick.
TEST_F(PhysicsWorldTest, SweptFastBallStopsOnAThinFloor) {
  box({0, -0.01f, 0}, {5, 0.01f, 5});
  const BodyId body = ball({0, 1, 0}, 0, 0.05f);
  btRigidBody& swept = *world.bulletBody(body);
  // Bullet sweeps a body only when its motion in a step exceeds this threshold: 1.2 m does,
  // ordinary slow motion does not. The swept sphere is a little smaller than the ball's 0.05
  // radius.
  swept.setCcdMotionThreshold(0.05f);
  swept.setCcdSweptSphereRadius(0.04f);
  run(3);  // the floor has stood still for two steps: the broadphase files it with the still
  // The speed is set only after the waiting steps. From about 0.98 m up, one step at 60 m/s ends
  // near -0.2 m, so without the sweep no step would end with ball and floor touching.
  world.setVelocity(body, {0, -60, 0});
  run(30);
  EXPECT_GT(heightOf(body), 0.0f);
}

// The step leaves the boxes of static and sleeping objects as they were; one moved by setPose is
// found where it now is, and no longer where it was: after a step, and at once (before the
// broadphase has filed it anew).
struct MovedCase {
  const char* name;
  // True gives the box a body and lets it fall asleep before the move; false leaves it static.
  bool sleepingBody;
  // Zero asks straight after setPose(), with no step between.
  int stepsBeforeAsking;
};

class MovedWhileStill : public PhysicsWorldTest, public ::testing::WithParamInterface<MovedCase> {};

TEST_P(MovedWhileStill, IsFoundWhereItNowIs) {
  ground();
  const ColliderId moved = box({0, 0.5f, 0}, Vec3(0.5f));
  if (GetParam().sleepingBody) {
    const BodyId body = world.attachBody(moved, BodyDesc{});
    // Four seconds, longer than the two for which Bullet by default wants a body to lie still
    // before it sleeps.
    run(200);
    ASSERT_TRUE(world.isSleeping(body));
  }
  world.setPose(moved, {{10, 0.5f, 0}, Quat(1, 0, 0, 0)});
  run(GetParam().stepsBeforeAsking);
  // The small sphere sits at the box's centre, 0.4 m above the ground, so the ground must not
  // appear in the result.
  EXPECT_EQ(world.overlapSphere({10, 0.5f, 0}, 0.1f), std::vector<ColliderId>{moved});
  const auto there = world.raycast({10, 5, 0}, {0, -1, 0});
  ASSERT_TRUE(there);
  EXPECT_EQ(there->collider, moved);
  // The ray down the old place has to meet something, namely the ground. A miss would fail the
  // line below, so an unfiled world cannot pass as a moved box.
  const auto before = world.raycast({0, 5, 0}, {0, -1, 0});
  ASSERT_TRUE(before);
  EXPECT_NE(before->collider, moved);
}

INSTANTIATE_TEST_SUITE_P(Kinds, MovedWhileStill,
                         ::testing::Values(MovedCase{"staticBox", false, 1}, MovedCase{"sleepingBody", true, 1},
                                           MovedCase{"staticBoxAskedAtOnce", false, 0},
                                           MovedCase{"sleepingBodyAskedAtOnce", true, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// A body whose box grows past any sane size (something flung it far off) is taken out of the
// simulation, as Bullet does it, whichever broadphase files the boxes.
class BroadphaseKinds : public ::testing::TestWithParam<Broadphase> {};

TEST_P(BroadphaseKinds, HugeMovingBodyIsTakenOutOfTheSimulation) {
  WorldSettings settings;
  settings.broadphase = GetParam();
  // The broadphase is chosen when a world is built, so this test makes its own instead of using
  // the fixture.
  PhysicsWorld world(settings);
  ColliderDesc huge;
  // A box 1.2e6 m on a side has a squared diagonal of 3 * (1.2e6)² = 4.3e12, past the 1e12 at
  // which Bullet disables a moving body.
  huge.shape = Shape::box(Vec3(6e5f));
  const BodyId body = world.attachBody(world.createCollider(huge), BodyDesc{});
  ColliderDesc small;
  small.shape = Shape::sphere(0.25f);
  small.pose.position = {0, 5, 0};
  // An ordinary body beside the huge one shows that only the offender is taken out.
  const BodyId kept = world.attachBody(world.createCollider(small), BodyDesc{});
  world.step();
  EXPECT_EQ(world.bulletBody(body)->getActivationState(), DISABLE_SIMULATION);
  EXPECT_NE(world.bulletBody(kept)->getActivationState(), DISABLE_SIMULATION);
}

// The name function knows two values and calls whatever is not tree "grid"; a third kind needs its
// own name, since two tests of a suite may not share one.
INSTANTIATE_TEST_SUITE_P(Kinds, BroadphaseKinds, ::testing::Values(Broadphase::tree, Broadphase::grid),
                         [](const auto& info) { return info.param == Broadphase::tree ? "tree" : "grid"; });

// ---- layers -----------------------------------------------------------------------------------

struct LayerCase {
  const char* name;
  int groundLayer;
  int ballLayer;
  // Switches off the ragdoll and dead-body pair, whatever layers the case itself uses.
  bool switchedOff;
  bool fallsThrough;
};

class LayerPairs : public PhysicsWorldTest, public ::testing::WithParamInterface<LayerCase> {};

TEST_P(LayerPairs, OnlySwitchedOffPairsPassThroughEachOther) {
  const LayerCase& c = GetParam();
  if (c.switchedOff) world.setLayerCollision(kRagdollLayer, kDeadBodyLayer, false);
  ground(c.groundLayer);
  const BodyId body = ball({0, 1, 0}, c.ballLayer);
  run(100);
  // The ground is 1 m thick with its top at 0. After 2 s a ball that collides rests near 0.25
  // while one that passes is many metres down, so -0.5 parts the two outcomes clearly.
  EXPECT_EQ(heightOf(body) < -0.5f, c.fallsThrough);
}

// The reversed case shows that the switch works whichever layer is the ground's; the last one
// shows that it leaves a layer's contact with itself alone.
INSTANTIATE_TEST_SUITE_P(
    Pairs, LayerPairs,
    ::testing::Values(LayerCase{"allOn", kRagdollLayer, kDeadBodyLayer, false, false},
                      LayerCase{"switchedOff", kRagdollLayer, kDeadBodyLayer, true, true},
                      LayerCase{"switchedOffReversed", kDeadBodyLayer, kRagdollLayer, true, true},
                      LayerCase{"otherPairStillCollides", kRagdollLayer, kRagdollLayer, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsWorldTest, SwitchingALayerPairOffDropsContactsAlreadyMade) {
  ground(kDeadBodyLayer);
  const BodyId body = ball({0, 0.25f, 0}, kDeadBodyLayer);
  run(20);
  ASSERT_GT(heightOf(body), 0.2f);
  // Switches a layer off against itself while the ball rests on the ground. The filter must reach
  // the pair that already exists, not just pairs made later, or the old contact would go on
  // carrying the ball.
  world.setLayerCollision(kDeadBodyLayer, kDeadBodyLayer, false);
  run(50);
  EXPECT_LT(heightOf(body), -0.5f);
}

// Both colliders carry group 7 on otherwise colliding layers, so the group alone lets the ball
// through.
TEST_F(PhysicsWorldTest, CollidersOfOneGroupIgnoreEachOther) {
  ColliderDesc floorDesc;
  floorDesc.shape = Shape::box({5, 0.5f, 5});
  floorDesc.pose.position = {0, -0.5f, 0};
  floorDesc.group = 7;
  world.createCollider(floorDesc);
  ColliderDesc ballDesc;
  ballDesc.shape = Shape::sphere(0.25f);
  ballDesc.pose.position = {0, 1, 0};
  ballDesc.group = 7;
  const BodyId body = world.attachBody(world.createCollider(ballDesc), BodyDesc{});
  run(100);
  EXPECT_LT(heightOf(body), -0.5f);
}

// ---- triggers ---------------------------------------------------------------------------------

TEST_F(PhysicsWorldTest, TriggerReportsOneContactPerStart) {
  const ColliderId trigger = box({0, 0, 0}, {1, 0.5f, 1}, 0, true);
  const BodyId body = ball({0, 2, 0});
  std::vector<TriggerContact> contacts;
  run(60, &contacts);  // falls through the trigger
  ASSERT_LT(heightOf(body), -1.0f);
  ASSERT_EQ(contacts.size(), 1u);
  EXPECT_EQ(contacts[0].trigger, trigger);
  EXPECT_EQ(contacts[0].other, world.colliderOf(body));

  // Puts the ball back in the middle of the trigger and holds it there: without clearing the speed
  // and gravity it would fall out again and the 30 steps inside would not be tested.
  world.setPose(world.colliderOf(body), {{0, 0, 0}, Quat(1, 0, 0, 0)});
  world.setVelocity(body, Vec3(0));
  world.setUseGravity(body, false);
  run(30, &contacts);  // stays inside: still one more start only
  EXPECT_EQ(contacts.size(), 2u);
  world.setEnabled(trigger, false);
  // Steps run while the trigger is off so that the world sees the touch end before it begins anew.
  run(2, &contacts);
  world.setEnabled(trigger, true);
  run(2, &contacts);
  EXPECT_EQ(contacts.size(), 3u);  // re-enabled while touching counts as a new start
}

TEST_F(PhysicsWorldTest, TriggerDoesNotStopWhatPassesThrough) {
  ground();
  box({0, 1, 0}, {1, 0.2f, 1}, 0, true);
  const BodyId body = ball({0, 3, 0});
  run(150);
  EXPECT_NEAR(heightOf(body), 0.25f, 0.02f);
}

TEST_F(PhysicsWorldTest, TriggerContactNamesACollidersThatMayBeGoneWhenHandled) {
  box({0, 0, 0}, {1, 1, 1}, 0, true);
  const BodyId body = ball({0, 0, 0});
  run(1);
  ASSERT_EQ(world.triggerContacts().size(), 1u);
  // Taken as a copy, so the ids can still be looked at after the collider is destroyed.
  const TriggerContact contact = world.triggerContacts()[0];
  world.destroyCollider(world.colliderOf(body));
  EXPECT_FALSE(world.isValid(contact.other));
  EXPECT_TRUE(world.isValid(contact.trigger));
}

// The first trigger made is the one at x = 5, so creation order and order along x are opposed:
// results sorted by position would come out the wrong way round.
TEST_F(PhysicsWorldTest, SeveralStartsInOneStepComeInCreationOrder) {
  const ColliderId late = box({5, 0, 0}, Vec3(1), 0, true);
  const ColliderId early = box({0, 0, 0}, Vec3(1), 0, true);
  std::vector<ColliderId> balls;
  for (float x : {5.0f, 0.0f}) balls.push_back(world.colliderOf(ball({x, 0, 0})));
  run(1);
  const auto& contacts = world.triggerContacts();
  ASSERT_EQ(contacts.size(), 2u);
  EXPECT_EQ(contacts[0].trigger, late);
  EXPECT_EQ(contacts[1].trigger, early);
}

// A trigger pair is made unless neither side reads its contacts; solid pairs never depend on it.
struct ReaderCase {
  const char* name;
  bool triggerReads, otherReads, otherIsTrigger;
  // Either 0 or 1 here, as the scene holds a single pair.
  size_t contacts;  // trigger starts seen in one step of overlap
};

class ContactReaders : public PhysicsWorldTest, public ::testing::WithParamInterface<ReaderCase> {};

TEST_P(ContactReaders, PairIsMadeWhenEitherSideReadsIt) {
  const ReaderCase& c = GetParam();
  ColliderDesc trigger;
  trigger.shape = Shape::box(Vec3(1));
  trigger.trigger = true;
  trigger.readsTriggerContacts = c.triggerReads;
  world.createCollider(trigger);
  ColliderDesc other;
  other.shape = Shape::sphere(0.25f);
  other.trigger = c.otherIsTrigger;
  other.readsTriggerContacts = c.otherReads;
  // Gravity is off so that the two shapes stay overlapped where they were created.
  world.attachBody(world.createCollider(other), BodyDesc{.useGravity = false});
  run(1);
  EXPECT_EQ(world.triggerContacts().size(), c.contacts);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ContactReaders,
    ::testing::Values(ReaderCase{"BothRead", true, true, false, 1},
                      ReaderCase{"OnlyTheTriggerReads", true, false, false, 1},
                      ReaderCase{"OnlyTheOtherReads", false, true, false, 1},
                      ReaderCase{"NeitherReads", false, false, false, 0},
                      ReaderCase{"TwoTriggersNeitherReads", false, false, true, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsWorldTest, SolidsThatReadNoTriggerContactsStillCollide) {
  ColliderDesc floor;
  floor.shape = Shape::box({50, 0.5f, 50});
  floor.pose.position.y = -0.5f;
  floor.readsTriggerContacts = false;
  world.createCollider(floor);
  ColliderDesc ballDesc;
  ballDesc.shape = Shape::sphere(0.25f);
  ballDesc.pose.position.y = 2;
  ballDesc.readsTriggerContacts = false;
  const BodyId body = world.attachBody(world.createCollider(ballDesc), BodyDesc{});
  run(150);
  EXPECT_NEAR(heightOf(body), 0.25f, 0.02f);
}

// ---- queries ----------------------------------------------------------------------------------

TEST_F(PhysicsWorldTest, RayHitsTheNearestColliderWithPointNormalAndDistance) {
  const ColliderId floor = ground();
  box({0, 2, 0}, Vec3(0.5f));
  const ColliderId near = box({0, 4, 0}, Vec3(0.5f));
  // The direction has length 3 on purpose. The distance must still come out in metres, 10 - 4.5 =
  // 5.5 to the top of the upper box, and not in multiples of the vector given.
  const auto hit = world.raycast({0, 10, 0}, {0, -3, 0});
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->collider, near);
  EXPECT_NEAR(hit->point.y, 4.5f, 1e-3f);
  EXPECT_NEAR(hit->distance, 5.5f, 1e-3f);
  EXPECT_NEAR(hit->normal.y, 1.0f, 1e-3f);
  // From below, the same column of colliders is met in reverse, so the ground comes first.
  EXPECT_EQ(world.raycast({0, -10, 0}, {0, 1, 0})->collider, floor);
}

struct RayCase {
  const char* name;
  int layer;
  bool trigger;
  float maxDistance;
  LayerMask mask;
  TriggerQuery triggers;
  // False means that the ray goes on to the floor behind the box, or hits nothing when it is too
  // short.
  bool hitsBox;
};

class RayFilters : public PhysicsWorldTest, public ::testing::WithParamInterface<RayCase> {};

TEST_P(RayFilters, RaySkipsWhatItMayNotSee) {
  const RayCase& c = GetParam();
  // The floor has layer 1, which none of the masks in the table leave out, so it always stands
  // ready as the second answer.
  const ColliderId floor = ground(1);
  const ColliderId target = box({0, 3, 0}, Vec3(0.5f), c.layer, c.trigger);
  const auto hit = world.raycast({0, 10, 0}, {0, -1, 0}, c.maxDistance, c.mask, c.triggers);
  // A miss is allowed only for a ray shorter than the 10 m to the floor. The box's top is 6.5 m
  // away, so the case with 6 m reaches neither; should it hit anything, the check below still
  // fails on the box.
  ASSERT_TRUE(hit || c.maxDistance < 10);
  if (hit) {
    EXPECT_EQ(hit->collider, c.hitsBox ? target : floor);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Filters, RayFilters,
    ::testing::Values(RayCase{"plain", 0, false, 100, kDefaultRaycastLayers, TriggerQuery::include, true},
                      RayCase{"ignoreRaycastLayer", kIgnoreRaycastLayer, false, 100, kDefaultRaycastLayers,
                              TriggerQuery::include, false},
                      RayCase{"maskedOut", 5, false, 100, ~layerBit(5), TriggerQuery::include, false},
                      RayCase{"triggerSeen", 0, true, 100, kAllLayers, TriggerQuery::include, true},
                      RayCase{"triggerIgnored", 0, true, 100, kAllLayers, TriggerQuery::ignore, false},
                      RayCase{"tooShort", 0, false, 6, kAllLayers, TriggerQuery::include, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsWorldTest, RayHitsATriangleMeshGround) {
  auto mesh = std::make_shared<TriangleMesh>();
  mesh->vertices = {{-10, 0, -10}, {10, 0, -10}, {10, 2, 10}, {-10, 2, 10}};  // a slope rising to +z
  // The winding makes both triangles face up. They share the diagonal from corner 0 to corner 2,
  // and the ray at x = z = 0 goes down right on it, so a gap along the shared edge would show as a
  // miss.
  mesh->indices = {0, 2, 1, 0, 3, 2};
  ColliderDesc desc;
  desc.shape = Shape::triangleMesh(mesh);
  const ColliderId slope = world.createCollider(desc);
  const auto hit = world.raycast({0, 10, 0}, {0, -1, 0});
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->collider, slope);
  // Height runs from 0 at z = -10 to 2 at z = 10, hence 1 in the middle. The normal of such a
  // slope is about (0, 0.995, -0.1): mostly up, leaning back towards -z.
  EXPECT_NEAR(hit->point.y, 1.0f, 1e-3f);
  EXPECT_LT(hit->normal.z, -0.05f);
  EXPECT_GT(hit->normal.y, 0.9f);
}

TEST_F(PhysicsWorldTest, OverlapReturnsEveryColliderMeetingTheSphereInCreationOrder) {
  const ColliderId reused = box({0, 0, 0}, Vec3(0.2f));
  const ColliderId a = box({0.5f, 0, 0}, Vec3(0.2f));
  const ColliderId far = box({3, 0, 0}, Vec3(0.2f));
  world.destroyCollider(reused);
  const ColliderId b = box({0, 0.5f, 0}, Vec3(0.2f));  // takes the first slot, created last
  const ColliderId c = world.colliderOf(ball({-0.6f, 0, 0}, 4));
  const ColliderId hidden = box({0, 0, 0.5f}, Vec3(0.2f), 0, true);
  world.setEnabled(hidden, false);
  // The box in the reused slot comes after the one made before it, so the order cannot be that of
  // the slots. The far box is out of reach and the disabled one must stay hidden though it touches
  // the sphere.
  EXPECT_EQ(world.overlapSphere({0, 0, 0}, 0.5f), (std::vector<ColliderId>{a, b, c}));
  EXPECT_EQ(world.overlapSphere({0, 0, 0}, 0.5f, ~layerBit(4)), (std::vector<ColliderId>{a, b}));
  (void)far;
}

TEST_F(PhysicsWorldTest, OverlapMeetsTheShapeNotItsBoundingBox) {
  ColliderDesc desc;
  desc.shape = Shape::sphere(1.0f);
  const ColliderId round = world.createCollider(desc);
  // (0.9, 0.9, 0) is inside the sphere's box but 0.27 m outside the sphere itself.
  EXPECT_TRUE(world.overlapSphere({0.9f, 0.9f, 0}, 0.1f).empty());
  EXPECT_EQ(world.overlapSphere({0.9f, 0.9f, 0}, 0.35f), (std::vector<ColliderId>{round}));
}

// ---- threads ----------------------------------------------------------------------------------

// Everything a step leaves that the next one or the game reads: every collider's pose to the bit,
// Bullet's manifolds in their order (the solver takes them so), every body's island and the
// trigger starts.
struct StepRecord {
  // Bits and not floats, so that 0 and -0 count as different and equal NaNs as the same.
  std::vector<uint32_t> poseBits;
  std::vector<int> manifolds;  // per manifold: both colliders' slots and its point count
  std::vector<int> islands;    // per collider: its island's number (orders the solver's work)
  std::vector<TriggerContact> starts;
};

// A busy little battlefield: jointed chains of capsules (one group each, as a ragdoll's muscles)
// and loose boxes dropped on them and on a bumpy mesh ground, kinematic trigger blades with offset
// shapes swept through them, static triggers on the ground, a row of boxes on a slab that goes to
// sleep; some bodies are destroyed, disabled, enabled again and added while the heap settles.
class BusyScene {
 public:
  // The order of these calls is the creation order, which steers slots, pairs and the solver; it
  // has to be the same for every pool, so nothing here may depend on the pool.
  BusyScene(WorkerPool* pool, Broadphase broadphase) : world_(settingsWith(pool, broadphase)) {
    ground();
    for (int chain = 0; chain < kChains; ++chain) addChain(chain);
    for (int i = 0; i < kLoose; ++i) loose_.push_back(addLoose(i));
    for (int i = 0; i < kBlades; ++i) blades_.push_back(addBlade(i));
    for (int i = 0; i < 3; ++i) addTrigger(Shape::box({1.5f, 0.3f, 1.5f}), {-4.0f + 4.0f * i, 0.3f, 1.0f});
  }
  // Bullet does not own constraints. They are taken out of the world while it is still alive; the
  // joints themselves are freed after it, being declared first.
  ~BusyScene() {
    for (auto& joint : joints_) world_.bullet().removeConstraint(joint.get());
  }

  std::vector<StepRecord> run(int steps) {
    std::vector<StepRecord> records;
    for (int s = 0; s < steps; ++s) {
      // Scene changes come before the blades' new targets and the step, so each record shows a
      // change in the very step it was made.
      changeTheScene(s);
      for (size_t b = 0; b < blades_.size(); ++b) {
        // Each blade runs one unit of t ahead of the one before, so they follow the same path at
        // different places. The time comes from the step number, never from a clock, which keeps
        // runs repeatable.
        const float t = 0.02f * float(s) + float(b);
        world_.moveKinematic(blades_[b], {{6.0f * std::sin(t), 0.6f, 3.0f * std::cos(1.3f * t)}, Quat(1, 0, 0, 0)});
      }
      world_.step();
      peakPairs_ = std::max(peakPairs_, world_.bullet().getPairCache()->getNumOverlappingPairs());
      peakSleeping_ = std::max(peakSleeping_, sleeping());
      records.push_back(record());
    }
    return records;
  }
  int peakPairs() const { return peakPairs_; }
  int peakSleeping() const { return peakSleeping_; }

 private:
  static constexpr int kChains = 24, kLinks = 5, kLoose = 90, kResting = 25, kBlades = 4;

  int sleeping() const {
    int count = 0;
    // The list keeps the ids of destroyed colliders and of static ones, so both have to be passed
    // over before asking about sleep.
    for (ColliderId c : colliders_)
      if (world_.isValid(c) && world_.bodyOf(c) && world_.isSleeping(world_.bodyOf(c))) ++count;
    return count;
  }

  static WorldSettings settingsWith(WorkerPool* pool, Broadphase broadphase) {
    WorldSettings settings;
    settings.workers = pool;
    settings.broadphase = broadphase;
    return settings;
  }

  // A null body leaves the collider static. Everything in the scene goes through here, so that
  // record() sees it.
  ColliderId add(const ColliderDesc& desc, const BodyDesc* body) {
    const ColliderId id = world_.createCollider(desc);
    if (body) world_.attachBody(id, *body);
    colliders_.push_back(id);
    return id;
  }

  void ground() {
    auto mesh = std::make_shared<TriangleMesh>();
    constexpr int kCells = 10;
    constexpr float kCell = 2.0f;
    // Bumps where the chains fall.
    for (int z = 0; z <= kCells; ++z)
      for (int x = 0; x <= kCells; ++x)
        mesh->vertices.push_back({kCell * (x - kCells / 2), 0.15f * float((x * 7 + z * 3) % 4), kCell * (z - kCells / 2)});
    for (uint32_t z = 0; z < kCells; ++z) {
      for (uint32_t x = 0; x < kCells; ++x) {
        // The corners of one cell in rows of 11 vertices: for x = 1, z = 2 they are a = 23, b =
        // 24, c = 34, d = 35. The order a, c, b turns the face upwards.
        const uint32_t a = z * (kCells + 1) + x, b = a + 1, c = a + kCells + 1, d = c + 1;
        mesh->indices.insert(mesh->indices.end(), {a, c, b, b, c, d});
      }
    }
    ColliderDesc desc;
    desc.shape = Shape::triangleMesh(mesh);
    add(desc, nullptr);
    // A slab for the heap: boxes on a mesh's inner edges jitter and never sleep.
    ColliderDesc slab;
    slab.shape = Shape::box({3, 0.1f, 3});
    slab.pose.position = {6.0f, 0.5f, 7.5f};  // above the highest bump
    add(slab, nullptr);
  }

  void addChain(int chain) {
    BodyDesc body;
    body.mass = 4;
    // Only every other chain may sleep, which gives the scene both kinds at once.
    body.canSleep = chain % 2 == 0;
    btRigidBody* previous = nullptr;
    for (int link = 0; link < kLinks; ++link) {
      ColliderDesc desc;
      // Every other link offset from its pose: Bullet makes it a compound shape.
      desc.shape = Shape::capsule(0.12f, 0.5f, link % 2 ? Vec3(0, 0.05f, 0) : Vec3(0.0f));
      desc.pose.position = {-5.0f + 0.9f * float(chain % 12), 1.0f + 0.45f * float(link) + 3.0f * float(chain / 12),
                            -2.0f + 0.3f * float(chain % 3)};
      // Links of one chain ignore each other, while different chains still collide.
      desc.group = uint32_t(chain + 1);
      btRigidBody* current = world_.bulletBody(world_.bodyOf(add(desc, &body)));
      if (previous) {
        // The pivots lie 0.23 above one link's centre and 0.22 below the next's. Together that is
        // the 0.45 spacing of the links, so the joints start without any pull.
        joints_.push_back(std::make_unique<btPoint2PointConstraint>(*previous, *current, btVector3(0, 0.23f, 0),
                                                                    btVector3(0, -0.22f, 0)));
        world_.bullet().addConstraint(joints_.back().get(), true);
      }
      previous = current;
    }
  }

  ColliderId addLoose(int i) {
    ColliderDesc desc;
    // Boxes, so that they come to rest (balls roll on); every third offset, a compound shape.
    desc.shape = Shape::box({0.2f, 0.15f + 0.02f * float(i % 4), 0.2f}, i % 3 == 2 ? Vec3(0.05f, 0, 0) : Vec3(0.0f));
    // The first lie apart on the slab and go to sleep; the rest fall on the chains.
    desc.pose.position = i < kResting ? Vec3(4.0f + 0.5f * float(i % 5), 0.85f, 6.0f + 0.5f * float(i / 5))
                                      : Vec3(-4.0f + 0.45f * float(i % 18), 4.0f + 0.45f * float(i / 54), 0.45f * float((i / 18) % 3));
    desc.pose.rotation = glm::angleAxis(0.1f * float(i), glm::normalize(Vec3(1, 2, 3)));
    BodyDesc body;
    body.mass = 1.0f + float(i % 4);
    body.linearDamping = 0.1f;
    body.angularDamping = 0.5f;
    return add(desc, &body);
  }

  BodyId addBlade(int i) {
    ColliderDesc desc;
    desc.shape = Shape::capsule(0.1f, 1.2f, Vec3(0.3f, 0.2f, 0));
    desc.trigger = true;
    desc.pose.position = {0, 0.6f, float(i)};
    BodyDesc body;
    body.kinematic = true;
    return world_.bodyOf(add(desc, &body));
  }

  void addTrigger(const Shape& shape, Vec3 at) {
    ColliderDesc desc;
    desc.shape = shape;
    desc.trigger = true;
    desc.pose.position = at;
    add(desc, nullptr);
  }

  // Runs at fixed step numbers so that each run changes at the same moments. The loops at 60 and
  // 80 must pick the same boxes, or some would stay disabled. Box 14 is also among those destroyed
  // at 40, so setEnabled() is given a stale id too.
  void changeTheScene(int step) {
    if (step == 40)
      for (size_t i = 0; i < loose_.size(); i += 7) world_.destroyCollider(loose_[i]);
    if (step == 60)
      for (size_t i = 3; i < loose_.size(); i += 11) world_.setEnabled(loose_[i], false);
    if (step == 80) {
      for (size_t i = 3; i < loose_.size(); i += 11) world_.setEnabled(loose_[i], true);
      // These carry on the numbering from 90, so they fall from above the chains. They are not put
      // in loose_, but add() still records them.
      for (int i = 0; i < 10; ++i) addLoose(kLoose + i);
    }
  }

  StepRecord record() {
    StepRecord r;
    for (ColliderId c : colliders_) {
      if (!world_.isValid(c)) continue;
      const Pose p = world_.pose(c);
      for (float f : {p.position.x, p.position.y, p.position.z, p.rotation.w, p.rotation.x, p.rotation.y, p.rotation.z})
        r.poseBits.push_back(std::bit_cast<uint32_t>(f));
      // Colliders without a body, like the ground, get -1, which keeps one entry per living
      // collider.
      r.islands.push_back(world_.bulletBody(world_.bodyOf(c)) ? world_.bulletBody(world_.bodyOf(c))->getIslandTag() : -1);
    }
    btDispatcher& dispatcher = *world_.bullet().getDispatcher();
    for (int i = 0; i < dispatcher.getNumManifolds(); ++i) {
      const btPersistentManifold& m = *dispatcher.getManifoldByIndexInternal(i);
      r.manifolds.insert(r.manifolds.end(), {m.getBody0()->getUserIndex(), m.getBody1()->getUserIndex(), m.getNumContacts()});
    }
    r.starts = world_.triggerContacts();
    return r;
  }

  std::vector<std::unique_ptr<btPoint2PointConstraint>> joints_;  // outlive the world's use of them
  // Declared after the joints, because members are destroyed in reverse order and the world must
  // go first.
  PhysicsWorld world_;
  std::vector<ColliderId> colliders_, loose_;
  std::vector<BodyId> blades_;
  int peakPairs_ = 0, peakSleeping_ = 0;
};

class PhysicsWorldThreads : public ::testing::TestWithParam<Broadphase> {};

TEST_P(PhysicsWorldThreads, BusySceneStepsTheSameToTheBitOnAnyTeam) {
  constexpr int kSteps = 300;
  // The pool stands before the scene that holds a pointer to it, so it is destroyed after that
  // scene; the pools below keep the same order.
  WorkerPool one(1);
  BusyScene serial(&one, GetParam());
  const std::vector<StepRecord> expected = serial.run(kSteps);
  // The scene must hold what it is meant to test: pairs enough to be spread, starts, sleepers.
  ASSERT_GE(serial.peakPairs(), 500);
  // 25 boxes are laid out to rest, so 15 asks that a good part of them really sleep at the same
  // time.
  ASSERT_GE(serial.peakSleeping(), 15);
  size_t starts = 0;
  for (const StepRecord& r : expected) starts += r.starts.size();
  ASSERT_GT(starts, 20u);

  for (int threads : {2, 4}) {
    WorkerPool pool(threads);
    BusyScene spread(&pool, GetParam());
    const std::vector<StepRecord> got = spread.run(kSteps);
    for (int s = 0; s < kSteps; ++s) {
      // A difference in one step spreads into the next, so the test stops at the first step that
      // differs and names it.
      ASSERT_EQ(got[s].manifolds, expected[s].manifolds) << threads << " threads, step " << s;
      ASSERT_EQ(got[s].poseBits, expected[s].poseBits) << threads << " threads, step " << s;
      ASSERT_EQ(got[s].islands, expected[s].islands) << threads << " threads, step " << s;
      // Equal sizes are asserted first, because the loop below indexes both lists with one
      // counter.
      ASSERT_EQ(got[s].starts.size(), expected[s].starts.size()) << threads << " threads, step " << s;
      for (size_t i = 0; i < got[s].starts.size(); ++i) {
        EXPECT_EQ(got[s].starts[i].trigger, expected[s].starts[i].trigger);
        EXPECT_EQ(got[s].starts[i].other, expected[s].starts[i].other);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(, PhysicsWorldThreads, ::testing::Values(Broadphase::tree, Broadphase::grid),
                         [](const auto& info) { return info.param == Broadphase::tree ? "tree" : "grid"; });

}  // namespace
}  // namespace bs::physics

// The component layer: objects and bodies kept in step, trigger hooks, lifecycle, queries.
#include "platform/physics/physics.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/core/template.h"
#include "platform/core/worker_pool.h"
#include "platform/render/camera_component.h"
#include "support/engine_fixture.h"

namespace bs {
namespace {

// Copies the other object's name when the hook runs, so an entry doesn't depend on that object
// afterwards. Repeats are kept: two starts with one object give two entries, which lets a test
// count contacts as well as name them.
struct TriggerLog : Component {
  std::vector<std::string> entered;  // names of the other colliders' objects
  void onTriggerEnter(Collider& other) override { entered.push_back(other.object().name()); }
};

class PhysicsComponents : public testing::EngineTest {
 protected:
  // Layer pairs are set through static calls on Physics, so the table is put back both before and
  // after a test. Without the second reset, a pair ignored in one test could reach a later one.
  void SetUp() override {
    EngineTest::SetUp();
    Physics::resetLayerCollisions();
  }
  void TearDown() override {
    Physics::resetLayerCollisions();
    EngineTest::TearDown();
  }

  // The box is 1 m thick and centred at -0.5, so its top lies at y = 0. Resting heights in the
  // tests follow from that: 0.25 for a ball of that radius, 0.5 for a crate 1 m high.
  Object* ground(int layer = 0) {
    Object* o = createObject("Ground");
    o->setLayer(layer);
    o->transform().setPosition({0, -0.5f, 0});
    o->addComponent<BoxCollider>().setSize({100, 1, 100});
    return o;
  }

  // Sets layer and position before adding the components, so collider and body are added to an
  // object that is already in place.
  Object* ball(const std::string& name, Vec3 position, int layer = 0) {
    Object* o = createObject(name);
    o->setLayer(layer);
    o->transform().setPosition(position);
    o->addComponent<SphereCollider>().setRadius(0.25f);
    o->addComponent<Rigidbody>();
    return o;
  }

  void seconds(double s) { engine().advance(s); }
};

TEST_F(PhysicsComponents, ObjectFallsWithItsBodyAndRestsOnTheGround) {
  ground();
  Object* b = ball("Ball", {0, 3, 0});
  seconds(0.3);
  // Checked in mid-air: at about 9.8 m/s² the ball has dropped some 0.44 m after 0.3 s, to about
  // 2.56, and moves at nearly 3 m/s. The bounds are loose enough not to depend on how many fixed
  // steps fit in.
  const float falling = b->transform().position().y;
  EXPECT_LT(falling, 2.8f);
  EXPECT_LT(b->getComponent<Rigidbody>()->velocity().y, -1.0f);
  seconds(3);
  EXPECT_NEAR(b->transform().position().y, 0.25f, 0.02f);
  // Object and body are compared with each other far more tightly than with the resting height,
  // since contact may leave a small gap but the two poses should not drift apart.
  EXPECT_NEAR(b->getComponent<Rigidbody>()->position().y, b->transform().position().y, 1e-4f);
}

TEST_F(PhysicsComponents, BodyMovedByGameCodeContinuesFromThere) {
  ground();
  Object* b = ball("Ball", {0, 0.25f, 0});
  seconds(0.5);
  // The ball has settled by now, so its body holds a pose of its own at x = 0. The moved object
  // must win over that pose, and the ball must then fall the 1.75 m to the ground at x = 5.
  b->transform().setPosition({5, 2, 0});
  seconds(2);
  EXPECT_NEAR(b->transform().position().x, 5.0f, 0.01f);
  EXPECT_NEAR(b->transform().position().y, 0.25f, 0.02f);
}

TEST_F(PhysicsComponents, StaticColliderFollowsItsObject) {
  Object* wall = createObject("Wall");
  wall->addComponent<BoxCollider>();
  // Moved after the collider was added, so the ray finds the wall at x = 10 only if the steps
  // carry the new pose into the world. The near face is half a metre closer, hence the distance
  // 9.5.
  wall->transform().setPosition({10, 0, 0});
  step(2);  // the first frame is shorter than a fixed step
  const auto hit = Physics::raycast({0, 0, 0}, {1, 0, 0}, 100);
  ASSERT_TRUE(hit);
  EXPECT_EQ(&hit->collider->object(), wall);
  EXPECT_NEAR(hit->distance, 9.5f, 1e-3f);
  EXPECT_NEAR(hit->normal.x, -1.0f, 1e-3f);
}

TEST_F(PhysicsComponents, RayFromAScreenPointThroughTheCameraFindsWhatIsUnderIt) {
  ground();
  Object* crate = createObject("Crate");
  crate->transform().setPosition({2, 0.5f, 0});
  crate->addComponent<BoxCollider>();
  Object* eye = createObject("Camera");
  eye->transform().setPosition({0, 10, -10});
  // Aimed after being placed, as the direction to the origin depends on where the camera stands.
  eye->transform().lookAt({0, 0, 0});
  auto& camera = eye->addComponent<Camera>();
  step(2);
  const Vec3 onScreen = camera.worldToScreenPoint({2, 1, 0});  // the crate's top
  // The point goes to the screen and back as a ray, so both conversions must agree. The ground
  // lies behind the crate along this ray, and a hit on it would mean the nearest collider was not
  // returned.
  const auto hit = Physics::raycast(camera.screenPointToRay(onScreen), 100);
  ASSERT_TRUE(hit);
  EXPECT_EQ(&hit->collider->object(), crate);
  EXPECT_NEAR(glm::distance(hit->point, Vec3(2, 1, 0)), 0.0f, 0.03f);  // within a box margin
}

TEST_F(PhysicsComponents, KinematicBodyIsMovedByItsObjectAndPushesOthers) {
  ground();
  Object* pusher = createObject("Pusher");
  pusher->transform().setPosition({-2, 0.5f, 0});
  pusher->addComponent<BoxCollider>();
  pusher->addComponent<Rigidbody>().setIsKinematic(true);
  Object* b = ball("Ball", {0, 0.25f, 0});
  // 60 moves of 0.05 m take the pusher from -2 to 1. Its front face ends at 1.5, so a ball still
  // ahead of it has its centre near 1.75 or beyond; the bound of 1.2 leaves room.
  for (int i = 0; i < 60; ++i) {
    pusher->transform().translate({0.05f, 0, 0});
    step();
  }
  EXPECT_NEAR(pusher->transform().position().x, 1.0f, 1e-4f);  // not moved by the world
  EXPECT_GT(b->transform().position().x, 1.2f);
}

// A ball under a ball made after it: the carrier's pose goes onto its object before the rider's
// is worked out under it, so the rider falls as a ball of its own does (not dragged along by
// its parent's fall on top of its own).
TEST_F(PhysicsComponents, BodyUnderABodyMadeAfterItMovesAsItsBodyDoes) {
  engine().setting<WorkerPool>().setThreads(4);
  ground();
  Object* rider = ball("Rider", {2, 3, 0});
  Object* carrier = ball("Carrier", {0, 3, 0});
  // The rider was made first but now hangs under the later body, so creation order and parent
  // order disagree. Both start at y = 3 and must stay level; adding the parent's fall to the
  // rider's own would drop it twice as far.
  rider->transform().setParent(&carrier->transform(), true);
  seconds(0.5);
  EXPECT_NEAR(rider->transform().position().y, carrier->transform().position().y, 1e-3f);
  EXPECT_NEAR(glm::distance(rider->transform().position(), rider->getComponent<Rigidbody>()->position()), 0.0f, 1e-4f);
}

// Comparing bits is stricter than comparing floats: 0 and -0 differ, and a NaN equals the same
// NaN. The memcpy reads the bits without breaking the aliasing rules.
uint32_t bitsOf(float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

// The pose syncs read the objects at once on the workers and change the world one collider at a
// time: a pile of balls, a kinematic pusher driven through it, a trigger following its object,
// a ball changing layer and a ball carried by another end in the same bits on 1 and 4 threads.
std::vector<uint32_t> pileOnThreads(Engine& engine, int threads) {
  // Both runs share one engine, so each begins with a reset; otherwise the second would start
  // among the objects of the first.
  engine.reset();
  engine.setting<WorkerPool>().setThreads(threads);
  Object* ground = createObject("Ground");
  ground->transform().setPosition({0, -0.5f, 0});
  ground->addComponent<BoxCollider>().setSize({100, 1, 100});
  std::vector<Object*> all;
  // Also files the ball in the list, so its place there is its creation order. Later code picks a
  // ball by index and reads the results in this order.
  auto ball = [&](Vec3 at) {
    Object* o = createObject("Ball");
    o->transform().setPosition(at);
    o->addComponent<SphereCollider>().setRadius(0.25f);
    o->addComponent<Rigidbody>();
    all.push_back(o);
    return o;
  };
  constexpr int kBalls = 150;
  // Six layers of 5 by 5. Ball 37 is in column 2, row 2, layer 1, at (0.9, 0.8, 0.9). The spacing
  // of 0.45 is less than the diameter of 0.5, so neighbours overlap at the start and push each
  // other apart, which gives the solver plenty of contacts.
  for (int i = 0; i < kBalls; ++i) ball({(i % 5) * 0.45f, 0.3f + (i / 25) * 0.5f, (i / 5 % 5) * 0.45f});
  Object* rider = ball({3, 2, 0});
  // The carrier is made here, after its rider, so the parent comes later in creation order than
  // the child.
  rider->transform().setParent(&ball({3, 1, 0})->transform(), true);
  Object* pusher = createObject("Pusher");
  pusher->transform().setPosition({-2, 0.5f, 1});
  pusher->addComponent<BoxCollider>();
  pusher->addComponent<Rigidbody>().setIsKinematic(true);
  Object* zone = createObject("Zone");
  zone->addComponent<SphereCollider>().setIsTrigger(true);
  all.insert(all.end(), {pusher, zone});
  for (int i = 0; i < 120; ++i) {
    // 120 moves of 0.04 m take the pusher from x = -2 to 2.8, right across the pile, whose centres
    // start between 0 and 1.8.
    pusher->transform().translate({0.04f, 0, 0});
    zone->transform().setPosition({0.5f, 0.5f, 0.02f * i});
    // Ball 7 starts in the bottom layer, and changes layer halfway through, while the pile is in
    // motion.
    if (i == 60) all[7]->setLayer(5);
    engine.advance(physics::kFixedStep);
  }
  std::vector<uint32_t> out;
  for (const Object* o : all) {
    const Vec3 p = o->transform().position();
    const Quat q = o->transform().rotation();
    // The position is read through the collider as well as through the transform, so a difference
    // between thread counts on either side shows up in the result.
    const Vec3 inWorld = o->getComponent<Collider>()->position();
    for (float f : {p.x, p.y, p.z, q.x, q.y, q.z, q.w, inWorld.x, inWorld.y, inWorld.z}) out.push_back(bitsOf(f));
  }
  return out;
}

TEST_F(PhysicsComponents, PileStepsTheSameOnOneAndFourThreads) {
  // The two calls may run in either order. That does no harm, as each resets the engine and
  // returns its bits by value.
  EXPECT_EQ(pileOnThreads(engine(), 1), pileOnThreads(engine(), 4));
}

TEST_F(PhysicsComponents, TriggerHookReachesBothSidesOncePerContactStart) {
  ground();
  Object* zone = createObject("Zone");
  zone->transform().setPosition({0, 0.5f, 0});
  zone->addComponent<BoxCollider>().setIsTrigger(true);
  zone->getComponent<BoxCollider>()->setSize(Vec3(2));
  auto& zoneLog = zone->addComponent<TriggerLog>();
  Object* b = ball("Ball", {0, 3, 0});
  auto& ballLog = b->addComponent<TriggerLog>();
  seconds(3);  // falls through the zone and rests inside it
  // One entry, although the ball stays inside for many steps. The ground reaches into the zone
  // too, which spans y from -0.5 to 1.5, and must not be logged.
  EXPECT_EQ(zoneLog.entered, std::vector<std::string>{"Ball"});
  EXPECT_EQ(ballLog.entered, std::vector<std::string>{"Zone"});
  // Leaving and coming back is a new start.
  b->transform().setPosition({10, 0.25f, 0});
  // Time has to pass while the ball is away: moved out and back between two steps, it would not be
  // seen to leave, and no second start would follow.
  seconds(0.2);
  b->transform().setPosition({0, 0.25f, 0});
  seconds(0.2);
  EXPECT_EQ(zoneLog.entered.size(), 2u);
  EXPECT_EQ(ballLog.entered.size(), 2u);
}

TEST_F(PhysicsComponents, TriggerHooksComeInTheReceiversCreationOrder) {
  std::vector<std::string> order;
  // All receivers write into one shared list, so the order between them can be seen, which
  // separate logs would not show. The pointer is null until set, so it must be set before the
  // first step.
  struct Recorder : Component {
    std::vector<std::string>* order = nullptr;
    void onTriggerEnter(Collider& other) override { order->push_back(object().name() + "<" + other.object().name()); }
  };
  Object* zone = createObject("Zone");
  zone->addComponent<BoxCollider>().setIsTrigger(true);
  zone->getComponent<BoxCollider>()->setSize(Vec3(4));
  zone->addComponent<Recorder>().order = &order;
  for (const char* name : {"A", "B"}) {
    Object* o = createObject(name);
    o->addComponent<SphereCollider>();
    o->addComponent<Rigidbody>().setUseGravity(false);
    o->addComponent<Recorder>().order = &order;
  }
  step(2);
  // Sorted by receiver first, then by the other collider. Telling both sides pair by pair would
  // give "A<Zone" straight after "Zone<A". A and B overlap as well, but neither is a trigger, so
  // they do not appear to each other.
  EXPECT_EQ(order, (std::vector<std::string>{"Zone<A", "Zone<B", "A<Zone", "B<Zone"}));
}

TEST_F(PhysicsComponents, TriggerOnAChildOfABodyAlsoTellsTheBodysObject) {
  Object* arrow = createObject("Arrow");
  arrow->transform().setPosition({-3, 0, 0});
  arrow->addComponent<BoxCollider>().setSize({0.05f, 0.05f, 0.05f});
  auto& body = arrow->addComponent<Rigidbody>();
  body.setUseGravity(false);
  auto& arrowLog = arrow->addComponent<TriggerLog>();
  Object* tip = createObject("Tip", &arrow->transform());
  tip->transform().setLocalPosition({0.3f, 0, 0});
  tip->addComponent<SphereCollider>().setIsTrigger(true);
  tip->getComponent<SphereCollider>()->setRadius(0.1f);
  auto& tipLog = tip->addComponent<TriggerLog>();
  Object* target = createObject("Target");
  target->addComponent<BoxCollider>();
  body.setVelocity({2, 0, 0});
  // At 2 m/s the arrow goes from -3 to -0.8. The tip's front touches the box face at -0.5 after
  // 1.05 s, the arrow's own front only after about 1.24 s, so the time must stay between the two.
  seconds(1.1);  // the tip (0.3 m ahead) is in the box, the arrow's own box not yet
  EXPECT_EQ(tipLog.entered, std::vector<std::string>{"Target"});
  EXPECT_EQ(arrowLog.entered, std::vector<std::string>{"Target"});
  EXPECT_NEAR(arrow->transform().position().x, -0.8f, 0.05f) << "the tip must not push its own body";
}

TEST_F(PhysicsComponents, DisabledReceiverGetsNoTriggerHook) {
  Object* zone = createObject("Zone");
  zone->addComponent<BoxCollider>().setIsTrigger(true);
  auto& log = zone->addComponent<TriggerLog>();
  log.setEnabled(false);
  // Without gravity the ball stays inside the zone, so an empty log comes from the disabled
  // receiver and not from a missing contact.
  ball("Ball", {0, 0, 0})->getComponent<Rigidbody>()->setUseGravity(false);
  step(3);
  EXPECT_TRUE(log.entered.empty());
}

TEST_F(PhysicsComponents, DestroyedObjectTakesItsBodyOutOfTheWorld) {
  ground();
  Object* b = ball("Ball", {0, 0.25f, 0});
  step(2);
  const int before = engine().system<Physics>().world().colliderCount();
  // The id is copied out while the component still exists; after the destruction it is the one
  // thing left to ask the world about.
  const physics::BodyId body = b->getComponent<Rigidbody>()->bodyId();
  ASSERT_TRUE(Physics::raycast({0, 5, 0}, {0, -1, 0}, 10)->collider->object().name() == "Ball");
  destroy(b);
  step();
  EXPECT_EQ(engine().system<Physics>().world().colliderCount(), before - 1);
  EXPECT_FALSE(engine().system<Physics>().world().isValid(body));
  EXPECT_EQ(Physics::raycast({0, 5, 0}, {0, -1, 0}, 10)->collider->object().name(), "Ground");
}

TEST_F(PhysicsComponents, DisablingOrDeactivatingTakesAColliderOutUntilItComesBack) {
  Object* wall = createObject("Wall");
  auto& box = wall->addComponent<BoxCollider>();
  // Nothing else is in the scene, so any hit is the wall. No step runs between the changes and the
  // rays: enabling and activating must act on the world at once, unlike a layer change.
  auto seen = [] { return Physics::raycast({0, 5, 0}, {0, -1, 0}, 10).has_value(); };
  EXPECT_TRUE(seen());
  box.setEnabled(false);
  EXPECT_FALSE(seen());
  box.setEnabled(true);
  EXPECT_TRUE(seen());
  wall->setActive(false);
  EXPECT_FALSE(seen());
  wall->setActive(true);
  EXPECT_TRUE(seen());
}

TEST_F(PhysicsComponents, DeactivatedBodyKeepsItsVelocity) {
  Object* b = ball("Ball", {0, 0, 0});
  auto* rb = b->getComponent<Rigidbody>();
  rb->setUseGravity(false);
  rb->setVelocity({3, 0, 0});
  b->setActive(false);
  b->setActive(true);
  // Read before any step, then checked again by the distance covered: 3 m/s for one second. The
  // second check shows that the body really moves at the speed the component reports.
  EXPECT_NEAR(rb->velocity().x, 3.0f, 1e-4f);
  seconds(1);
  EXPECT_NEAR(b->transform().position().x, 3.0f, 0.05f);
}

TEST_F(PhysicsComponents, RigidbodyAddedLaterMakesTheColliderMove) {
  ground();
  Object* o = createObject("Crate");
  o->transform().setPosition({0, 2, 0});
  o->addComponent<BoxCollider>();
  step(10);
  // Without a Rigidbody the crate hangs at its height, so an exact comparison is right here. Once
  // it has one, it falls and rests at half its height.
  EXPECT_FLOAT_EQ(o->transform().position().y, 2.0f);
  o->addComponent<Rigidbody>();
  seconds(2);
  EXPECT_NEAR(o->transform().position().y, 0.5f, 0.02f);
}

TEST_F(PhysicsComponents, IgnoredLayerPairFallsThrough) {
  ground(9);
  Object* b = ball("Ball", {0, 1, 0}, 8);
  // Set after both colliders exist, so it must apply to those already in the world. It is asked
  // for below with the layers swapped, as the pair has no order.
  Physics::ignoreLayerCollision(8, 9);
  EXPECT_TRUE(Physics::getIgnoreLayerCollision(9, 8));
  seconds(1);
  // Stopped by the ground, the ball would rest at 0.25; below -1 its centre has passed the
  // underside of the box.
  EXPECT_LT(b->transform().position().y, -1.0f);
}

TEST_F(PhysicsComponents, OverlapAnswersInCreationOrderEvenAfterReEnabling) {
  std::vector<Object*> objects;
  for (const char* name : {"A", "B", "C"}) {
    Object* o = createObject(name);
    o->addComponent<SphereCollider>();
    objects.push_back(o);
  }
  // Taking A out and putting it back would move it to the end if answers came in the order of
  // insertion.
  objects[0]->getComponent<SphereCollider>()->setEnabled(false);
  objects[0]->getComponent<SphereCollider>()->setEnabled(true);
  std::vector<std::string> names;
  for (Collider* c : Physics::overlapSphere({0, 0, 0}, 1)) names.push_back(c->object().name());
  EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "C"}));
  objects[1]->setLayer(5);
  step(2);  // layers are taken over at the next fixed step
  names.clear();
  for (Collider* c : Physics::overlapSphere({0, 0, 0}, 1, ~physics::layerBit(5))) names.push_back(c->object().name());
  EXPECT_EQ(names, (std::vector<std::string>{"A", "C"}));
}

TEST_F(PhysicsComponents, StaticGeometryHoldsGroundButNotBodiesOrTriggers) {
  ground();
  ball("Ball", {0, 3, 0});
  Object* zone = createObject("Zone");
  zone->addComponent<BoxCollider>().setIsTrigger(true);
  Object* floor = createObject("Floor");
  floor->transform().setPosition({0, 2, 0});
  floor->addComponent<MeshCollider>();
  const physics::TriangleMesh mesh = Physics::staticGeometry();
  // 12 triangles for the ground's box and 2 for the floor, 42 indices in all. The zone's box would
  // add 12 more triangles if triggers were counted.
  EXPECT_EQ(mesh.indices.size(), (12u + 2u) * 3u);
  float top = -1e9f;
  for (Vec3 v : mesh.vertices) top = std::max(top, v.y);
  // The floor's height of 2 shows that vertices are given in world space. The ball at y = 3 would
  // raise the top if bodies were included.
  EXPECT_FLOAT_EQ(top, 2.0f);
}

// Content writes every collider and body field; the world must get what the file says.
TEST_F(PhysicsComponents, ContentFieldsReachTheWorld) {
  writeContent("Props.json", R"({"name": "Props", "children": [
    {"name": "Box", "components": [{"type": "BoxCollider", "size": [2, 4, 6], "center": [0, 1, 0], "isTrigger": true}]},
    {"name": "Ball", "position": [20, 0, 0], "components": [{"type": "SphereCollider", "radius": 0.75},
                                    {"type": "Rigidbody", "mass": 3, "useGravity": false, "velocity": [1, 0, 0]}]},
    {"name": "Pill", "components": [{"type": "CapsuleCollider", "radius": 0.3, "height": 1.6}]},
    {"name": "Floor", "components": [{"type": "MeshCollider", "shape": "box", "size": [4, 1, 4]}]},
    {"name": "Off", "components": [{"type": "SphereCollider", "enabled": false}]}
  ]})");
  // Placed at the origin without rotation, so the children's positions in the file are also their
  // positions in the world.
  Object* props = instantiate(Resources::load<Template>("Props"), {0, 0, 0}, Quat(1, 0, 0, 0));
  ASSERT_NE(props, nullptr);
  physics::PhysicsWorld& world = engine().system<Physics>().world();
  // Looks the shape up in the world by the collider's id, so the checks see what arrived there and
  // not just what the component stored. It needs a collider that is in the world, so "Off" is
  // checked by its id instead.
  auto shapeOf = [&](const char* child) -> const physics::Shape& {
    return world.shape(props->transform().find(child)->object().getComponent<Collider>()->colliderId());
  };
  // Half extents are half the size in the file: [2, 4, 6] becomes (1, 2, 3).
  EXPECT_EQ(shapeOf("Box").halfExtents, Vec3(1, 2, 3));
  EXPECT_EQ(shapeOf("Box").center, Vec3(0, 1, 0));
  EXPECT_TRUE(props->transform().find("Box")->object().getComponent<Collider>()->isTrigger());
  EXPECT_FLOAT_EQ(shapeOf("Ball").radius, 0.75f);
  EXPECT_FLOAT_EQ(shapeOf("Pill").radius, 0.3f);
  EXPECT_FLOAT_EQ(shapeOf("Pill").height, 1.6f);
  EXPECT_EQ(shapeOf("Floor").type, physics::ShapeType::mesh);
  EXPECT_EQ(shapeOf("Floor").mesh->indices.size(), 36u);
  EXPECT_FALSE(props->transform().find("Off")->object().getComponent<Collider>()->colliderId());
  auto* ball = props->transform().find("Ball")->object().getComponent<Rigidbody>();
  EXPECT_FLOAT_EQ(world.mass(ball->bodyId()), 3.0f);
  seconds(1);
  // One second at 1 m/s from x = 20. The height stays at 0 only if "useGravity" was read as well;
  // otherwise the ball would have dropped several metres.
  EXPECT_NEAR(ball->transform().position().x, 21.0f, 0.02f);
  EXPECT_NEAR(ball->transform().position().y, 0.0f, 1e-4f);
}

}  // namespace
}  // namespace bs

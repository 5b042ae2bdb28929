/*
 * Puts NavMeshAgent components into a running engine and checks that their objects walk, turn,
 * wait and rejoin as the ground, the scene or their own state changes. AgentOnField writes a small
 * scene and a walker template as content, loads the scene so that a mesh exists, and advances one
 * fixed step per frame. AgentWithoutScene begins without ground and supplies it through a ground
 * source, to cover agents that exist before their mesh. Navigation is reached through static calls
 * and holds its mesh between tests, so both fixtures rebuild it after the engine's teardown.
 */
#include "platform/nav/nav_mesh_agent.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/scene_manager.h"
#include "platform/core/template.h"
#include "platform/core/worker_pool.h"
#include "platform/nav/nav_ground.h"
#include "platform/nav/navigation.h"
#include "support/engine_fixture.h"

namespace bs {
namespace {

constexpr float kStep = 0.02f;  // the fixed step, s

float flatDistance(Vec3 a, Vec3 b) { return glm::length(Vec2(a.x - b.x, a.z - b.z)); }
// In degrees; 0 faces +z.
float yawOf(Quat q) { return quatToEuler(q).y; }
// The remainder wraps the difference into half a turn either way, so 179 and -179 are 2 degrees
// apart, not 358.
float yawDifference(float a, float b) { return std::abs(std::remainder(a - b, 360.0f)); }

// A 40 m square field (top at y = 0) with a 20 m wall across its middle, z in [-0.5, 0.5].
constexpr const char* kFieldScene = R"({
  "scene": "Field",
  "objects": [
    {"name": "Field", "components": [{"type": "NavGround", "shape": "plane", "size": [40, 0, 40]}]},
    {"name": "Wall", "position": [0, 1, 0], "components": [{"type": "NavGround", "size": [20, 2, 1]}]}
  ]
})";
// The first test reads the stopping distance and speed back, which shows that the template's
// values reach the component.
constexpr const char* kWalker = R"({
  "name": "Walker",
  "components": [{"type": "NavMeshAgent", "speed": 4, "stoppingDistance": 1.5, "angularSpeed": 180}]
})";

class AgentOnField : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    writeContent("scenes/build.json", R"({"build": ["Field"]})");
    writeContent("scenes/Field.json", kFieldScene);
    writeContent("Walker.json", kWalker);
    engine().loadSceneNow("Field");
    // A fatal failure in SetUp keeps the test body from running, so the tests can use the mesh and
    // the crowd without checking for null.
    ASSERT_NE(Navigation::mesh(), nullptr);
  }
  void TearDown() override {
    // This has to come first: it takes the scene's ground away, and rebuilding before it would
    // only make the field's mesh again.
    EngineTest::TearDown();
    Navigation::rebuild();  // no ground is left: the next test starts without a mesh
  }

  // A walker as its template makes it, or with another stopping distance.
  NavMeshAgent& spawn(Vec3 position, std::optional<float> stoppingDistance = std::nullopt) {
    // The identity rotation, with w first, so a walker starts out facing +z.
    Object* o = instantiate(Resources::load<Template>("Walker"), position, Quat(1, 0, 0, 0));
    auto* agent = o->getComponent<NavMeshAgent>();
    if (stoppingDistance) agent->setStoppingDistance(*stoppingDistance);
    return *agent;
  }

  // One frame of one fixed step at a time, calling `each` after every step until it returns
  // false or `seconds` have passed; the seconds it ran.
  float run(float seconds, const std::function<bool()>& each = [] { return true; }) {
    float t = 0;
    // Adding 0.02 repeatedly in floats can end just short of the target, and the margin keeps that
    // from causing an extra step. It also makes run(kStep) exactly one step.
    while (t < seconds - 1e-4f) {
      engine().advanceFrames(1, kStep);
      t += kStep;
      if (!each()) break;
    }
    return t;
  }
};

TEST_F(AgentOnField, ReachesAPointBehindTheWallAndStopsWithinItsStoppingDistance) {
  NavMeshAgent& agent = spawn({0, 0, -6});
  ASSERT_EQ(agent.stoppingDistance(), 1.5f);
  ASSERT_EQ(agent.speed(), 4.0f);
  const Vec3 goal(0, 0, 6);
  Transform& body = agent.transform();
  ASSERT_TRUE(agent.setDestination(goal));
  // Round a wall end at x = 10 the path is at least 2 * sqrt(10² + 6²) = 23.3 m, while the
  // straight line is only 12 m.
  EXPECT_GT(agent.remainingDistance(), 20.0f) << "the path goes round the wall's end";

  bool crossedWall = false;
  const float took = run(20, [&] {
    const Vec3 p = body.position();
    // Checks the object's position, not the crowd's, since the object is what the game sees.
    crossedWall |= std::abs(p.x) < 10.0f && std::abs(p.z) < 0.5f;
    return !agent.hasArrived();
  });
  ASSERT_TRUE(agent.hasArrived()) << "stuck at " << body.position().x << ", " << body.position().z;
  EXPECT_FALSE(crossedWall);
  // At 4 m/s the bound is 5 s. The shortest way round, less the stopping distance, is about 21.8 m
  // and takes nearly 5.5 s.
  EXPECT_GT(took, 20.0f / agent.speed());
  const float reached = flatDistance(body.position(), goal);
  EXPECT_LE(reached, 1.5f + 0.1f);
  EXPECT_GE(reached, 1.5f - 0.3f);

  const Vec3 halted = body.position();
  run(1);
  EXPECT_EQ(agent.velocity(), Vec3(0));
  EXPECT_LT(flatDistance(body.position(), halted), 0.01f);
}

TEST_F(AgentOnField, ObjectFollowsTheAgentAndTurnsTowardItsWalkAtItsAngularSpeed) {
  NavMeshAgent& agent = spawn({0, 0, -6}, 0);
  Transform& body = agent.transform();
  ASSERT_EQ(yawOf(body.rotation()), 0.0f);  // facing +z
  // The half turn takes about 1 s at 180 degrees per second and the 10 m walk at least 2.5 s, so
  // the turn can finish before the agent arrives.
  ASSERT_TRUE(agent.setDestination({0, 0, -16}));  // straight behind it

  float largestTurn = 0;
  float previousYaw = 0;
  run(4, [&] {
    // Compared exactly after every step: the object must take the crowd's position within the same
    // frame, not one frame later.
    EXPECT_EQ(body.position(), Navigation::crowd()->position(agent.id()));
    const float yaw = yawOf(body.rotation());
    largestTurn = std::max(largestTurn, yawDifference(yaw, previousYaw));
    previousYaw = yaw;
    return !agent.hasArrived();
  });
  // 180 degrees per second over 0.02 s is 3.6 degrees a step, and the next check wants at least
  // 3.24 on the fastest one.
  EXPECT_LE(largestTurn, agent.angularSpeed() * kStep + 0.01f);
  EXPECT_GT(largestTurn, agent.angularSpeed() * kStep * 0.9f) << "it should turn as fast as it may";
  EXPECT_LT(yawDifference(yawOf(body.rotation()), 180.0f), 1.0f) << "it faces the way it walked";
  EXPECT_NEAR(body.position().z, -16.0f, 0.1f);
}

TEST_F(AgentOnField, DestinationOffTheMeshIsTakenToTheNearestMeshPoint) {
  NavMeshAgent& agent = spawn({0, 0, -6}, 0);
  ASSERT_TRUE(agent.setDestination({35, 3, -6}));  // 15 m east of the field's edge, above it
  // The destination reads back as the point on the mesh, not the one that was asked for, so the
  // arrival below is measured against it.
  const Vec3 snapped = agent.destination();
  // The field's edge is at x = 20; the mesh keeps an agent radius from it.
  EXPECT_NEAR(snapped.x, 20.0f - agent.radius(), 0.3f);
  EXPECT_NEAR(snapped.z, -6.0f, 0.3f);
  EXPECT_NEAR(snapped.y, 0.0f, 0.2f);

  run(10, [&] { return !agent.hasArrived(); });
  EXPECT_TRUE(agent.hasArrived());
  EXPECT_LT(flatDistance(agent.transform().position(), snapped), 0.1f);
}

// How an agent is switched off: its component, or its object.
enum class SwitchOff { component, object };

// Both ways of switching off go through the same test, as they must have the same effect on the
// crowd and on the path.
class SwitchedOffAgent : public AgentOnField, public ::testing::WithParamInterface<SwitchOff> {
 protected:
  void setOn(NavMeshAgent& agent, bool on) {
    if (GetParam() == SwitchOff::component) agent.setEnabled(on);
    else agent.object().setActive(on);
  }
};

TEST_P(SwitchedOffAgent, StaysWhereItIsAndRejoinsWhereItsObjectIs) {
  NavMeshAgent& agent = spawn({-5, 0, -8}, 0);
  Transform& body = agent.transform();
  ASSERT_TRUE(agent.setDestination({5, 0, -8}));
  run(1);
  const Vec3 left = body.position();
  // After 1 s it has moved by more than 1 m but cannot have covered the 10 m to its goal, so it is
  // switched off in mid-walk.
  ASSERT_GT(left.x, -4.0f) << "it should have been walking";

  setOn(agent, false);
  EXPECT_FALSE(agent.isOnNavMesh());
  EXPECT_FALSE(agent.setDestination({5, 0, -8}));
  run(1);
  EXPECT_EQ(body.position(), left);
  EXPECT_EQ(agent.velocity(), Vec3(0));
  // The only agent has left the crowd altogether, rather than staying in it as a standing
  // obstacle.
  EXPECT_EQ(Navigation::crowd()->size(), 0) << "nobody should have to avoid it";

  body.setPosition({-5, 0, 8});  // moved by the game while off, to the other side of the wall
  setOn(agent, true);
  EXPECT_TRUE(agent.isOnNavMesh());
  // Rejoining goes by the object's current position, so the place where the agent left the crowd
  // no longer matters.
  EXPECT_LT(flatDistance(Navigation::crowd()->position(agent.id()), {-5, 0, 8}), 0.01f);
  EXPECT_FALSE(agent.hasPath()) << "the old destination is forgotten";
  // A step or more without a new destination would show any leftover path as movement.
  run(1);
  EXPECT_LT(flatDistance(body.position(), {-5, 0, 8}), 0.01f);

  ASSERT_TRUE(agent.setDestination({5, 0, 8}));
  run(6, [&] { return !agent.hasArrived(); });
  EXPECT_TRUE(agent.hasArrived());
  EXPECT_LT(flatDistance(body.position(), {5, 0, 8}), 0.1f);
}

INSTANTIATE_TEST_SUITE_P(By, SwitchedOffAgent, ::testing::Values(SwitchOff::component, SwitchOff::object),
                         [](const auto& info) {
                           // The returned text becomes part of each test's name, in place of a
                           // bare index.
                           return std::string(info.param == SwitchOff::component ? "Component" : "Object");
                         });

// 150 walkers crossing the field both ways, asking for their (wobbling) goals every step: enough
// for the worker pool. The first carries a rider, an agent of its own on a child of the walker,
// which must follow after the walker that moves it. Where every object stands after 3 s.
class CrowdOfAgents : public AgentOnField {
 protected:
  struct Crossing {
    std::vector<Vec3> positions;
    std::vector<Quat> rotations;
  };

  // One full run of the crossing with the given number of threads. It uses the engine's own pool,
  // so the frames are stepped just as in a game.
  Crossing crossTheField(int threads) {
    engine().setting<WorkerPool>().setThreads(threads);
    // Loading the field anew gives each run the same starting scene.
    engine().loadSceneNow("Field");
    std::vector<NavMeshAgent*> agents;
    std::vector<Vec3> goals;
    for (int i = 0; i < 150; ++i) {
      const float side = i % 2 ? 1.0f : -1.0f;
      // Fifteen columns, 1.2 m apart from x = -9 to 7.8, and five rows from 4 to 8.8 m on each
      // side. Even numbers start at negative z, so walker 0 stands at (-9, -4).
      const Vec3 start(float(i / 2 % 15) * 1.2f - 9.0f, 0, side * (4.0f + float(i / 30) * 1.2f));
      agents.push_back(&spawn(start, 0));
      // The goal mirrors the start across the wall, so each walker has to go round an end and
      // meets those coming the other way.
      goals.push_back(Vec3(start.x, 0, -start.z));
    }
    NavMeshAgent& rider = spawn(agents[0]->transform().position() + Vec3(0, 0, -1), 0);
    rider.transform().setParent(&agents[0]->transform(), true);
    // The rider joins the list last, so its place and rotation are compared along with the
    // walkers'.
    agents.push_back(&rider);
    goals.push_back(Vec3(0, 0, 15));
    for (int step = 0; step < 150; ++step) {
      // The goals shift by 0 to 6 cm in a cycle of seven steps, so the requests keep changing
      // instead of repeating one point.
      for (size_t i = 0; i < agents.size(); ++i)
        agents[i]->requestDestination(goals[i] + Vec3(0.01f * float(step % 7), 0, 0));
      run(kStep);
    }
    Crossing out;
    for (NavMeshAgent* agent : agents) {
      out.positions.push_back(agent->transform().position());
      out.rotations.push_back(agent->transform().rotation());
    }
    // The pool is a setting of the engine, so the thread count is put back before anything else
    // steps with it.
    engine().setting<WorkerPool>().setThreads(1);
    return out;
  }
};

TEST_F(CrowdOfAgents, AgentsAndTheirObjectsWalkTheSameOnAnyNumberOfThreads) {
  const Crossing one = crossTheField(1);
  const Crossing four = crossTheField(4);
  ASSERT_EQ(one.positions.size(), four.positions.size());
  // Compared as bytes, so even a difference in the last bit of one coordinate fails.
  EXPECT_EQ(std::memcmp(one.positions.data(), four.positions.data(), one.positions.size() * sizeof(Vec3)), 0);
  EXPECT_EQ(std::memcmp(one.rotations.data(), four.rotations.data(), one.rotations.size() * sizeof(Quat)), 0);
  // Walker 0 started at this point. Without this check, two runs in which nobody moved would also
  // count as equal.
  EXPECT_GT(flatDistance(one.positions[0], {-9, 0, -4}), 3.0f) << "the walkers should have been walking";
}

// Agents follow the crowd on the worker pool only while none moves another's object.
TEST_F(AgentOnField, AgentObjectsWithinOneAnotherAreFound) {
  // The tree is root with a, b and child below it, and grandchild below child.
  Object& root = *createObject("root");
  Object& a = *createObject("a");
  Object& b = *createObject("b");
  Object& child = *createObject("child");
  Object& grandchild = *createObject("grandchild");
  for (Object* o : {&a, &b, &child}) o->transform().setParent(&root.transform(), false);
  grandchild.transform().setParent(&child.transform(), false);
  struct Case {
    const char* what;
    std::vector<const Object*> objects;
    bool within;
  };
  const Case cases[] = {
      {"siblings under an object that is none of them", {&a, &b, &child}, false},
      {"a child with its parent", {&a, &root, &b}, true},
      {"a grandchild with its grandparent, listed first", {&grandchild, &a, &root}, true},
      {"a grandchild with its parent", {&b, &child, &grandchild}, true},
      {"one object twice", {&a, &b, &a}, true},
      {"none", {}, false},
  };
  // One buffer serves all the calls, so the result must not depend on what an earlier call left in
  // it.
  std::vector<const Object*> scratch;
  for (const Case& c : cases) EXPECT_EQ(detail::anyWithinAnother(c.objects, scratch), c.within) << c.what;

  std::vector<Object*> crowd;
  for (int i = 0; i < 300; ++i) crowd.push_back(createObject("unit" + std::to_string(i), &root.transform()));
  std::vector<const Object*> objects(crowd.begin(), crowd.end());
  // All 300 units share a parent, but the parent is not in the list, so none of them lies within
  // another.
  EXPECT_FALSE(detail::anyWithinAnother(objects, scratch)) << "a battle's units";
  // Unit 150 is in the list, so a single child of it is enough to change the answer.
  objects.push_back(createObject("rider", &crowd[150]->transform()));
  EXPECT_TRUE(detail::anyWithinAnother(objects, scratch)) << "a rider on one of them";
}

TEST_F(AgentOnField, TwoAgentsWalkingThroughEachOtherGetAroundEachOther) {
  NavMeshAgent& a = spawn({-6, 0, -8}, 0);
  NavMeshAgent& b = spawn({6, 0, -8}, 0);
  ASSERT_TRUE(a.setDestination({6, 0, -8}));
  ASSERT_TRUE(b.setDestination({-6, 0, -8}));
  float closest = 1e9f;
  run(10, [&] {
    closest = std::min(closest, flatDistance(a.transform().position(), b.transform().position()));
    return !(a.hasArrived() && b.hasArrived());
  });
  EXPECT_TRUE(a.hasArrived());
  EXPECT_TRUE(b.hasArrived());
  // The sum of the radii is the distance at which the two would touch, less 0.1 m for avoidance
  // being inexact.
  EXPECT_GT(closest, a.radius() + b.radius() - 0.1f);
  EXPECT_LT(flatDistance(a.transform().position(), {6, 0, -8}), 0.1f);
  EXPECT_LT(flatDistance(b.transform().position(), {-6, 0, -8}), 0.1f);
}

class Braking : public AgentOnField, public ::testing::WithParamInterface<bool> {};

TEST_P(Braking, DecidesWhetherTheAgentSlowsDownBeforeItsGoal) {
  const bool autoBraking = GetParam();
  NavMeshAgent& agent = spawn({-8, 0, -8}, 0);
  agent.setAutoBraking(autoBraking);
  agent.setAcceleration(40);  // quick enough to follow the braking curve, not cut it short
  const Vec3 goal(0, 0, -8);
  ASSERT_TRUE(agent.setDestination(goal));
  // Negative means not measured yet, so only the first step within 0.4 m of the goal is recorded.
  float speedNearGoal = -1;
  run(6, [&] {
    if (speedNearGoal < 0 && flatDistance(agent.transform().position(), goal) < 0.4f)
      speedNearGoal = glm::length(agent.velocity());
    return !agent.hasArrived();
  });
  ASSERT_TRUE(agent.hasArrived());
  EXPECT_LT(flatDistance(agent.transform().position(), goal), 0.1f);
  // At 4 m/s this means under 2 m/s with braking and over 3.6 m/s without.
  if (autoBraking) EXPECT_LT(speedNearGoal, 0.5f * agent.speed());
  else EXPECT_GT(speedNearGoal, 0.9f * agent.speed());
}

INSTANTIATE_TEST_SUITE_P(AutoBraking, Braking, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "On" : "Off"); });

TEST_F(AgentOnField, RebuildingAroundANewObstacleKeepsTheAgentOnItsWayToItsDestination) {
  NavMeshAgent& agent = spawn({-8, 0, -8}, 0);
  ASSERT_TRUE(agent.setDestination({8, 0, -8}));
  run(1);
  // The agent must still be short of where the new wall will stand, or the wall would not be in
  // its way.
  ASSERT_LT(agent.transform().position().x, -2.0f);

  // A wall across its way, x in [-0.5, 0.5], z in [-14, -2].
  Object* wall = createObject("New wall");
  wall->transform().setPosition({0, 1, -8});
  wall->addComponent<NavGround>().size = {1, 2, 12};
  // The new ground takes part only once the mesh is rebuilt, so the wall's place and size are set
  // first.
  Navigation::rebuild();
  // No frame runs before these two checks, so the rebuild itself has to put the agent on the new
  // mesh and give it a path again.
  EXPECT_TRUE(agent.isOnNavMesh());
  EXPECT_TRUE(agent.hasPath());

  bool crossedWall = false;
  run(15, [&] {
    const Vec3 p = agent.transform().position();
    crossedWall |= std::abs(p.x) < 0.5f && p.z > -14.0f && p.z < -2.0f;
    return !agent.hasArrived();
  });
  EXPECT_TRUE(agent.hasArrived());
  EXPECT_FALSE(crossedWall);
  EXPECT_LT(flatDistance(agent.transform().position(), {8, 0, -8}), 0.1f);
}

TEST_F(AgentOnField, AnAgentKeptAcrossALoadWalksOnTheNextScenesMesh) {
  writeContent("scenes/Terrace.json", R"({"scene": "Terrace", "objects": [
    {"name": "Terrace", "position": [0, 2, 0], "components": [{"type": "NavGround", "shape": "plane", "size": [30, 0, 30]}]}
  ]})");
  NavMeshAgent& agent = spawn({-5, 0, -8}, 0);
  // Without this the walker would go with the field when the next scene loads.
  world().keepAcrossLoads(&agent.object());
  SceneManager::loadScene("Terrace");
  step();  // the load happens at the end of the frame

  ASSERT_EQ(SceneManager::activeScene().name, "Terrace");
  EXPECT_TRUE(agent.isOnNavMesh());
  ASSERT_TRUE(agent.setDestination({5, 2, -8}));
  run(5, [&] { return !agent.hasArrived(); });
  EXPECT_TRUE(agent.hasArrived());
  // Measured in three dimensions, because the terrace lies at y = 2 while the agent came from
  // ground at y = 0.
  EXPECT_LT(distance(agent.transform().position(), {5, 2, -8}), 0.1f) << agent.transform().position().y;
}

// Ground as the physics world gives it: a source outside any component.
struct SlabOfGround : NavGroundSource {
  // The box is centred at y = -0.5 with a half height of 0.5, so its top is at y = 0; it spans 20
  // m each way.
  void collect(NavGeometry& out) const override { out.addBox({0, -0.5f, 0}, {10, 0.5f, 10}); }
};

class AgentWithoutScene : public testing::EngineTest {
 protected:
  void TearDown() override {
    // The source is registered by pointer and the slab is a member of the fixture, so it is taken
    // out before it is destroyed. This also runs when the slab was removed already or never added.
    Navigation::removeGroundSource(&slab);
    EngineTest::TearDown();
    Navigation::rebuild();
  }
  SlabOfGround slab;
};

TEST_F(AgentWithoutScene, WaitsForTheMeshAndWalksToTheDestinationItWasGivenMeanwhile) {
  Navigation::rebuild();
  ASSERT_EQ(Navigation::mesh(), nullptr);
  Object* o = createObject("Walker");
  o->transform().setPosition({-5, 0, 0});
  auto& agent = o->addComponent<NavMeshAgent>();
  // The call reports failure, yet the destination is kept for when a mesh appears. An agent that
  // was switched off forgets its destination instead.
  EXPECT_FALSE(agent.setDestination({5, 0, 0}));
  EXPECT_FALSE(agent.isOnNavMesh());
  EXPECT_EQ(agent.destination(), Vec3(5, 0, 0));
  step(30);
  EXPECT_EQ(o->transform().position(), Vec3(-5, 0, 0));

  Navigation::addGroundSource(&slab);
  Navigation::rebuild();
  ASSERT_NE(Navigation::mesh(), nullptr);
  // The waiting agent joins during the rebuild, before any frame has run.
  EXPECT_TRUE(agent.isOnNavMesh());
  EXPECT_TRUE(agent.hasPath());
  engine().advance(5);
  EXPECT_TRUE(agent.hasArrived());
  EXPECT_LT(flatDistance(o->transform().position(), {5, 0, 0}), 0.1f);

  // Without ground the mesh goes; the agent waits where it stands.
  Navigation::removeGroundSource(&slab);
  Navigation::rebuild();
  EXPECT_EQ(Navigation::mesh(), nullptr);
  EXPECT_FALSE(agent.isOnNavMesh());
  const Vec3 stood = o->transform().position();
  step(30);
  EXPECT_EQ(o->transform().position(), stood);
}

// A subsystem that, like the physics world, registers its ground only once a scene has loaded
// (and runs after Navigation in every phase).
struct LateGround : Subsystem {
  // Running after Navigation means its ground is not registered yet when Navigation is told of the
  // loaded scene.
  int order() const override { return 5; }
  void onSceneLoaded() override { Navigation::addGroundSource(&slab); }
  void onSceneUnloading() override { Navigation::removeGroundSource(&slab); }
  ~LateGround() override {
    // The engine and Navigation both hold pointers into this object, so the destructor withdraws
    // both. In the test below it is a local, destroyed before the fixture's TearDown.
    Engine::running().removeSubsystem(this);
    Navigation::removeGroundSource(&slab);
  }
  SlabOfGround slab;
};

TEST_F(AgentWithoutScene, GroundThatAnotherSubsystemRegistersAsTheSceneLoadsIsInTheMesh) {
  LateGround late;
  engine().addSubsystem(&late);
  writeContent("scenes/build.json", R"({"build": ["Yard"]})");
  writeContent("scenes/Yard.json", R"({"scene": "Yard", "objects": [
    {"name": "Walker", "position": [-5, 0, 0], "components": [{"type": "NavMeshAgent"}]}
  ]})");
  engine().loadSceneNow("Yard");
  auto* agent = world().find("Walker")->getComponent<NavMeshAgent>();
  // Succeeds with no frame in between, so the mesh built for this load must already contain the
  // late slab.
  ASSERT_TRUE(agent->setDestination({5, 0, 0}));
  EXPECT_TRUE(agent->isOnNavMesh());
  engine().advance(5);
  EXPECT_TRUE(agent->hasArrived());
}

}  // namespace
}  // namespace bs

/*
 * Walks NavCrowd agents over the shared battle map in fixed 0.02 s steps and checks where they end
 * up, what their handles report and whether two runs agree to the bit. The mesh is built once per
 * suite and shared, while each test gets a crowd of its own on it. Steps go through run, which
 * asks a callback after each update whether to go on, and walkUntilArrived adds timing and an
 * arrival check to that. The bit-for-bit tests instead use crossingBattle and chasingBlocks, which
 * create their own crowds and return records that can be compared after those crowds are gone.
 */
#include "platform/nav/nav_crowd.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "battle_map.h"
#include "platform/core/worker_pool.h"

namespace bs {
namespace {

constexpr float kStep = 0.02f;  // the fixed step, s

// Height is left out, so the tests that care about it, such as the plateau and warp ones, check y
// separately.
float horizontalDistance(Vec3 a, Vec3 b) { return glm::length(Vec2(a.x - b.x, a.z - b.z)); }

class CrowdOnBattleMap : public ::testing::Test {
 protected:
  // release hands the mesh to the raw static pointer, which then owns it until TearDownTestSuite
  // deletes it.
  static void SetUpTestSuite() { mesh_ = NavMesh::build(test::battleMapGeometry()).release(); }
  static void TearDownTestSuite() {
    delete mesh_;
    // StoppingDistance inherits this fixture and runs as a suite of its own, so the same pointer
    // is filled and emptied once for each suite.
    mesh_ = nullptr;
  }

  // Steps the crowd for up to `seconds`, calling `each` after every step until it returns false.
  void run(float seconds, const std::function<bool()>& each = [] { return true; }) {
    // The number of steps is fixed before the first one: 2 s at 0.02 s gives 100 updates. The
    // callback first runs after an update, not before it.
    for (int i = 0; i < int(seconds / kStep); ++i) {
      crowd.update(kStep);
      if (!each()) return;
    }
  }
  // Steps until `id` has arrived (or `seconds` pass); the seconds it took, or -1.
  float walkUntilArrived(NavAgentId id, float seconds, const std::function<void()>& each = [] {}) {
    // With a limit of at least one step, an arrival takes 0.02 s or more, so callers can test for
    // a result above 0 to tell it from the -1 of a timeout.
    float t = 0;
    run(seconds, [&] {
      t += kStep;
      // The observer runs before the arrival check, so it also sees the step on which the agent
      // arrives.
      each();
      return !crowd.hasArrived(id);
    });
    return crowd.hasArrived(id) ? t : -1.0f;
  }

  static NavMesh* mesh_;
  // The initialiser dereferences mesh_, so a fixture can only be constructed after SetUpTestSuite
  // has built the mesh.
  NavCrowd crowd{*mesh_, 64};
};
NavMesh* CrowdOnBattleMap::mesh_ = nullptr;

// Tests the agent's centre, not its whole body: x strictly within 15 m and z within 0.5 m of the
// origin, where the wall is centred.
bool insideWall(Vec3 p) {
  return std::abs(p.x) < test::kWallHalfLength && std::abs(p.z) < test::kWallHalfThickness;
}

class StoppingDistance : public CrowdOnBattleMap, public ::testing::WithParamInterface<float> {};

TEST_P(StoppingDistance, AgentWalksAroundTheWallAndStopsWithinItsStoppingDistance) {
  const float stop = GetParam();
  NavAgentParams params;
  params.stoppingDistance = stop;
  const NavAgentId agent = crowd.add({0, 0, -10}, params);
  const Vec3 goal(0, 0, 10);
  ASSERT_TRUE(crowd.setDestination(agent, goal));
  // Read before any update, so the path must already be known when setDestination returns. The
  // mesh's own path length serves as the independent measure.
  EXPECT_NEAR(crowd.remainingDistance(agent), *mesh_->pathLength({0, 0, -10}, goal), 0.5f);

  bool touchedWall = false;
  const float took = walkUntilArrived(agent, 30, [&] { touchedWall |= insideWall(crowd.position(agent)); });
  ASSERT_GT(took, 0) << "never arrived; stuck at z=" << crowd.position(agent).z;
  EXPECT_FALSE(touchedWall);
  // Start and goal are 20 m apart in a straight line, but going round a wall end at x = 15 takes
  // about 2 * sqrt(15² + 10²) = 36 m. Even stopping 3 m short leaves well over 20 m to walk.
  EXPECT_GT(took, 20.0f / params.speed) << "cannot have walked straight through the wall";
  const float reached = horizontalDistance(crowd.position(agent), goal);
  EXPECT_LE(reached, stop + 0.1f);
  // For a stopping distance of 3 the two bounds allow 2.7 to 3.1 m. For 0 this lower bound is
  // negative and only the upper one matters.
  EXPECT_GE(reached, stop - 0.3f) << "stopped well before its stopping distance";

  // It stays halted there.
  const Vec3 halted = crowd.position(agent);
  run(2);
  EXPECT_EQ(crowd.velocity(agent), Vec3(0));
  EXPECT_LT(horizontalDistance(crowd.position(agent), halted), 0.01f);
  // With a stopping distance of 0 the remainder need not be exactly 0, so 5 cm are allowed.
  EXPECT_LE(crowd.remainingDistance(agent), std::max(stop, 0.05f));
}

INSTANTIATE_TEST_SUITE_P(Metres, StoppingDistance, ::testing::Values(0.0f, 1.0f, 3.0f));

TEST_F(CrowdOnBattleMap, DestinationOffTheMeshIsTakenToTheNearestMeshPointAcrossTheBridge) {
  NavAgentParams params;
  // The way over the bridge is roughly 34 + 6 + 43 = 83 m, a little over 10 s at this speed, which
  // fits well within the 30 s limit.
  params.speed = 8;
  const NavAgentId agent = crowd.add({30, 0, 20}, params);
  ASSERT_TRUE(crowd.setDestination(agent, {30, 0, 130}));  // 50 m beyond the north rim
  const Vec3 snapped = crowd.destination(agent);
  EXPECT_NEAR(snapped.x, 30, 0.4f);
  // The walkable mesh ends about one agent radius inside the rim, so z = 130 should come back as
  // about 79.5.
  EXPECT_NEAR(snapped.z, test::kFieldHalf - 0.5f, 0.4f);

  bool offBridge = false;
  walkUntilArrived(agent, 30, [&] {
    const Vec3 p = crowd.position(agent);
    // Only points between the two rims are judged, since on either bank an agent may be at any x.
    if (p.z > test::kChasmSouth && p.z < test::kChasmNorth)
      offBridge |= std::abs(p.x) > test::kBridgeHalfWidth;
  });
  ASSERT_TRUE(crowd.hasArrived(agent));
  EXPECT_FALSE(offBridge) << "crossed the chasm beside the bridge";
  EXPECT_LT(horizontalDistance(crowd.position(agent), snapped), 0.1f);
}

TEST_F(CrowdOnBattleMap, AnUnreachableDestinationLeadsToTheNearestReachablePoint) {
  const NavAgentId agent = crowd.add({-50, 0, -75});
  ASSERT_TRUE(crowd.setDestination(agent, test::kPlateauCenter));
  // Arrival here means the end of the path that could be found, not the requested point on top of
  // the plateau.
  ASSERT_GT(walkUntilArrived(agent, 20), 0);
  // At the foot of the plateau's cliff, about one radius out from its 5 m half width.
  const Vec3 p = crowd.position(agent);
  // The plateau's top is at y = 3, so this tells an agent at its foot from one that got up.
  EXPECT_NEAR(p.y, 0, 0.2f);
  // The foot of the near side is about 5.5 m from the centre, which leaves 1.5 m of slack.
  EXPECT_LT(horizontalDistance(p, test::kPlateauCenter), 5.0f + 2.0f);
}

// A handle pairs a slot with a generation. The slot is handed out again, so only the generation
// keeps an old handle from reaching the new agent.
TEST_F(CrowdOnBattleMap, RemovedAgentsHandleGoesInvalidAndItsSlotComesBackWithANewGeneration) {
  const NavAgentId first = crowd.add({0, 0, -20});
  const NavAgentId kept = crowd.add({5, 0, -20});
  crowd.remove(first);
  EXPECT_FALSE(crowd.valid(first));
  EXPECT_FALSE(crowd.setDestination(first, {0, 0, -30}));
  // Reading through a dead handle gives the zero vector; chasingBlocks relies on this after it
  // removes an agent.
  EXPECT_EQ(crowd.position(first), Vec3(0));

  const NavAgentId reused = crowd.add({-5, 0, -20});
  EXPECT_EQ(reused.slot, first.slot);
  EXPECT_NE(reused.generation, first.generation);
  EXPECT_FALSE(crowd.valid(first));
  crowd.remove(first);  // a stale handle removes nothing
  EXPECT_TRUE(crowd.valid(reused));
  EXPECT_TRUE(crowd.valid(kept));
  EXPECT_EQ(crowd.size(), 2);
  EXPECT_NEAR(crowd.position(reused).x, -5, 0.01f);
}

TEST_F(CrowdOnBattleMap, TwoAgentsHeadingAtEachOtherPassWithoutOverlapping) {
  const NavAgentId east = crowd.add({-10, 0, -30});
  const NavAgentId west = crowd.add({10, 0, -30});
  crowd.setDestination(east, {10, 0, -30});
  crowd.setDestination(west, {-10, 0, -30});
  float closest = 1e9f;
  run(15, [&] {
    closest = std::min(closest, horizontalDistance(crowd.position(east), crowd.position(west)));
    // Goes on until both have arrived, so the closest approach covers the whole of both walks.
    return !(crowd.hasArrived(east) && crowd.hasArrived(west));
  });
  EXPECT_TRUE(crowd.hasArrived(east));
  EXPECT_TRUE(crowd.hasArrived(west));
  // Allows 0.1 m of overlap, since avoidance steers agents apart but is not exact.
  EXPECT_GT(closest, 0.9f) << "radii sum to 1 m";
}

TEST_F(CrowdOnBattleMap, StoppedAgentStandsStillKeepsItsPathAndWalksOnWhenReleased) {
  const NavAgentId agent = crowd.add({-10, 0, -30});
  const Vec3 goal(10, 0, -30);
  crowd.setDestination(agent, goal);
  run(1);
  crowd.setStopped(agent, true);
  // No update lies between the stop and this check, so setStopped itself must clear the velocity.
  EXPECT_EQ(crowd.velocity(agent), Vec3(0));
  const Vec3 held = crowd.position(agent);
  run(3);
  EXPECT_LT(horizontalDistance(crowd.position(agent), held), 0.01f);
  EXPECT_TRUE(crowd.hasPath(agent));
  EXPECT_FALSE(crowd.hasArrived(agent));
  // The field is open here, so what is left of the path is nearly the straight line to the goal.
  EXPECT_NEAR(crowd.remainingDistance(agent), horizontalDistance(held, goal), 0.2f);

  crowd.setStopped(agent, false);
  EXPECT_GT(walkUntilArrived(agent, 15), 0);
}

TEST_F(CrowdOnBattleMap, StoppedAgentIsWalkedAroundAndBarelyPushed) {
  // The post stands exactly halfway on the walker's straight line, so the walker has to leave that
  // line to get by.
  const NavAgentId post = crowd.add({0, 0, -30});
  crowd.setStopped(post, true);
  const Vec3 start = crowd.position(post);
  const NavAgentId walker = crowd.add({-10, 0, -30});
  crowd.setDestination(walker, {10, 0, -30});
  float closest = 1e9f;
  walkUntilArrived(walker, 15, [&] {
    closest = std::min(closest, horizontalDistance(crowd.position(post), crowd.position(walker)));
  });
  EXPECT_TRUE(crowd.hasArrived(walker));
  EXPECT_GT(closest, 0.9f);
  EXPECT_LT(horizontalDistance(crowd.position(post), start), 0.5f);
}

TEST_F(CrowdOnBattleMap, DisabledAgentLeavesTheCrowdAndComesBackWhereItWasPut) {
  const NavAgentId agent = crowd.add({-10, 0, -30});
  crowd.setDestination(agent, {10, 0, -30});
  run(1);
  crowd.setEnabled(agent, false);
  const Vec3 left = crowd.position(agent);
  EXPECT_FALSE(crowd.isOnNavMesh(agent));
  EXPECT_FALSE(crowd.setDestination(agent, {10, 0, -30}));
  run(1);
  EXPECT_EQ(crowd.position(agent), left);

  // A walker passes straight through the spot: nobody avoids a disabled agent.
  const NavAgentId walker = crowd.add(left - Vec3(5, 0, 0));
  crowd.setDestination(walker, left + Vec3(5, 0, 0));
  float closest = 1e9f;
  walkUntilArrived(walker, 10, [&] { closest = std::min(closest, horizontalDistance(crowd.position(walker), left)); });
  // Two present agents would stay about 1 m apart, so coming within 0.3 m shows that the disabled
  // one no longer counts.
  EXPECT_LT(closest, 0.3f);

  // Warping works while the agent is disabled and sets where it will stand once it is enabled
  // again.
  ASSERT_TRUE(crowd.warp(agent, {20, 0, -20}));
  crowd.setEnabled(agent, true);
  EXPECT_TRUE(crowd.isOnNavMesh(agent));
  EXPECT_LT(horizontalDistance(crowd.position(agent), {20, 0, -20}), 0.01f);
  EXPECT_FALSE(crowd.hasPath(agent)) << "re-enabled agents start without a destination";
  ASSERT_TRUE(crowd.setDestination(agent, {20, 0, -10}));
  EXPECT_GT(walkUntilArrived(agent, 10), 0);
}

TEST_F(CrowdOnBattleMap, WarpMovesAtOnceAndKeepsTheDestination) {
  const NavAgentId agent = crowd.add({-10, 0, -30});
  const Vec3 goal(10, 0, -30);
  crowd.setDestination(agent, goal);
  run(1);
  ASSERT_TRUE(crowd.warp(agent, {0, 1.5f, -40}));  // carried above the ground, put back on it
  EXPECT_LT(horizontalDistance(crowd.position(agent), {0, 0, -40}), 0.01f);
  EXPECT_NEAR(crowd.position(agent).y, 0, 0.2f);
  EXPECT_EQ(crowd.velocity(agent), Vec3(0));
  EXPECT_TRUE(crowd.hasPath(agent));
  // From (0, -40) to (10, -30) is about 14.1 m, so the path has to be measured from the new place,
  // not the old one.
  EXPECT_NEAR(crowd.remainingDistance(agent), horizontalDistance({0, 0, -40}, goal), 0.3f);
  EXPECT_GT(walkUntilArrived(agent, 15), 0);
  EXPECT_FALSE(crowd.warp(agent, {0, -30, 200})) << "nowhere near the mesh";
}

TEST_F(CrowdOnBattleMap, ChaserSettingItsDestinationEveryStepCatchesAWalker) {
  NavAgentParams slow;
  slow.speed = 2;
  const NavAgentId walker = crowd.add({-20, 0, -40}, slow);
  // At 2 m/s the walker covers at most 40 m of its 80 m within the time limit, so it is still
  // moving when it is caught.
  crowd.setDestination(walker, {60, 0, -40});
  NavAgentParams fast;
  fast.speed = 5;
  fast.stoppingDistance = 1.5f;
  const NavAgentId chaser = crowd.add({-30, 0, -60}, fast);
  bool caught = false;
  run(20, [&] {
    // The goal shifts by about 0.04 m a step at the walker's speed, so the chaser must keep
    // walking although its destination changes after every update.
    crowd.setDestination(chaser, crowd.position(walker));
    caught = crowd.hasArrived(chaser);
    return !caught;
  });
  ASSERT_TRUE(caught);
  EXPECT_LT(horizontalDistance(crowd.position(chaser), crowd.position(walker)), 1.5f + 0.2f);
}

// Two blocks of 40 walk through each other east of the wall, keeping their formation.
std::vector<Vec3> crossingBattle(const NavMesh& mesh, int capacity) {
  NavCrowd crowd(mesh, capacity);
  std::vector<NavAgentId> agents;
  for (int i = 0; i < 80; ++i) {
    const float side = i < 40 ? -1.0f : 1.0f;
    // Each block has 8 columns and 5 rows, 1.5 m apart, with x from 20 to 30.5 and z from 10 to 16
    // on its side.
    const Vec3 start(20.0f + float(i % 8) * 1.5f, 0, side * (10.0f + float(i % 40 / 8) * 1.5f));
    agents.push_back(crowd.add(start));
    // Destinations are given while later agents are still being added, so a small capacity makes
    // the crowd grow with paths already set.
    crowd.setDestination(agents.back(), start + Vec3(0, 0, -side * 26.0f));
  }
  for (int step = 0; step < 500; ++step) crowd.update(kStep);
  std::vector<Vec3> positions;
  for (NavAgentId id : agents) positions.push_back(crowd.position(id));
  return positions;
}

TEST_F(CrowdOnBattleMap, TheSameCallsGiveTheSameWalk) {
  const auto first = crossingBattle(*mesh_, 128);
  const auto second = crossingBattle(*mesh_, 128);
  ASSERT_EQ(first.size(), second.size());
  EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(Vec3)), 0);
}

TEST_F(CrowdOnBattleMap, MostOfTwoCrossingBlocksGetThroughEachOther) {
  const auto positions = crossingBattle(*mesh_, 128);
  int crossed = 0;
  // Positions come back in the order of adding, so the first 40 are the southern block. Its goals
  // lie at z = 10 to 16, and passing 9 counts as through.
  for (size_t i = 0; i < positions.size(); ++i)
    crossed += (i < 40 ? positions[i].z > 9.0f : positions[i].z < -9.0f) ? 1 : 0;
  EXPECT_GT(crossed, 55) << "of 80, after 10 s";
}

TEST_F(CrowdOnBattleMap, GrowingPastItsCapacityWhileAgentsAreAddedChangesNothing) {
  // A capacity of 4 cannot hold the 80 agents, so the crowd has to grow on the way; the larger one
  // has room from the start.
  const auto grown = crossingBattle(*mesh_, 4);
  const auto roomy = crossingBattle(*mesh_, 128);
  EXPECT_EQ(std::memcmp(grown.data(), roomy.data(), grown.size() * sizeof(Vec3)), 0);
}

// Two blocks of 80 chase each other's agents, each setting its destination every step, while
// some are read, stopped, warped, disabled or removed between their request and the update, or
// ask twice in a step: what a battle does. The walk as positions, velocities and arrival.
struct ChaseRecord {
  std::vector<Vec3> positions, velocities;
  // These two lists hold the answers given during the walk, in the order they were asked for,
  // followed by one final answer per agent.
  std::vector<float> remaining;
  std::vector<char> arrived;
  bool operator==(const ChaseRecord&) const = default;
};

enum class Asking { setDestination, requestDestination };

ChaseRecord chasingBlocks(const NavMesh& mesh, Asking asking, WorkerPool* workers) {
  constexpr int kAgents = 160, kSteps = 150;
  NavCrowd crowd(mesh, kAgents);
  crowd.setWorkers(workers);
  std::vector<NavAgentId> agents;
  for (int i = 0; i < kAgents; ++i) {
    const float side = i < kAgents / 2 ? -1.0f : 1.0f;
    NavAgentParams params;
    params.stoppingDistance = 0.5f + 0.5f * float(i % 3);
    agents.push_back(crowd.add({20.0f + float(i % 8) * 1.5f, 0, side * (12.0f + float(i % 80 / 8) * 1.5f)}, params));
  }
  ChaseRecord record;
  for (int step = 0; step < kSteps; ++step) {
    for (int i = 0; i < kAgents; ++i) {
      const NavAgentId id = agents[size_t(i)];
      // Agent 0 chases agent 80 for 40 steps, then 81, 82 and 83. Once agent 7 is removed, its
      // position reads as zero, which sends its pursuer toward the wall at the origin.
      const Vec3 goal = crowd.position(agents[size_t((i + kAgents / 2 + step / 40) % kAgents)]);
      // Now and then a goal far off (a new path) instead of the one next door (the path slides).
      const Vec3 destination = (i + step) % 37 == 0 ? Vec3(-goal.x, 0, goal.z) : goal;
      if (asking == Asking::setDestination) crowd.setDestination(id, destination);
      else crowd.requestDestination(id, destination);
      // Each agent meets a given case once every 29 steps, and remainders from 7 up do nothing. A
      // call here falls between the agent's request and the update, where both ways of asking must
      // answer alike.
      switch ((i * 7 + step) % 29) {
        case 0: record.arrived.push_back(crowd.hasArrived(id)); break;
        case 1: record.remaining.push_back(crowd.remainingDistance(id)); break;
        case 2: crowd.setStopped(id, !crowd.isStopped(id)); break;
        case 3: crowd.setStoppingDistance(id, float((i + step) % 4)); break;
        case 4:
          if (asking == Asking::setDestination) crowd.setDestination(id, destination + Vec3(1, 0, 0));
          else crowd.requestDestination(id, destination + Vec3(1, 0, 0));
          break;
        case 5:
          // The two conditions together pick few agents: at step 5 they are 0, 29, 58, 87, 116 and
          // 145.
          if (step % 50 == 5) crowd.warp(id, crowd.position(id) + Vec3(0, 0, 2));
          break;
        case 6:
          if (step % 40 == 6) crowd.setEnabled(id, !crowd.isEnabled(id));
          break;
      }
    }
    // Removal at step 75 comes after the agent's request and before the update that follows. Later
    // steps keep using the stale handle.
    if (step == kSteps / 2) crowd.remove(agents[7]);
    crowd.update(kStep);
  }
  // The removed agent stays in the list, so every run records the same number of entries.
  for (NavAgentId id : agents) {
    record.positions.push_back(crowd.position(id));
    record.velocities.push_back(crowd.velocity(id));
    record.remaining.push_back(crowd.remainingDistance(id));
    record.arrived.push_back(crowd.hasArrived(id));
  }
  return record;
}

TEST_F(CrowdOnBattleMap, RequestedDestinationsWalkBitForBitAsSetOnesOnAnyNumberOfThreads) {
  // The reference sets its destinations directly and has no pool; the runs below ask for them with
  // no pool, one thread and four.
  const ChaseRecord set = chasingBlocks(*mesh_, Asking::setDestination, nullptr);
  WorkerPool one(1), four(4);
  for (WorkerPool* workers : {static_cast<WorkerPool*>(nullptr), &one, &four}) {
    const ChaseRecord requested = chasingBlocks(*mesh_, Asking::requestDestination, workers);
    const int threads = workers ? workers->threads() : 0;
    // The sizes must match before memcmp reads both buffers over the reference's length.
    ASSERT_EQ(requested.positions.size(), set.positions.size()) << threads << " threads";
    EXPECT_EQ(std::memcmp(requested.positions.data(), set.positions.data(), set.positions.size() * sizeof(Vec3)), 0)
        << threads << " threads";
    EXPECT_EQ(std::memcmp(requested.velocities.data(), set.velocities.data(), set.velocities.size() * sizeof(Vec3)), 0)
        << threads << " threads";
    EXPECT_EQ(requested.remaining, set.remaining) << threads << " threads";
    EXPECT_EQ(requested.arrived, set.arrived) << threads << " threads";
  }
}

}  // namespace
}  // namespace bs

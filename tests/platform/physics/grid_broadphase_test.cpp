#include "platform/physics/detail/grid_broadphase.h"

#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "platform/core/worker_pool.h"

namespace bs::physics::detail {
namespace {

// Pairs of proxies whose filter groups share no bit with the other's mask are refused, as the
// world's layer filter refuses pairs of layers that do not collide.
struct MaskFilter : btOverlapFilterCallback {
  bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override {
    return (a->m_collisionFilterGroup & b->m_collisionFilterMask) != 0 &&
           (b->m_collisionFilterGroup & a->m_collisionFilterMask) != 0;
  }
};

using Pair = std::pair<int, int>;  // unique ids, lower first

// A grid over random boxes: small ones, ones spanning several cells, big ones (a ground), with
// the filter refusing some; what each step does to them is drawn from a seeded generator.
class RandomBoxes {
 public:
  RandomBoxes(WorkerPool* pool, unsigned seed) : random_(seed) {
    grid_.setWorkers(pool);
    grid_.getOverlappingPairCache()->setOverlapFilterCallback(&filter_);
    for (int i = 0; i < 150; ++i) create();
  }
  ~RandomBoxes() {
    for (btBroadphaseProxy* p : live_) grid_.destroyProxy(p, nullptr);
  }

  GridBroadphase& grid() { return grid_; }
  const std::vector<btBroadphaseProxy*>& live() const { return live_; }

  // Creates, moves (a little), teleports and destroys some boxes.
  void change() {
    for (btBroadphaseProxy* p : live_) {
      const int roll = uniform(0, 99);
      if (roll < 30) {
        const btVector3 nudge(real(-0.4f, 0.4f), real(-0.1f, 0.1f), real(-0.4f, 0.4f));
        grid_.setAabb(p, p->m_aabbMin + nudge, p->m_aabbMax + nudge, nullptr);
      } else if (roll < 33) {
        auto [low, high] = randomBox();
        grid_.setAabb(p, low, high, nullptr);
      }
    }
    for (int i = 0; i < 4; ++i) {
      const size_t victim = static_cast<size_t>(uniform(0, static_cast<int>(live_.size()) - 1));
      grid_.destroyProxy(live_[victim], nullptr);
      live_.erase(live_.begin() + static_cast<long>(victim));
    }
    for (int i = 0; i < 4; ++i) create();
  }

  std::set<Pair> cachePairs() {
    std::set<Pair> out;
    btBroadphasePairArray& pairs = grid_.getOverlappingPairCache()->getOverlappingPairArray();
    for (int i = 0; i < pairs.size(); ++i) out.insert(ordered(*pairs[i].m_pProxy0, *pairs[i].m_pProxy1));
    return out;
  }

  std::vector<Pair> cacheArray() {
    std::vector<Pair> out;
    btBroadphasePairArray& pairs = grid_.getOverlappingPairCache()->getOverlappingPairArray();
    for (int i = 0; i < pairs.size(); ++i) out.emplace_back(pairs[i].m_pProxy0->m_uniqueId, pairs[i].m_pProxy1->m_uniqueId);
    return out;
  }

  std::set<Pair> bruteForcePairs() {
    std::set<Pair> out;
    for (size_t i = 0; i < live_.size(); ++i)
      for (size_t j = i + 1; j < live_.size(); ++j) {
        btBroadphaseProxy& a = *live_[i];
        btBroadphaseProxy& b = *live_[j];
        if (TestAabbAgainstAabb2(a.m_aabbMin, a.m_aabbMax, b.m_aabbMin, b.m_aabbMax) &&
            filter_.needBroadphaseCollision(&a, &b))
          out.insert(ordered(a, b));
      }
    return out;
  }

  std::pair<btVector3, btVector3> randomBox() {
    const int kind = uniform(0, 19);
    const btVector3 center(real(-30, 30), real(0, 2), real(-30, 30));
    btVector3 half(real(0.05f, 0.6f), real(0.05f, 0.6f), real(0.05f, 0.6f));
    if (kind < 3) half = btVector3(real(1, 4), real(0.2f, 1), real(1, 4));  // spans several cells
    if (kind == 3) half = btVector3(real(15, 40), 0.5f, real(15, 40));       // too big for the cells
    return {center - half, center + half};
  }

  int uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  float real(float low, float high) { return std::uniform_real_distribution<float>(low, high)(random_); }

 private:
  static Pair ordered(const btBroadphaseProxy& a, const btBroadphaseProxy& b) {
    return std::minmax(a.m_uniqueId, b.m_uniqueId);
  }

  void create() {
    auto [low, high] = randomBox();
    // One box in eight meets only its own kind.
    const int group = uniform(0, 7) == 0 ? 2 : 1;
    const int mask = group == 2 ? 2 : 1;
    live_.push_back(grid_.createProxy(low, high, BOX_SHAPE_PROXYTYPE, nullptr, group, mask, nullptr));
  }

  MaskFilter filter_;
  GridBroadphase grid_;
  std::mt19937 random_;
  std::vector<btBroadphaseProxy*> live_;
};

TEST(GridBroadphase, PairsAreExactlyTheOverlappingFilteredOnesEveryStep) {
  WorkerPool pool(4);
  for (unsigned seed : {1u, 2u, 3u}) {
    RandomBoxes serial(nullptr, seed);
    RandomBoxes spread(&pool, seed);
    size_t mostPairs = 0;
    for (int step = 0; step < 60; ++step) {
      serial.change();
      spread.change();
      serial.grid().calculateOverlappingPairs(nullptr);
      spread.grid().calculateOverlappingPairs(nullptr);
      const std::set<Pair> expected = serial.bruteForcePairs();
      ASSERT_EQ(serial.cachePairs(), expected) << "seed " << seed << ", step " << step;
      // The cache's array, order included, is the same on any number of threads.
      ASSERT_EQ(spread.cacheArray(), serial.cacheArray()) << "seed " << seed << ", step " << step;
      mostPairs = std::max(mostPairs, expected.size());
    }
    EXPECT_GT(mostPairs, 100u);  // the scene is crowded enough to mean something
  }
}

// Boxes that touch meet, as Bullet's own test says, on any axis and from either side; a float's
// step apart they do not.
TEST(GridBroadphase, TouchingBoxesMeetAndBoxesJustApartDoNot) {
  struct Case {
    const char* name;
    btVector3 offset;  // of the second unit box from the first
    bool meet;
  };
  const float apart = std::nextafter(1.0f, 2.0f);
  const Case cases[] = {
      {"touching in x", {1, 0, 0}, true},           {"touching in -y", {0, -1, 0}, true},
      {"touching in z", {0, 0, 1}, true},           {"touching at a corner", {1, -1, 1}, true},
      {"just apart in x", {apart, 0, 0}, false},    {"just apart in -y", {0, -apart, 0}, false},
      {"just apart in z", {0.5f, 0.5f, apart}, false}, {"overlapping", {0.5f, -0.5f, 0.5f}, true},
  };
  const btVector3 unit(1, 1, 1);
  for (const Case& c : cases) {
    GridBroadphase grid;
    btBroadphaseProxy* a = grid.createProxy(btVector3(0, 0, 0), unit, BOX_SHAPE_PROXYTYPE, nullptr, 1, 1, nullptr);
    btBroadphaseProxy* b = grid.createProxy(c.offset, c.offset + unit, BOX_SHAPE_PROXYTYPE, nullptr, 1, 1, nullptr);
    grid.calculateOverlappingPairs(nullptr);
    EXPECT_EQ(grid.getOverlappingPairCache()->getNumOverlappingPairs(), c.meet ? 1 : 0) << c.name;
    grid.destroyProxy(b, nullptr);
    grid.destroyProxy(a, nullptr);
  }
}

// Sets every third box a second time since the last pair update (the pairs must be found from the
// box the update saw, not from the first of the two), the same in any two scenes of one seed.
void moveAgain(RandomBoxes& boxes) {
  for (size_t i = 0; i < boxes.live().size(); i += 3) {
    btBroadphaseProxy* p = boxes.live()[i];
    const btVector3 step(i % 2 ? 0.7f : -0.7f, 0, 0.3f);
    boxes.grid().setAabb(p, p->m_aabbMin + step, p->m_aabbMax + step, nullptr);
  }
}

// The rebuild files the proxies in runs on the pool. However they are split, a cell must list its
// proxies in proxy order, or the new pairs reach the cache in another order.
TEST(GridBroadphase, RunsOfProxiesFileTheCellsAsOneRunDoes) {
  WorkerPool pool(4);
  for (int perRun : {1, 7, 40}) {
    RandomBoxes whole(nullptr, 5);
    whole.grid().setProxiesPerChunk(1 << 20);
    RandomBoxes runs(&pool, 5);
    runs.grid().setProxiesPerChunk(perRun);
    for (int step = 0; step < 40; ++step) {
      whole.change();
      runs.change();
      moveAgain(whole);
      moveAgain(runs);
      whole.grid().calculateOverlappingPairs(nullptr);
      runs.grid().calculateOverlappingPairs(nullptr);
      ASSERT_EQ(whole.cachePairs(), whole.bruteForcePairs()) << perRun << " a run, step " << step;
      ASSERT_EQ(runs.cacheArray(), whole.cacheArray()) << perRun << " a run, step " << step;
    }
  }
}

// The grid's way into the pair cache: removes at known places, adds known to be absent and the
// removal of a proxy's pairs, in random batches growing the tables past several sizes, must leave
// the array, order included, and the lookups as Bullet's own ways in the same order do.
TEST(GridPairCache, KnownPlacesAndAbsentPairsLeaveTheCacheAsBulletsOwnWays) {
  std::mt19937 random(11);
  std::vector<btBroadphaseProxy> proxies(120);
  std::vector<int> ids(proxies.size());
  for (size_t i = 0; i < ids.size(); ++i) ids[i] = static_cast<int>(i) * 7 + 3;
  std::shuffle(ids.begin(), ids.end(), random);  // unique ids out of step with addresses
  for (size_t i = 0; i < proxies.size(); ++i) {
    proxies[i].m_uniqueId = ids[i];
    proxies[i].m_collisionFilterGroup = proxies[i].m_collisionFilterMask = 1;  // Bullet's own add takes every pair
  }
  btHashedOverlappingPairCache bullet;
  GridPairCache grid;
  ASSERT_TRUE(grid.takesKnownPairs());
  std::set<Pair> held;
  size_t mostHeld = 0;
  auto arrayOf = [](btOverlappingPairCache& cache) {
    std::vector<std::pair<btBroadphaseProxy*, btBroadphaseProxy*>> out;
    btBroadphasePairArray& pairs = cache.getOverlappingPairArray();
    for (int i = 0; i < pairs.size(); ++i) out.emplace_back(pairs[i].m_pProxy0, pairs[i].m_pProxy1);
    return out;
  };
  for (int round = 0; round < 40; ++round) {
    // Ends about a third of the pairs, some at the array's end (whose places the swaps reuse).
    btBroadphasePairArray& pairs = grid.getOverlappingPairArray();
    std::vector<int> places;
    std::vector<unsigned> keys;
    std::vector<std::pair<btBroadphaseProxy*, btBroadphaseProxy*>> ending;
    for (int i = 0; i < pairs.size(); ++i) {
      keys.push_back(GridPairCache::pairKey(pairs[i]));
      if (std::uniform_int_distribution<int>(0, 2)(random) == 0 || (round % 5 == 4 && i + 3 >= pairs.size())) {
        places.push_back(i);
        ending.emplace_back(pairs[i].m_pProxy0, pairs[i].m_pProxy1);
      }
    }
    for (const auto& [a, b] : ending) {
      bullet.removeOverlappingPair(a, b, nullptr);
      held.erase(std::minmax(a->m_uniqueId, b->m_uniqueId));
    }
    grid.removeAt(places, keys, nullptr);
    ASSERT_EQ(arrayOf(grid), arrayOf(bullet)) << "round " << round << ", removes";
    // Adds new pairs, more in the early rounds, given either way round to Bullet.
    const int adds = round < 10 ? 150 : 15;
    for (int n = 0; n < adds; ++n) {
      btBroadphaseProxy* a = &proxies[std::uniform_int_distribution<size_t>(0, proxies.size() - 1)(random)];
      btBroadphaseProxy* b = &proxies[std::uniform_int_distribution<size_t>(0, proxies.size() - 1)(random)];
      if (a == b || !held.insert(std::minmax(a->m_uniqueId, b->m_uniqueId)).second) continue;
      bullet.addOverlappingPair(n % 2 ? a : b, n % 2 ? b : a);
      if (a->m_uniqueId > b->m_uniqueId) std::swap(a, b);
      grid.addAbsent(a, b, GridPairCache::pairKey(a->m_uniqueId, b->m_uniqueId));
    }
    ASSERT_EQ(arrayOf(grid), arrayOf(bullet)) << "round " << round << ", adds";
    mostHeld = std::max(mostHeld, held.size());
    // And every pair of one proxy, as when its object leaves the world.
    btBroadphaseProxy* leaving = &proxies[std::uniform_int_distribution<size_t>(0, proxies.size() - 1)(random)];
    bullet.removeOverlappingPairsContainingProxy(leaving, nullptr);
    grid.removeOverlappingPairsContainingProxy(leaving, nullptr);
    ASSERT_EQ(arrayOf(grid), arrayOf(bullet)) << "round " << round << ", a proxy's pairs";
    for (auto it = held.begin(); it != held.end();)
      it = it->first == leaving->m_uniqueId || it->second == leaving->m_uniqueId ? held.erase(it) : std::next(it);
    for (int i = 0; i < pairs.size(); ++i)
      ASSERT_EQ(grid.findPair(pairs[i].m_pProxy1, pairs[i].m_pProxy0), &pairs[i]) << "round " << round << ", pair " << i;
    for (const auto& [a, b] : ending)
      if (!held.count(std::minmax(a->m_uniqueId, b->m_uniqueId))) {
        ASSERT_EQ(grid.findPair(a, b), nullptr);
      }
  }
  EXPECT_GT(mostHeld, 256u);  // the tables grew several times
}

// Records what a query visits.
struct Visits : btBroadphaseRayCallback {
  std::vector<int> ids;
  bool process(const btBroadphaseProxy* proxy) override {
    ids.push_back(proxy->m_uniqueId);
    return true;
  }
  void aimAlong(const btVector3& from, const btVector3& to) {
    btVector3 direction = to - from;
    direction.normalize();
    for (int i = 0; i < 3; ++i) {
      m_rayDirectionInverse[i] = direction[i] == 0 ? btScalar(BT_LARGE_FLOAT) : 1 / direction[i];
      m_signs[i] = m_rayDirectionInverse[i] < 0;
    }
    m_lambda_max = direction.dot(to - from);
  }
};

struct RayCase {
  const char* name;
  bool updatedFirst;  // pairs found since the last change (else the grid is a step old)
  float expand;       // the swept box's half size (0: a plain ray)
  float length;
};

class GridQueries : public ::testing::TestWithParam<RayCase> {};

// Rays and boxes visit each proxy that brute force finds, once, in the order of creation.
TEST_P(GridQueries, VisitWhatBruteForceFinds) {
  const RayCase c = GetParam();
  RandomBoxes boxes(nullptr, 7);
  boxes.grid().calculateOverlappingPairs(nullptr);
  for (int round = 0; round < 20; ++round) {
    boxes.change();
    if (c.updatedFirst) boxes.grid().calculateOverlappingPairs(nullptr);
    for (int q = 0; q < 25; ++q) {
      const btVector3 from(boxes.real(-35, 35), boxes.real(-1, 3), boxes.real(-35, 35));
      btVector3 way(boxes.real(-1, 1), boxes.real(-0.3f, 0.3f), boxes.real(-1, 1));
      if (q % 5 == 0) way = btVector3(0, -1, 0);  // straight down
      if (q % 5 == 1) way = btVector3(1, 0, 0);   // along a row
      const btVector3 to = from + way.normalized() * c.length;
      const btVector3 half(c.expand, c.expand, c.expand);
      Visits ray;
      ray.aimAlong(from, to);
      boxes.grid().rayTest(from, to, ray, -half, half);
      Visits box;
      boxes.grid().aabbTest(from - btVector3(c.length, 1, c.length) * 0.2f, from + btVector3(c.length, 1, c.length) * 0.2f, box);

      std::vector<int> rayExpected, boxExpected;
      for (const btBroadphaseProxy* p : boxes.live()) {
        const btVector3 bounds[2] = {p->m_aabbMin - half, p->m_aabbMax + half};
        btScalar hit = 1;
        if (btRayAabb2(from, ray.m_rayDirectionInverse, ray.m_signs, bounds, hit, 0, ray.m_lambda_max))
          rayExpected.push_back(p->m_uniqueId);
        if (TestAabbAgainstAabb2(from - btVector3(c.length, 1, c.length) * 0.2f,
                                 from + btVector3(c.length, 1, c.length) * 0.2f, p->m_aabbMin, p->m_aabbMax))
          boxExpected.push_back(p->m_uniqueId);
      }
      std::sort(rayExpected.begin(), rayExpected.end());
      std::sort(boxExpected.begin(), boxExpected.end());
      // A reused slot's proxy is newer than its index says: compare as sets, then check repeats.
      std::vector<int> rayGot = ray.ids, boxGot = box.ids;
      std::sort(rayGot.begin(), rayGot.end());
      std::sort(boxGot.begin(), boxGot.end());
      ASSERT_EQ(rayGot, rayExpected) << "round " << round << ", query " << q;
      ASSERT_EQ(boxGot, boxExpected) << "round " << round << ", query " << q;
      ASSERT_EQ(std::adjacent_find(rayGot.begin(), rayGot.end()), rayGot.end());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Rays, GridQueries,
                         ::testing::Values(RayCase{"shortRay", true, 0, 3}, RayCase{"longRay", true, 0, 80},
                                           RayCase{"sweep", true, 0.4f, 6}, RayCase{"rayOnAStaleGrid", false, 0, 20},
                                           RayCase{"sweepOnAStaleGrid", false, 0.4f, 6}),
                         [](const auto& info) { return std::string(info.param.name); });

// What the sweeps see while only the still are shown: boxes set neither since the last pair update
// nor before it (what Bullet's tree moves into its set of fixed boxes).
TEST(GridBroadphase, OnlyTheStillAreShownToTheSweeps) {
  GridBroadphase grid;
  const btVector3 half(0.5f, 0.5f, 0.5f);
  btBroadphaseProxy* wall = grid.createProxy(-half, half, BOX_SHAPE_PROXYTYPE, nullptr, 1, 1, nullptr);
  auto seen = [&] {
    Visits ray;
    const btVector3 from(-5, 0, 0), to(5, 0, 0);
    ray.aimAlong(from, to);
    grid.setOnlyStill(true);
    grid.rayTest(from, to, ray);
    grid.setOnlyStill(false);
    return !ray.ids.empty();
  };
  struct Stage {
    const char* what;
    bool set;     // the wall's box is set
    bool update;  // then the pairs are found
    bool stillAfter;
  };
  const Stage stages[] = {
      {"created, one update", false, true, false}, {"stood through one", false, true, true},
      {"set, one update", true, true, false},      {"stood through one since", false, true, true},
      {"set after the update", true, false, false}, {"one update since", false, true, false},
      {"stood through one more", false, true, true},
  };
  EXPECT_FALSE(seen()) << "new";
  for (const Stage& s : stages) {
    if (s.set) grid.setAabb(wall, -half, half, nullptr);
    if (s.update) grid.calculateOverlappingPairs(nullptr);
    EXPECT_EQ(seen(), s.stillAfter) << s.what;
  }
  grid.destroyProxy(wall, nullptr);
}

// The box a world sets for an object is the one Bullet's own update gives it.
TEST(GridBroadphase, ObjectBoxesMatchBullets) {
  btDefaultCollisionConfiguration configuration;
  btCollisionDispatcher dispatcher(&configuration);
  btDbvtBroadphase tree;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world(&dispatcher, &tree, &solver, &configuration);
  btBoxShape boxShape(btVector3(0.3f, 0.5f, 0.2f));
  btCapsuleShape capsuleShape(0.1f, 0.6f);
  struct Case {
    const char* name;
    btCollisionShape* shape;
    btScalar mass;
    bool kinematic;
    bool continuous;
  };
  const Case cases[] = {
      {"static box", &boxShape, 0, false, false},
      {"dynamic capsule", &capsuleShape, 2, false, false},
      {"dynamic capsule, continuous", &capsuleShape, 2, false, true},
      {"kinematic box, continuous", &boxShape, 1, true, true},
  };
  for (const Case& c : cases) {
    btVector3 inertia(0, 0, 0);
    if (c.mass > 0) c.shape->calculateLocalInertia(c.mass, inertia);
    btRigidBody body(btRigidBody::btRigidBodyConstructionInfo(c.mass, nullptr, c.shape, inertia));
    if (c.kinematic) body.setCollisionFlags(body.getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
    world.addRigidBody(&body);
    world.getDispatchInfo().m_useContinuous = c.continuous;
    body.setWorldTransform(btTransform(btQuaternion(btVector3(1, 2, 3).normalized(), 0.7f), btVector3(1, 2, 3)));
    body.setInterpolationWorldTransform(btTransform(btQuaternion(btVector3(0, 1, 0), 0.3f), btVector3(1.5f, 2, 3)));
    world.updateSingleAabb(&body);
    btVector3 low, high;
    ASSERT_TRUE(objectAabb(world, body, low, high)) << c.name;
    EXPECT_EQ(low, body.getBroadphaseHandle()->m_aabbMin) << c.name;
    EXPECT_EQ(high, body.getBroadphaseHandle()->m_aabbMax) << c.name;
    world.removeRigidBody(&body);
  }
}

}  // namespace
}  // namespace bs::physics::detail

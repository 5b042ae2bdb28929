// The step's grid of units answers the target search exactly as the plain scan over the world's
// tagged objects does: random layouts on a coarse lattice (so that equal distances are common),
// with and without spreading, with units that lost their tag or went inactive during the step,
// and a far-flung unit that widens the grid's cells.
#include "combat/UnitIndex.h"

#include <gtest/gtest.h>

#include <functional>

#include "combat/unit_fixture.h"
#include "platform/core/random.h"
#include "platform/core/time.h"

namespace bs {
namespace {

// Runs a check inside a fixed step, after the GameManager (made first) has built the index.
struct StepProbe : Component {
  std::function<void()> check;
  void fixedUpdate() override {
    if (check) check();
  }
};

struct Layout {
  const char* name;
  uint64_t seed;
  int knights, enemies;
  bool spread;
  int maxAllies;
};

class UnitIndexTest : public testing::UnitFixture {
 protected:
  // Whole-metre points in a small square: many units share a distance from a searcher.
  static Vec3 latticePoint(int half) {
    return Vec3(float(Random::range(-half, half + 1)), 0, float(Random::range(-half, half + 1)));
  }

  // The search as the plain scan answers it: the index is out of reach without a manager.
  static Object* plainSearch(Unit& u) {
    const Ref<GameManager> manager = GameManager::instance;
    GameManager::instance = nullptr;
    Object* found = u.findCurrentTarget();
    GameManager::instance = manager;
    return found;
  }
};

const Layout kLayouts[] = {
    {"few, plain", 1, 3, 4, false, 1},
    {"crowd, plain", 2, 40, 40, false, 1},
    {"crowd, spread", 3, 30, 12, true, 1},
    {"spread with every opponent taken", 4, 25, 3, true, 1},
    {"spread, a higher limit", 5, 20, 20, true, 3},
    {"no opponents", 6, 5, 0, true, 1},
};

class UnitIndexLayouts : public UnitIndexTest, public ::testing::WithParamInterface<Layout> {};

TEST_P(UnitIndexLayouts, TheGridFindsWhatThePlainScanFindsTiesIncluded) {
  const Layout& layout = GetParam();
  {
    Random::seed(layout.seed);
    std::vector<Unit*> knights;
    for (int i = 0; i < layout.knights; i++) {
      Unit& u = spawn("Single", latticePoint(6));
      u.spread = layout.spread;
      knights.push_back(&u);
    }
    std::vector<Object*> enemies;
    for (int i = 0; i < layout.enemies; i++) enemies.push_back(marker("Enemy", latticePoint(6)));
    if (!enemies.empty()) enemies.back()->transform().setPosition({5000, 0, -3000});  // widens the cells
    step();  // the units start: their spread flag and limit are set afresh
    for (Unit* u : knights) {
      u->spread = layout.spread;
      u->setEnabled(false);  // searched by hand below
    }
    Random::seed(layout.seed + 100);
    for (Unit* u : knights) u->currentTarget = enemies.empty() ? nullptr : enemies[size_t(Random::range(0, int(enemies.size())))];

    int checked = 0;
    auto& probe = createObject("probe")->addComponent<StepProbe>();
    probe.check = [&] {
      ASSERT_NE(UnitIndex::current()->grid("Enemy"), nullptr) << "the index is current inside the step";
      // Changes inside the step: one opponent dies (untagged), one goes inactive.
      if (enemies.size() > 2) {
        enemies[0]->setTag("Untagged");
        enemies[1]->setActive(false);
      }
      for (Unit* u : knights) {
        u->maxAlliesPerEnemy = layout.maxAllies;
        Object* indexed = u->findCurrentTarget();
        const int raisedTo = u->maxAlliesPerEnemy;
        u->maxAlliesPerEnemy = layout.maxAllies;
        Object* plain = plainSearch(*u);
        EXPECT_EQ(indexed, plain) << "searcher at " << u->transform().position().x << "," << u->transform().position().z;
        EXPECT_EQ(raisedTo, u->maxAlliesPerEnemy) << "the spread limit rises alike";
        u->currentTarget = plain;  // later searchers see the choices made so far, as in a battle
        checked++;
      }
    };
    step(2);
    EXPECT_GE(checked, layout.knights);
  }
}
INSTANTIATE_TEST_SUITE_P(Layouts, UnitIndexLayouts, ::testing::ValuesIn(kLayouts),
                         [](const ::testing::TestParamInfo<Layout>& info) { return "seed" + std::to_string(info.param.seed); });

TEST_F(UnitIndexTest, OutsideAFixedStepTheSearchAsksTheWorld) {
  Unit& u = spawn("Single", {0, 0, 0});
  Object* near = marker("Enemy", {2, 0, 0});
  step(3);  // the index was built in those steps, with only `near`
  Object* nearer = marker("Enemy", {1, 0, 0});
  EXPECT_FALSE(Time::inFixedStep());
  EXPECT_EQ(u.findCurrentTarget(), nearer);
  (void)near;
}

}  // namespace
}  // namespace bs

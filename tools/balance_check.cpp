// The campaign's balance check: for every level of the chosen game, reference armies that spend
// the level's coins (front ranks first) fight the level's enemy formation in the level's own
// battle scene, headless, through the real controller; then armies bought with a quarter of the
// coins do the same. The armies are those a smart buyer would try: the dearest affordable kind
// first, every kind in turn, and each single kind; the line shows the best of them. One line per
// level and share:
//
//   level  enemies  share  coins  army                      result   seconds
//
// Usage: balance_check [--from N] [--to N] [--share F ...] [--seed N] [--limit SECONDS] [--content DIR]
//                      [--count 1]   (prints the number of levels only)
// `--share` may be given several times (default 1 and 0.25). A level passes when some full army
// wins and, from level 5 on, no quarter army does. Exit status 0 when every level checked
// passes, 3 otherwise. With BALANCE_DEBUG set, a battle that runs out of time lists who is left.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "data/GLOBAL_VALUE.h"
#include "data/LevelData.h"
#include "placement/CharacterPlacement.h"
#include "placement/EnemyArmy.h"
#include "platform/app/engine_setup.h"
#include "platform/audio/audio.h"
#include "platform/core/application.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/core/resources.h"
#include "platform/core/time.h"
#include "platform/core/world.h"
#include "platform/store/store.h"

namespace bs {
namespace {

constexpr float kFrame = 1.0f / 60.0f;
constexpr int kQuarterFromLevel = 5;  // from here on a quarter of the coins must lose

struct Outcome {
  int enemies = 0;
  int coins = 0;
  std::string army;
  std::string result;  // "win", "loss", "draw" (time limit), "no army"
  float seconds = 0;
  int survivors = 0;
};

// Grid cells on the player's half, the ranks nearest the enemy first and each rank from its
// middle outwards, so a small army stands together in front.
std::vector<Vec3> placementOrder(const CharacterPlacement& c) {
  std::vector<Vec3> cells;
  const int half = c.field().area().cellsPerSide();  // metres from the centre to the grid's edge
  std::vector<float> zs;
  for (int k = 0; k < half / 2; k++) {
    zs.push_back(c.field().area().center().z + 1 + 2.0f * float(k));
    zs.push_back(c.field().area().center().z - 1 - 2.0f * float(k));
  }
  for (int rank = 0; rank < half; rank++) {
    const float x = c.field().area().center().x - float(half) + 1 + 2.0f * float(rank);
    for (float z : zs) cells.emplace_back(x, c.field().area().center().y, z);
  }
  return cells;
}

// How an army is bought: the index of the next troop to place given the coins left, or -1 to
// stop. `placed` counts the units bought so far.
using Buyer = std::function<int(const CharacterPlacement& c, int placed)>;

bool affordable(const CharacterPlacement& c, int troop) {
  const int cost = c.roster().entries()[size_t(troop)].troopCosts;
  return cost > 0 && cost <= c.roster().coins();
}

// The troops from the dearest to the cheapest.
std::vector<int> byCost(const CharacterPlacement& c) {
  std::vector<int> order;
  for (int i = 0; i < int(c.roster().entries().size()); i++) order.push_back(i);
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return c.roster().entry(a)->troopCosts > c.roster().entry(b)->troopCosts; });
  return order;
}

struct Composition {
  std::string name;
  Buyer buy;
};

// The armies a smart buyer would try: the dearest kind first, every kind in turn, and each single
// kind on its own.
std::vector<Composition> compositions(const CharacterPlacement& c) {
  const std::vector<int> order = byCost(c);
  std::vector<Composition> out;
  out.push_back({"greedy", [order](const CharacterPlacement& p, int) {
                   for (int i : order)
                     if (affordable(p, i)) return i;
                   return -1;
                 }});
  out.push_back({"mixed", [order](const CharacterPlacement& p, int placed) {
                   for (size_t k = 0; k < order.size(); k++) {
                     const int i = order[(size_t(placed) + k) % order.size()];
                     if (affordable(p, i)) return i;
                   }
                   return -1;
                 }});
  for (int i : order)
    out.push_back({"single", [i](const CharacterPlacement& p, int) { return affordable(p, i) ? i : -1; }});
  return out;
}

// Loads the level with `share` of its coins; null when the scene has no placement controller.
CharacterPlacement* setUpLevel(int level, float share, uint64_t seed, Outcome& out) {
  Engine& engine = Engine::running();
  engine.reset();
  Random::seed(seed);  // after the reset: the generator is the engine's, and a reset renews it
  Time::setTimeScale(1);
  Engine::running().system<KeyValueStore>().close();  // a fresh in-memory store
  GLOBAL_VALUE::setCurrentLevel(level);
  auto catalog = LevelData::load();
  const EnemyArmyLevel& lv = catalog->levels()[size_t(level)];
  for (const auto& u : lv.units) out.enemies += u ? 1 : 0;
  engine.loadSceneNow(enumName(lv.Scene2Load));
  // The formation appears one enemy every spawnDelay seconds.
  engine.advanceFrames(int((float(out.enemies) * catalog->spawnDelay + 0.5f) / kFrame) + 2, kFrame);
  CharacterPlacement* c = CharacterPlacement::instance.get();
  if (!c) {
    out.result = "no controller";
    return nullptr;
  }
  c->roster().setCoins(int(float(c->roster().coins()) * share));
  out.coins = c->roster().coins();
  return c;
}

void buyArmy(CharacterPlacement& c, const Buyer& buy, Outcome& out) {
  std::map<std::string, int> bought;
  int placed = 0;
  for (const Vec3& cell : placementOrder(c)) {
    const int pick = buy(c, placed);
    if (pick < 0) break;
    c.selectTroop(pick);
    const size_t before = c.field().placed().size();
    c.placeUnit(cell, true);
    if (c.field().placed().size() > before) {
      bought[TroopName_Fix(c.roster().entries()[size_t(pick)].deployableTroops->name())]++;
      placed++;
    }
  }
  for (const auto& [name, count] : bought) out.army += (out.army.empty() ? "" : " ") + std::to_string(count) + " " + name;
}

void fight(CharacterPlacement& c, float limit, Outcome& out) {
  Engine& engine = Engine::running();
  engine.advanceFrames(1, kFrame);
  c.startBattle();
  const float start = Time::time();
  while (c.battle().started() && Time::time() - start < limit) engine.advanceFrames(1, kFrame);
  out.seconds = Time::time() - start;
  if (std::getenv("BALANCE_DEBUG") && c.battle().started())
    for (const char* tag : {"Knight", "Enemy"})
      for (Object* o : Engine::running().world().findObjectsWithTag(tag)) {
        const Vec3 p = o->transform().position();
        std::fprintf(stderr, "%s %s at %.1f %.1f %.1f root %s\n", tag, o->name().c_str(), double(p.x), double(p.y), double(p.z),
                     o->transform().root()->object().name().c_str());
      }
  const int knights = Engine::running().world().countWithTag("Knight");
  const int enemies = Engine::running().world().countWithTag("Enemy");
  out.survivors = knights;
  out.result = c.battle().started() ? "draw " + std::to_string(knights) + ":" + std::to_string(enemies)
                                : (knights > 0 && enemies == 0 ? "win" : "loss");
}

// The composition's battle, or an outcome saying why none was fought.
Outcome runLevel(int level, float share, float limit, int composition, uint64_t seed) {
  Outcome out;
  CharacterPlacement* c = setUpLevel(level, share, seed, out);
  if (!c) return out;
  const std::vector<Composition> all = compositions(*c);
  if (composition >= int(all.size())) {
    out.result = "none";
    return out;
  }
  buyArmy(*c, all[size_t(composition)].buy, out);
  if (c->field().placed().empty()) {
    out.result = "no army";
    return out;
  }
  fight(*c, limit, out);
  return out;
}

// Better for the player: a win over a draw over a loss; among equals, more survivors, then sooner.
bool better(const Outcome& a, const Outcome& b) {
  auto rank = [](const Outcome& o) { return o.result == "win" ? 2 : o.result.starts_with("draw") ? 1 : 0; };
  if (rank(a) != rank(b)) return rank(a) > rank(b);
  if (a.survivors != b.survivors) return a.survivors > b.survivors;
  return a.seconds < b.seconds;
}

// The best army of every composition for the share; `every` tries them all even after a win.
Outcome bestArmy(int level, float share, float limit, uint64_t seed, bool every) {
  Outcome best = runLevel(level, share, limit, 0, seed);
  for (int k = 1;; k++) {
    if (!every && best.result == "win") break;
    const Outcome o = runLevel(level, share, limit, k, seed);
    if (o.result == "none") break;
    if (o.result != "no army" && better(o, best)) best = o;
  }
  return best;
}

}  // namespace
}  // namespace bs

int main(int argc, char** argv) {
  const auto engine = bs::buildEngine();
  using namespace bs;
  int from = 0, to = -1;
  std::vector<float> shares;
  uint64_t seed = 1;
  float limit = 180;
  bool count = false;  // only print the number of levels
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--from") from = std::atoi(argv[i + 1]);
    else if (a == "--to") to = std::atoi(argv[i + 1]);
    else if (a == "--share") shares.push_back(float(std::atof(argv[i + 1])));
    else if (a == "--seed") seed = std::strtoull(argv[i + 1], nullptr, 10);
    else if (a == "--limit") limit = float(std::atof(argv[i + 1]));
    else if (a == "--content") Resources::setContentRoot(argv[i + 1]);
    else if (a == "--count") count = true;
    else {
      std::fprintf(stderr, "balance_check: unknown option %s\n", a.c_str());
      return 2;
    }
  }
  if (shares.empty()) shares = {1.0f, 0.25f};
  Application::setHeadless(true);
  Application::setScreenSize(1280, 720);
  Audio::open({Audio::Backend::none});
  Log::setQuiet(true);
  const int levels = int(LevelData::load()->levels().size());
  if (count) {
    std::printf("%d\n", levels);
    return 0;
  }
  if (to < 0 || to >= levels) to = levels - 1;
  bool ok = true;
  for (int level = from; level <= to; level++) {
    for (float share : shares) {
      // A full army passes when any composition wins; a quarter army from level 5 on only when
      // every one of them fails.
      const bool quarterMatters = share < 1.0f && level >= kQuarterFromLevel;
      const Outcome o = bestArmy(level, share, limit, seed, quarterMatters);
      const bool wanted = share >= 1.0f ? o.result == "win" : (!quarterMatters || o.result != "win");
      ok = ok && wanted;
      std::printf("%3d  %3d  %4.2f  %5d  %-34s  %-8s %6.1f%s\n", level, o.enemies, double(share), o.coins, o.army.c_str(),
                  o.result.c_str(), double(o.seconds), wanted ? "" : "  <-- off balance");
      std::fflush(stdout);
    }
  }
  Engine::running().reset();
  Audio::close();
  return ok ? 0 : 3;
}

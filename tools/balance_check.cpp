// The campaign's balance check: for every level of the chosen game, a greedy reference army that
// spends the level's coins (the dearest affordable kind first, front ranks first) fights the
// level's enemy formation in the level's own battle scene, headless, through the real controller;
// then an army bought with a quarter of the coins does the same. One line per level and army:
//
//   level  enemies  share  coins  army                      result   seconds
//
// Usage: balance_check [--from N] [--to N] [--share F ...] [--seed N] [--limit SECONDS] [--content DIR]
//                      [--count 1]   (prints the number of levels only)
// `--share` may be given several times (default 1 and 0.25). A level passes when the full army
// wins and, from level 5 on, the quarter army does not. Exit status 0 when every level checked
// passes, 3 otherwise. With BALANCE_DEBUG set, a battle that runs out of time lists who is left.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "data/GLOBAL_VALUE.h"
#include "data/LevelData.h"
#include "placement/CharacterPlacement.h"
#include "placement/EnemyArmy.h"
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

struct Outcome {
  int enemies = 0;
  int coins = 0;
  std::string army;
  std::string result;  // "win", "loss", "draw" (time limit), "no army"
  float seconds = 0;
};

// Grid cells on the player's half, the ranks nearest the enemy first and each rank from its
// middle outwards, so a small army stands together in front.
std::vector<Vec3> placementOrder(const CharacterPlacement& c) {
  std::vector<Vec3> cells;
  const int half = c.gridSize;  // metres from the centre to the grid's edge
  std::vector<float> zs;
  for (int k = 0; k < half / 2; k++) {
    zs.push_back(c.gridCenter.z + 1 + 2.0f * float(k));
    zs.push_back(c.gridCenter.z - 1 - 2.0f * float(k));
  }
  for (int rank = 0; rank < half; rank++) {
    const float x = c.gridCenter.x - float(half) + 1 + 2.0f * float(rank);
    for (float z : zs) cells.emplace_back(x, c.gridCenter.y, z);
  }
  return cells;
}

Outcome runLevel(int level, float share, float limit) {
  Outcome out;
  Engine& engine = Engine::get();
  engine.reset();
  Time::setTimeScale(1);
  KeyValueStore::shared().close();  // a fresh in-memory store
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
    return out;
  }
  c->coins = int(float(c->coins) * share);
  out.coins = c->coins;
  std::vector<int> byCost;
  for (int i = 0; i < int(c->troops.size()); i++) byCost.push_back(i);
  std::stable_sort(byCost.begin(), byCost.end(),
                   [&](int a, int b) { return c->troops[size_t(a)].troopCosts > c->troops[size_t(b)].troopCosts; });
  std::map<std::string, int> bought;
  for (const Vec3& cell : placementOrder(*c)) {
    int pick = -1;
    for (int i : byCost)
      if (c->troops[size_t(i)].troopCosts <= c->coins && c->troops[size_t(i)].troopCosts > 0) {
        pick = i;
        break;
      }
    if (pick < 0) break;
    c->selectTroop(pick);
    const size_t before = c->placedUnits.size();
    c->placeUnit(cell, true);
    if (c->placedUnits.size() > before) bought[TroopName_Fix(c->troops[size_t(pick)].deployableTroops->name())]++;
  }
  for (const auto& [name, count] : bought) out.army += (out.army.empty() ? "" : " ") + std::to_string(count) + " " + name;
  if (c->placedUnits.empty()) {
    out.result = "no army";
    return out;
  }
  engine.advanceFrames(1, kFrame);
  c->startBattle();
  const float start = Time::time();
  while (c->battleStarted && Time::time() - start < limit) engine.advanceFrames(1, kFrame);
  out.seconds = Time::time() - start;
  if (std::getenv("BALANCE_DEBUG") && c->battleStarted)
    for (const char* tag : {"Knight", "Enemy"})
      for (Object* o : World::get().findObjectsWithTag(tag)) {
        const Vec3 p = o->transform().position();
        std::fprintf(stderr, "%s %s at %.1f %.1f %.1f root %s\n", tag, o->name().c_str(), double(p.x), double(p.y), double(p.z),
                     o->transform().root()->object().name().c_str());
      }
  const int knights = World::get().countWithTag("Knight");
  const int enemies = World::get().countWithTag("Enemy");
  out.result = c->battleStarted ? "draw " + std::to_string(knights) + ":" + std::to_string(enemies)
                                 : (knights > 0 && enemies == 0 ? "win" : "loss");
  return out;
}

}  // namespace
}  // namespace bs

int main(int argc, char** argv) {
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
      Random::seed(seed);
      const Outcome o = runLevel(level, share, limit);
      const bool wanted = share >= 1.0f ? o.result == "win" : (level < 5 || o.result != "win");
      ok = ok && wanted;
      std::printf("%3d  %3d  %4.2f  %5d  %-34s  %-8s %6.1f%s\n", level, o.enemies, double(share), o.coins, o.army.c_str(),
                  o.result.c_str(), double(o.seconds), wanted ? "" : "  <-- off balance");
      std::fflush(stdout);
    }
  }
  Engine::get().reset();
  Audio::close();
  return ok ? 0 : 3;
}

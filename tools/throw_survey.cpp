// How far blows, charges and blasts throw bodies, and whether the bodies stay sound doing it.
//
// Part one pushes a lone standing unit of the real content with each real pusher, once per seed,
// and follows its pelvis for a few seconds: how far it went across the ground (at most and where
// it ended) and how high it rose. Part two plays campaign levels headless through the real
// placement controller and watches every body of the battle: the throws after each hit, bodies
// past the ground's edge, non-finite motion and the worst joint error.
//
// Usage: throw_survey [--seeds N] [--levels L,L,...] [--content DIR]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "combat/GameManager.h"
#include "combat/Ozo_TriggerEnter.h"
#include "combat/Ozo_TriggerPusher_Melee.h"
#include "combat/Unit.h"
#include "data/GLOBAL_VALUE.h"
#include "data/LevelData.h"
#include "placement/CharacterPlacement.h"
#include "platform/app/engine_setup.h"
#include "platform/audio/audio.h"
#include "platform/core/application.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/core/resources.h"
#include "platform/core/template.h"
#include "platform/core/time.h"
#include "platform/core/world.h"
#include "platform/nav/nav_mesh_agent.h"
#include "platform/physics/collider.h"
#include "platform/ragdoll/ragdoll_controller.h"
#include "platform/store/store.h"

namespace bs {
namespace {

constexpr float kFrame = 1.0f / 60.0f;
constexpr float kFollowSeconds = 2.5f;

float flatDistance(Vec3 a, Vec3 b) { return std::hypot(a.x - b.x, a.z - b.z); }

struct Throw {
  float farthest = 0;  // m across the ground from where the hit found the pelvis
  float ended = 0;     // m across the ground where it was after kFollowSeconds
  float rise = 0;      // m the pelvis rose above its height at the hit
  float jointError = 0;
  bool finite = true;
};

// The pelvis of a unit's ragdoll, followed for kFollowSeconds.
Throw follow(RagdollController& body) {
  Engine& engine = Engine::running();
  const Vec3 start = body.muscles()[0].object->transform().position();
  Throw t;
  for (float s = 0; s < kFollowSeconds; s += kFrame) {
    engine.advanceFrames(1, kFrame);
    const Vec3 p = body.muscles()[0].object->transform().position();
    t.finite = t.finite && std::isfinite(p.x + p.y + p.z);
    t.farthest = std::max(t.farthest, flatDistance(p, start));
    t.rise = std::max(t.rise, p.y - start.y);
    if (ragdoll::Ragdoll* rig = body.rig()) t.jointError = std::max(t.jointError, rig->jointSeparation());
    t.ended = flatDistance(p, start);
  }
  return t;
}

// A lone unit of `kind` standing in the open, its ragdoll fighting-ready.
Unit* loneUnit(const std::string& kind, Vec3 at) {
  Object* root = Resources::load<Template>(kind)->instantiate(at, Quat(1, 0, 0, 0));
  Object* holder = GameManager::Ozo_FindChild_Unit_Puppet(root);
  Unit* unit = holder ? holder->getComponent<Unit>() : nullptr;
  if (RagdollController* r = root->getComponentInChildren<RagdollController>()) r->setMode(RagdollMode::active);
  // It stands where it is put: no walking about between the push and the measure.
  Engine::running().advanceFrames(1, kFrame);
  if (unit) unit->area = nullptr;
  if (NavMeshAgent* a = holder ? holder->getComponent<NavMeshAgent>() : nullptr) a->setSpeed(0);
  return unit;
}

ColliderView viewOf(RagdollController& body, int muscle) {
  const RagdollController::Muscle& m = body.muscles()[size_t(muscle)];
  ColliderView v;
  v.object = m.object.get();
  v.layer = m.object->layer();
  v.position = m.object->transform().position();
  v.hitReceiver = m.object->getComponent<MuscleHit>();
  return v;
}

// One push of a kind on a fresh unit. Returns how the body went.
using Push = void (*)(Unit& victim, RagdollController& body, const Template* source);

struct Source {
  const char* name;
  const char* templatePath;  // where the pusher's forces come from
  Push push;
};

// The force range of the first pusher P in a template, as content sets it.
template <class P>
bool forcesOf(const Template* source, float& lo, float& hi) {
  bool found = false;
  source->inspect([&](const Object& root) {
    if (const P* p = root.getComponentInChildren<P>(true)) {
      lo = p->forceMin, hi = p->forceMax, found = true;
    }
  });
  return found;
}

// A weapon 0.7 m in front of the chest, at chest height, shoves the chest away from it.
void meleeBlow(Unit&, RagdollController& body, const Template* source) {
  Object* w = createObject("Weapon");
  auto& pusher = w->addComponent<Ozo_TriggerPusher_Melee>();
  forcesOf<Ozo_TriggerPusher_Melee>(source, pusher.forceMin, pusher.forceMax);
  const ColliderView chest = viewOf(body, ragdoll::kChest);
  w->transform().setPosition(chest.position + Vec3(0, 0, -0.7f));
  pusher.PushAnother(chest, chest.position);
  destroy(w);
}

// An impact point (a smash or a charge) hits the chest: thrown backwards.
void impact(Unit&, RagdollController& body, const Template* source) {
  Object* w = createObject("Impact");
  auto& pusher = w->addComponent<Ozo_TriggerEnter>();
  forcesOf<Ozo_TriggerEnter>(source, pusher.forceMin, pusher.forceMax);
  const ColliderView chest = viewOf(body, ragdoll::kChest);
  pusher.PushAnother(chest, chest.position);
  destroy(w);
}

// A blast goes off on the ground 0.8 m in front of the unit.
void blast(Unit& victim, RagdollController&, const Template* source) {
  const Vec3 at = victim.transform().position() + Vec3(0, 0, 0.8f);
  Object* b = source->instantiate(at, Quat(1, 0, 0, 0));
  destroy(b, 1.5f);
}

void surveyPushes(int seeds) {
  Engine& engine = Engine::running();
  const Source sources[] = {
      {"blow (swordsman)", "Units/Swordsman", meleeBlow},
      {"blow (giant)", "Units/Giant", meleeBlow},
      {"smash (brute)", "Units/Brute", impact},
      {"charge (boar)", "Units/Boar", impact},
      {"bomb (bomber's blast)", "Units/Blast", blast},
  };
  std::printf("source                   victim      farthest m (min/med/max)   ended m (med)  rise m (med/max)  joint err m  finite\n");
  for (const char* victimKind : {"Knights/01_Clubber", "Knights/05_Brute"}) {
    for (const Source& s : sources) {
      const auto source = Resources::load<Template>(s.templatePath);
      float lo = 0, hi = 0;
      const bool hasPusher = source && (s.push != impact || forcesOf<Ozo_TriggerEnter>(source.get(), lo, hi));
      if (!source || !hasPusher) {
        std::printf("%-24s %-11s (no impact point in %s)\n", s.name, victimKind + 8, s.templatePath);
        continue;
      }
      std::vector<Throw> throws;
      for (int seed = 1; seed <= seeds; seed++) {
        engine.reset();
        Time::setTimeScale(1);
        Random::seed(uint64_t(seed));
        engine.loadSceneNow("m01_Grass");
        engine.advanceFrames(2, kFrame);
        if (GameManager* m = GameManager::instance.get()) m->isBattleStart = true;
        Unit* victim = loneUnit(victimKind, Vec3(0, 0, -6));
        engine.advanceFrames(30, kFrame);
        RagdollController* body = victim ? victim->transform().root()->object().getComponentInChildren<RagdollController>() : nullptr;
        if (!body || body->muscles().empty()) continue;
        s.push(*victim, *body, source.get());
        throws.push_back(follow(*body));
      }
      if (throws.empty()) continue;
      auto sorted = [&](float Throw::*f) {
        std::vector<float> v;
        for (const Throw& t : throws) v.push_back(t.*f);
        std::sort(v.begin(), v.end());
        return v;
      };
      const auto far = sorted(&Throw::farthest), end = sorted(&Throw::ended), rise = sorted(&Throw::rise),
                 joint = sorted(&Throw::jointError);
      const bool finite = std::all_of(throws.begin(), throws.end(), [](const Throw& t) { return t.finite; });
      std::printf("%-24s %-11s %5.2f / %5.2f / %5.2f          %5.2f          %4.2f / %4.2f       %5.3f        %s\n", s.name,
                  victimKind + 8, double(far.front()), double(far[far.size() / 2]), double(far.back()), double(end[end.size() / 2]),
                  double(rise[rise.size() / 2]), double(rise.back()), double(joint.back()), finite ? "yes" : "NO");
    }
  }
}

// ---- battles -----------------------------------------------------------------------------------

struct Watch {
  std::vector<float> pins;  // the muscles' pins in the last step
  Vec3 hitAt{0.0f};
  float followLeft = 0;
  float farthest = 0;
};

struct BattleFigures {
  int hits = 0;
  std::vector<float> throws;  // m, farthest off its unit across the ground in the 2.5 s after each hit
  int outside = 0;            // bodies that went past the ground's edge
  int recoveries = 0;         // non-finite motion put back
  float jointError = 0;      // m, the worst of the living
  float deadJointError = 0;  // m, the worst of the dead
  std::string result;
  float seconds = 0;
};

// The half extents of the level's "Battle ground" box.
Vec3 groundHalfExtents() {
  for (Object* o : Engine::running().world().findObjectsWithTag("Battle ground")) {
    if (o->name() != "Battle ground") continue;
    if (auto* box = o->getComponent<BoxCollider>()) return box->size() * 0.5f;
  }
  return Vec3(60, 1, 45);
}

void watchStep(std::map<RagdollController*, Watch>& watches, BattleFigures& f, Vec3 half, std::map<RagdollController*, bool>& gone) {
  for (RagdollController* body : Engine::running().world().findObjectsOfType<RagdollController>()) {
    ragdoll::Ragdoll* rig = body->rig();
    if (!rig || body->muscles().empty() || !body->muscles()[0].object) continue;
    Watch& w = watches[body];
    const Vec3 pelvis = body->muscles()[0].object->transform().position();
    if (w.pins.size() != size_t(rig->muscleCount())) w.pins.assign(size_t(rig->muscleCount()), 1.0f);
    bool struck = false;
    for (int i = 0; i < rig->muscleCount(); i++) {
      struck = struck || (rig->musclePin(i) <= 0 && w.pins[size_t(i)] > 0.5f);
      w.pins[size_t(i)] = rig->musclePin(i);
    }
    if (struck && w.followLeft <= 0) {
      f.hits++;
      w.hitAt = pelvis;
      w.followLeft = kFollowSeconds;
      w.farthest = 0;
    }
    if (w.followLeft > 0) {
      // Off its unit: how far the pelvis is from where the unit's animation holds it, so that a
      // unit walking on is not counted as thrown.
      w.farthest = std::max(w.farthest, flatDistance(rig->bonePose(0).position, rig->targets()[0].position));
      w.followLeft -= kFrame;
      if (w.followLeft <= 0) f.throws.push_back(w.farthest);
    }
    if (!rig->isFrozen() && rig->mode() == RagdollMode::active) {
      float& worst = rig->isDead() ? f.deadJointError : f.jointError;
      worst = std::max(worst, rig->jointSeparation());
    }
    for (int i = 0; i < rig->muscleCount(); i++) {
      const Vec3 p = rig->musclePose(i).position;
      if ((std::abs(p.x) > half.x || std::abs(p.z) > half.z || p.y < -5) && !gone[body]) {
        gone[body] = true;
        f.outside++;
      }
    }
  }
}

BattleFigures battle(int level, uint64_t seed) {
  Engine& engine = Engine::running();
  BattleFigures f;
  engine.reset();
  Time::setTimeScale(1);
  Engine::running().system<KeyValueStore>().close();
  Random::seed(seed);
  GLOBAL_VALUE::setCurrentLevel(level);
  auto catalog = LevelData::load();
  const EnemyArmyLevel& lv = catalog->levels()[size_t(level)];
  int enemies = 0;
  for (const auto& u : lv.units) enemies += u ? 1 : 0;
  engine.loadSceneNow(enumName(lv.Scene2Load));
  engine.advanceFrames(int((float(enemies) * catalog->spawnDelay + 0.5f) / kFrame) + 2, kFrame);
  CharacterPlacement* c = CharacterPlacement::instance.get();
  if (!c) return f;
  // Every kind in turn from the front rank: a mixed army that shows every pusher.
  int pick = 0;
  const int kinds = int(c->roster().entries().size());
  for (int x = 0; x < c->field().area().cellsPerSide() && c->roster().coins() > 0; x++) {
    for (int z = -c->field().area().cellsPerSide() / 2; z < c->field().area().cellsPerSide() / 2; z += 2) {
      for (int tries = 0; tries < kinds; tries++, pick++) {
        const auto& t = c->roster().entries()[size_t(pick % kinds)];
        if (t.troopCosts > 0 && t.troopCosts <= c->roster().coins()) break;
      }
      c->selectTroop(pick % kinds);
      pick++;
      const Vec3 center = c->field().area().center();
      c->placeUnit(Vec3(center.x - float(c->field().area().cellsPerSide()) + 1 + 2.0f * float(x), center.y, center.z + float(z) + 1), true);
    }
  }
  engine.advanceFrames(1, kFrame);
  c->startBattle();
  const Vec3 half = groundHalfExtents();
  std::map<RagdollController*, Watch> watches;
  std::map<RagdollController*, bool> gone;
  const float start = Time::time();
  while (c->battle().started() && Time::time() - start < 120) {
    engine.advanceFrames(1, kFrame);
    watchStep(watches, f, half, gone);
  }
  for (RagdollController* body : Engine::running().world().findObjectsOfType<RagdollController>())
    if (body->rig()) f.recoveries += body->rig()->recoveries();
  f.seconds = Time::time() - start;
  const int knights = Engine::running().world().countWithTag("Knight"), foes = Engine::running().world().countWithTag("Enemy");
  f.result = c->battle().started() ? "draw" : (knights > 0 && foes == 0 ? "win" : "loss");
  return f;
}

void surveyBattles(const std::vector<int>& levels, int seeds) {
  std::printf("\nlevel seed  result  seconds  hits  throw m (med/p90/max)  >=2 m  outside  recoveries  joint err m (alive/dead)\n");
  for (int level : levels) {
    for (int seed = 1; seed <= seeds; seed++) {
      BattleFigures f = battle(level, uint64_t(seed));
      std::sort(f.throws.begin(), f.throws.end());
      auto at = [&](float q) { return f.throws.empty() ? 0.0 : double(f.throws[size_t(q * float(f.throws.size() - 1))]); };
      const long far = std::count_if(f.throws.begin(), f.throws.end(), [](float t) { return t >= 2; });
      std::printf("%5d %4d  %-6s  %7.1f  %4d  %5.2f / %5.2f / %5.2f   %5ld  %7d  %10d  %7.3f / %5.3f\n", level, seed, f.result.c_str(),
                  double(f.seconds), f.hits, at(0.5f), at(0.9f), at(1.0f), far, f.outside, f.recoveries, double(f.jointError),
                  double(f.deadJointError));
    }
  }
}

}  // namespace
}  // namespace bs

int main(int argc, char** argv) {
  const auto engine = bs::buildEngine();
  using namespace bs;
  int seeds = 5;
  std::vector<int> levels = {7, 12, 19, 22};
  bool pushes = true, battles = true;
  for (int i = 1; i < argc; i++) {
    const std::string a = argv[i];
    if (a == "--seeds" && i + 1 < argc) seeds = std::atoi(argv[++i]);
    else if (a == "--levels" && i + 1 < argc) {
      levels.clear();
      std::stringstream list(argv[++i]);
      for (std::string item; std::getline(list, item, ',');) levels.push_back(std::atoi(item.c_str()));
    } else if (a == "--content" && i + 1 < argc) Resources::setContentRoot(argv[++i]);
    else if (a == "--pushes-only") battles = false;
    else if (a == "--battles-only") pushes = false;
    else {
      std::fprintf(stderr, "throw_survey: unknown option %s\n", a.c_str());
      return 2;
    }
  }
  Application::setHeadless(true);
  Application::setScreenSize(1280, 720);
  Audio::open({Audio::Backend::none});
  Log::setQuiet(true);
  if (pushes) surveyPushes(seeds);
  if (battles) surveyBattles(levels, seeds);
  return 0;
}

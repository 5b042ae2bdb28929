// The cost of arrows in one run. A field of standing bodies with 200 arrows in flight, with 200
// arrows stuck in the (moving) bodies, and with none: milliseconds per fixed step. Then a mixed
// 25-a-side skirmish of the game's own units with archers, throwers and casters against the same
// size of battle of melee kinds only.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "combat/Arrow.h"
#include "combat/Skirmish.h"
#include "platform/core/engine.h"
#include "platform/core/random.h"
#include "platform/core/resources.h"
#include "platform/core/template.h"
#include "platform/core/time.h"
#include "platform/core/world.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigidbody.h"

namespace bs {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kBodies = 20;
constexpr int kArrows = 200;
constexpr int kSteps = 100;  // 2 s: shorter than an arrow's life

enum ArrowScene { kNoArrows, kInFlight, kStuck };

// The ground box is 1 high with its centre at -0.5, so its top lies at y 0, where the bodies
// stand. They form four rows of five, 3 apart, from x 0 to 12 and z 0 to 9.
std::vector<Object*> standBodies() {
  Object* ground = createObject("Ground");
  ground->setTag("Battle ground");
  ground->addComponent<BoxCollider>().setSize(Vec3(200, 1, 200));
  ground->transform().setPosition(Vec3(0, -0.5f, 0));
  std::vector<Object*> bodies;
  for (int i = 0; i < kBodies; i++) {
    Object* body = createObject("Body");
    body->setTag("Enemy");
    auto& capsule = body->addComponent<CapsuleCollider>();
    capsule.setIsTrigger(true);
    capsule.setCenter(Vec3(0, 0.9f, 0));
    body->transform().setPosition(Vec3(float(i % 5) * 3, 0, float(i / 5) * 3));
    bodies.push_back(body);
  }
  return bodies;
}

// Makes kArrows arrows, or none for kNoArrows. For kStuck each arrow starts like one in flight,
// then is moved to a body and told of the touch by hand.
void loose(ArrowScene scene, const std::vector<Object*>& bodies) {
  if (scene == kNoArrows) return;
  auto arrow = Resources::load<Template>("Units/Shots/Arrow");
  for (int i = 0; i < kArrows; i++) {
    // In flight: high above the field, level, so that nothing is met within the measured steps.
    Object* o = arrow->instantiate(Vec3(float(i % 20) - 60, 30, float(i / 20) - 60), Quat(1, 0, 0, 0));
    Arrow& a = *o->getComponent<Arrow>();
    a.Attack_Tag = "Enemy";
    Rigidbody& body = *o->getComponent<Rigidbody>();
    // Without gravity and at a level 20 a second, an arrow that starts at z -60 gets to about -20
    // in the 2 s, still 30 up and short of the first row of bodies at z 0.
    body.setUseGravity(false);
    body.setVelocity(Vec3(0, 0, 20));
    if (scene == kStuck) {
      // 200 arrows over 20 bodies make ten for each.
      Object* target = bodies[size_t(i) % bodies.size()];
      // Calling onTouch directly makes the arrows stick without waiting for the physics to report
      // a contact.
      o->transform().setPosition(target->transform().position() + Vec3(0, 1.2f, -0.3f));
      a.onTouch(*target);
    }
  }
}

// Each iteration builds a fresh world with the timer paused, then times kSteps fixed steps. The
// counter comes from a separate clock around the same steps and holds the last iteration's
// average.
void BM_ArrowsPerStep(benchmark::State& state) {
  const auto scene = static_cast<ArrowScene>(state.range(0));
  double perStep = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Engine::running().reset();
    Random::seed(1);
    const std::vector<Object*> bodies = standBodies();
    loose(scene, bodies);
    // An untimed step first, so that the first step after the set-up is not part of the figure.
    Engine::running().runFixedStep();
    state.ResumeTiming();
    const auto start = Clock::now();
    for (int s = 0; s < kSteps; s++) {
      // The bodies walk: what sticks in them is carried along every step.
      for (Object* b : bodies) b->transform().setPosition(b->transform().position() + Vec3(0.02f, 0, 0));
      Engine::running().runFixedStep();
    }
    perStep = std::chrono::duration<double, std::milli>(Clock::now() - start).count() / kSteps;
  }
  state.counters["ms_per_step"] = perStep;
  state.SetLabel(scene == kNoArrows ? "no arrows" : scene == kInFlight ? "200 in flight" : "200 stuck");
  Engine::running().reset();
}
BENCHMARK(BM_ArrowsPerStep)->Arg(kNoArrows)->Arg(kInFlight)->Arg(kStuck)->Iterations(3)->Unit(benchmark::kMillisecond);

// ---- mixed battle ---------------------------------------------------------------------------

constexpr const char* kMelee = "01_Clubber, 02_Swordsman, 03_Spearman, 04_Shieldbearer, 11_Duelist";
constexpr const char* kWithShooters = "01_Clubber, 02_Swordsman, 08_Archer, 09_Grenadier, 10_Mage";
constexpr double kBattleSeconds = 12;

// Turns a list of kinds into paths in one side's folder: "Knights" with "01_Clubber, 02_Swordsman"
// gives "Knights/01_Clubber, Knights/02_Swordsman". Both sides can so be built from the same list.
std::string side(const char* folder, const char* kinds) {
  std::string out;
  std::string list = kinds;
  size_t at = 0;
  while (at < list.size()) {
    const size_t comma = list.find(',', at);
    // The last name has no comma after it: npos then takes the rest of the list, and the loop ends
    // below.
    std::string name = list.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    // Drops the space after the comma, which would otherwise end up between the slash and the
    // name.
    name.erase(0, name.find_first_not_of(' '));
    out += (out.empty() ? "" : ", ") + std::string(folder) + "/" + name;
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  return out;
}

void BM_MixedBattle(benchmark::State& state) {
  const bool shooters = state.range(0) != 0;
  const char* kinds = shooters ? kWithShooters : kMelee;
  double perStep = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Engine::running().reset();
    Random::seed(3);
    Engine::running().loadSceneNow("Skirmish");
    Skirmish* skirmish = Engine::running().world().findObjectOfType<Skirmish>();
    skirmish->setKnights(side("Knights", kinds), 25);
    skirmish->setEnemies(side("Enemies", kinds), 25);
    // Runs past the release delay with the timer paused, so that the wait before the fight is not
    // measured.
    Engine::running().advance(skirmish->releaseDelay + 0.1);
    state.ResumeTiming();
    const double from = Time::time();
    const auto start = Clock::now();
    Engine::running().advance(kBattleSeconds);
    // The step count is worked out from the game time that really passed: at 0.02 s a step, 12 s
    // would make 600.
    const double steps = (Time::time() - from) / Time::fixedDeltaTime();
    perStep = std::chrono::duration<double, std::milli>(Clock::now() - start).count() / steps;
  }
  state.counters["ms_per_step"] = perStep;
  state.SetLabel(shooters ? "25 a side with shooters" : "25 a side, melee only");
  Engine::running().reset();
}
BENCHMARK(BM_MixedBattle)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
}  // namespace bs

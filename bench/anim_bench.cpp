// Animators on a battle's worth of humanoids against a plain loop that samples the same walk
// curves straight into the same transforms (no state machine, no handles, no bindings).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

#include "platform/anim/animator.h"
#include "platform/core/engine.h"
#include "platform/core/world.h"

namespace bs {
namespace {

// Times the walking of 400 humanoids in two ways: through Animator components, and through one
// PlainWalkers component that samples the clip itself. Both benchmarks build their units with
// makeHumanoid, give them the same spread of speeds and measure Engine::frame, so the cost of the
// engine frame is in both figures. Each resets the shared engine before it builds and again when
// done, so its units are not left to the next benchmark.
constexpr int kUnits = 400;
constexpr float kFrame = 1.0f / 60;

struct BoneDef {
  const char* name;
  int parent;
  Vec3 local;
};
// The ragdoll humanoid's bones at 1.8 m, parents first.
const BoneDef kBones[] = {
    {"Pelvis", -1, {0, 0.95f, 0}},         {"Chest", 0, {0, 0.10f, 0}},         {"Head", 1, {0, 0.42f, 0}},
    {"UpperArm.L", 1, {-0.22f, 0.37f, 0}}, {"Forearm.L", 3, {0, -0.30f, 0}},    {"UpperArm.R", 1, {0.22f, 0.37f, 0}},
    {"Forearm.R", 5, {0, -0.30f, 0}},      {"Thigh.L", 0, {-0.09f, -0.03f, 0}}, {"Shin.L", 7, {0, -0.42f, 0}},
    {"Thigh.R", 0, {0.09f, -0.03f, 0}},    {"Shin.R", 9, {0, -0.42f, 0}}};

// A bone finds its parent in the bones made so far, so kBones must keep parents ahead of their
// children: Forearm.L names index 3, which is UpperArm.L. Units stand 20 to a row, unit 45 at x 5,
// z 2.
Object* makeHumanoid(int i) {
  Object* unit = createObject("Unit");
  unit->transform().setPosition({float(i % 20), 0, float(i / 20)});
  std::vector<Object*> bones;
  for (const BoneDef& b : kBones) {
    Object* parent = b.parent < 0 ? unit : bones[static_cast<size_t>(b.parent)];
    Object* o = createObject(b.name, &parent->transform());
    o->transform().setLocalPosition(b.local);
    bones.push_back(o);
  }
  return unit;
}

void BM_AnimatorsWalking(benchmark::State& state) {
  Engine::running().reset();
  auto controller = Resources::load<AnimatorController>("animations/Humanoid");
  for (int i = 0; i < kUnits; i++) {
    Animator& a = makeHumanoid(i)->addComponent<Animator>();
    a.controller = controller;
    a.setBool("Start", true);
    // i % 7 gives seven speeds from 0.9 to about 1.07, so the units drift out of step. The
    // baseline uses the same formula.
    a.setFloat("MoveSpeed", 0.9f + 0.2f * float(i % 7) / 7);
  }
  Engine::running().frame(kFrame);
  for (auto _ : state) Engine::running().frame(kFrame);
  state.SetItemsProcessed(state.iterations() * kUnits);
  Engine::running().reset();
}
BENCHMARK(BM_AnimatorsWalking)->Unit(benchmark::kMicrosecond);

// The baseline: the walk clip's keys sampled by hand into cached transform pointers, one clock
// per unit, inside the same engine frame.
struct PlainWalkers : Component {
  std::shared_ptr<AnimationClip> clip;
  struct Unit {
    // Parallel to clip->channels(): targets[c] is the transform that channel c moves.
    std::vector<Transform*> targets;
    double time = 0;
    float speed = 1;
  };
  std::vector<Unit> units;
  void update() override {
    const float dt = 1.0f / 60;
    for (Unit& u : units) {
      u.time += dt * u.speed;
      const float t = static_cast<float>(std::fmod(u.time, double(clip->length())));
      for (size_t c = 0; c < clip->channels().size(); c++) {
        const ClipChannel& ch = clip->channels()[c];
        const size_t n = ch.times.size();
        // hi is the first key later than t, so the segment starts one key before it. With keys at
        // 0, 0.5 and 1 and t = 0.7, hi is 2, i0 is 1, i1 is 2 and f is 0.4. On the last key i0 and
        // i1 meet and f is 0, which avoids dividing by zero.
        const size_t hi = static_cast<size_t>(std::upper_bound(ch.times.begin(), ch.times.end(), t) - ch.times.begin());
        const size_t i0 = hi == 0 ? 0 : std::min(hi - 1, n - 1), i1 = std::min(i0 + 1, n - 1);
        const float f = i1 == i0 ? 0 : (t - ch.times[i0]) / (ch.times[i1] - ch.times[i0]);
        const float* a = &ch.values[i0 * size_t(ch.width)];
        const float* b = &ch.values[i1 * size_t(ch.width)];
        if (ch.property == ClipProperty::localRotation) {
          // The clip's values run x, y, z, w, while the constructor takes w first.
          u.targets[c]->setLocalRotation(glm::slerp(Quat(a[3], a[0], a[1], a[2]), Quat(b[3], b[0], b[1], b[2]), f));
        } else {
          // Position keys are offsets from the pelvis's rest height, the same 0.95 as in kBones.
          u.targets[c]->setLocalPosition(Vec3(0, 0.95f, 0) +
                                         glm::mix(Vec3(a[0], a[1], a[2]), Vec3(b[0], b[1], b[2]), f));
        }
      }
    }
  }
  static void reflect(TypeBuilder<PlainWalkers>&) {}
};
BS_REFLECT(PlainWalkers);

void BM_PlainCurveSampling(benchmark::State& state) {
  Engine::running().reset();
  auto& walkers = createObject("Walkers")->addComponent<PlainWalkers>();
  walkers.clip = Resources::load<AnimationClip>("animations/Walk");
  for (int i = 0; i < kUnits; i++) {
    Object* unit = makeHumanoid(i);
    PlainWalkers::Unit u;
    u.speed = 0.9f + 0.2f * float(i % 7) / 7;
    // Paths are looked up here once, so the timed frames use only the stored pointers.
    for (const ClipChannel& ch : walkers.clip->channels()) u.targets.push_back(unit->transform().find(ch.path));
    walkers.units.push_back(std::move(u));
  }
  Engine::running().frame(kFrame);
  for (auto _ : state) Engine::running().frame(kFrame);
  state.SetItemsProcessed(state.iterations() * kUnits);
  Engine::running().reset();
}
BENCHMARK(BM_PlainCurveSampling)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace bs

#pragma once
// Hand-made stand-ins for the engine pieces combat talks to (agent, animator, ragdoll, particles,
// hit receiver, sound manager). They record what they were asked so tests can check it, and are
// registered so templates in a scratch content folder can carry them.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "combat/CombatParts.h"
#include "platform/core/reflection.h"
#include "platform/core/template.h"
#include "platform/core/world.h"
#include "platform/ragdoll/ragdoll_controller.h"
#include "support/engine_fixture.h"

namespace bs::testing {

struct TestAgent : NavAgentPart {
  float stopping = 1.5f;
  bool stopped = true;
  std::optional<Vec3> destination;
  float stoppingDistance() const override { return stopping; }
  void setStoppingDistance(float metres) override { stopping = metres; }
  bool isStopped() const override { return stopped; }
  void setStopped(bool s) override { stopped = s; }
  void setDestination(Vec3 d) override { destination = d; }
  static void reflect(TypeBuilder<TestAgent>& t) { t.field("stopping", &TestAgent::stopping); }
};

struct TestAnimator : AnimatorPart {
  std::map<std::string, bool, std::less<>> bools;
  std::vector<std::string> triggers;
  std::string state = "Run";
  bool getBool(std::string_view p) const override {
    auto it = bools.find(p);
    return it != bools.end() && it->second;
  }
  void setBool(std::string_view p, bool v) override { bools[std::string(p)] = v; }
  void setTrigger(std::string_view p) override { triggers.emplace_back(p); }
  void play(std::string_view s, int) override { state = s; }
  std::string currentStateName(int) const override { return state; }
  double normalizedTime(int) const override { return time; }
  double time = 0;
  static void reflect(TypeBuilder<TestAnimator>&) {}
};

struct TestRagdoll : RagdollPart {
  bool kinematic = true;
  float pin = 1;
  bool killed = false;
  std::vector<float> pinHistory;
  bool isKinematic() const override { return kinematic; }
  void setActiveMode() override { kinematic = false; }
  float pinWeight() const override { return pin; }
  void setPinWeight(float w) override {
    pin = w;
    pinHistory.push_back(w);
  }
  void kill() override { killed = true; }
  // The first child stands for the first muscle.
  Object* firstMuscle() const override {
    return transform().childCount() ? &transform().child(0).object() : nullptr;
  }
  static void reflect(TypeBuilder<TestRagdoll>&) {}
};

struct TestParticles : ParticlePart {
  bool playing = false;
  int plays = 0, stops = 0;
  void play() override {
    playing = true;
    plays++;
  }
  void stop() override {
    playing = false;
    stops++;
  }
  bool isPlaying() const override { return playing; }
  static void reflect(TypeBuilder<TestParticles>&) {}
};

struct TestHitReceiver : MuscleHit {
  struct Hit {
    float unpin;
    Vec3 force, position;
  };
  std::vector<Hit> hits;
  void hit(float unpin, Vec3 force, Vec3 position) override { hits.push_back({unpin, force, position}); }
  static void reflect(TypeBuilder<TestHitReceiver>&) {}
};

struct TestSoundSink : CombatSoundSink {
  std::vector<std::string> played;  // "oneShot:NAME", "hello", "slapHit", "kill:NAME"
  void playOneShot(const ClipRef& clip) override { played.push_back("oneShot:" + clip->name()); }
  void soundHello() override { played.push_back("hello"); }
  void soundSlapHit() override { played.push_back("slapHit"); }
  void soundAndKill(const ClipRef& clip) override { played.push_back("kill:" + clip->name()); }
};

// A component type registered under `name` for the test run: the sandbox controller lives in
// another folder, and combat knows it only by name. Null when the game itself registers
// that name (the test then has nothing to stand in for).
struct NamedStandIn : Component {
  static inline Ref<NamedStandIn> instance;
  static void reflect(TypeBuilder<NamedStandIn>&) {}
};
const TypeInfo* standInType(const std::string& name);

// The engine fixture with a fresh physics hook and sound sink for every test.
class CombatTest : public EngineTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  TestSoundSink sound;
};

}  // namespace bs::testing

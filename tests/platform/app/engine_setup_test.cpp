// An engine leaves nothing behind: what a battle changes is back to where it started after reset(),
// and an engine built while another runs starts from nothing and hands the first back untouched.
#include "platform/app/engine_setup.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/application.h"
#include "platform/core/random.h"
#include "platform/core/routine.h"
#include "platform/core/template.h"
#include "platform/core/world.h"
#include "platform/input/input.h"
#include "platform/nav/navigation.h"
#include "platform/physics/physics.h"
#include "platform/render/quality.h"
#include "platform/store/store.h"

namespace bs {
namespace {

class Looping : public Component {
 public:
  void start() override { startRoutine(loop()); }
  Routine loop() {
    for (;;) co_await nextFrame();
  }
};

// What the generator of a fresh engine draws first (peeked at on an engine of its own).
float firstRandomNumber() {
  const Engine peek;
  return Random::value();
}

// One thing a game changes while it plays, and how to tell that the change still holds.
struct Leftover {
  const char* name;
  std::function<void()> change;
  std::function<bool()> holds;
};
void PrintTo(const Leftover& l, std::ostream* out) { *out << l.name; }

const Leftover kLeftovers[] = {
    {"TheBattlesLayerMatrix",
     [] { Physics::ignoreLayerCollision(physics::kRagdollLayer, physics::kDeadBodyLayer); },
     [] { return Physics::getIgnoreLayerCollision(physics::kRagdollLayer, physics::kDeadBodyLayer); }},
    {"APausedClock", [] { Time::setTimeScale(0); }, [] { return Time::timeScale() == 0; }},
    {"PlayedFrames", [] { Engine::running().advanceFrames(3); }, [] { return Time::frameCount() > 0; }},
    {"AnObjectWithARunningRoutine",
     [] {
       createObject("Looper")->addComponent<Looping>();
       Engine::running().advanceFrames(1);
     },
     [] { return !Engine::running().world().allObjects().empty() || Routines::runningCount() > 0; }},
    {"AStoredValue", [] { Engine::running().system<KeyValueStore>().setInt("diamond", 7); },
     [] { return Engine::running().system<KeyValueStore>().getInt("diamond", -1) != -1; }},
    {"AHeldKey",
     [] {
       Input::setKey(Input::keyCode("Space"), true);
       Engine::running().advanceFrames(1);
     },
     [] { return Input::getKey("Space"); }},
    {"DrawnRandomNumbers", [] { Random::value(); }, [] { return Random::value() != firstRandomNumber(); }},
    {"ATouchDevice", [] { setTouchDevice(true); }, [] { return isTouchDevice(); }},
    {"AQuitRequest", [] { Application::quit(3); }, [] { return Application::isQuitRequested(); }},
    {"TheQualityLevel", [] { Quality::setLevel(0); }, [] { return Quality::level() == 0; }},
    {"TheNavmeshsCarving",
     [] {
       NavMeshSettings coarse = Navigation::meshSettings();
       coarse.cellSize *= 2;
       Navigation::setMeshSettings(coarse);
     },
     [] { return Navigation::meshSettings().cellSize != NavMeshSettings{}.cellSize; }},
};

class EngineLeftovers : public ::testing::TestWithParam<Leftover> {};

TEST_P(EngineLeftovers, AreGoneAfterReset) {
  Engine& engine = Engine::running();
  ASSERT_FALSE(GetParam().holds()) << "a fresh engine starts with it";
  GetParam().change();
  ASSERT_TRUE(GetParam().holds());
  engine.reset();
  EXPECT_FALSE(GetParam().holds());
}

TEST_P(EngineLeftovers, DoNotReachAnEngineBuiltLaterAndStayWithTheirOwn) {
  GetParam().change();
  {
    const auto second = buildEngine();
    EXPECT_EQ(&Engine::running(), second.get());
    EXPECT_FALSE(GetParam().holds());
  }
  EXPECT_TRUE(GetParam().holds());
}

INSTANTIATE_TEST_SUITE_P(Changes, EngineLeftovers, ::testing::ValuesIn(kLeftovers),
                         [](const auto& info) { return std::string(info.param.name); });

// A mark that records where its phase ran it.
class PhaseMark : public Subsystem {
 public:
  PhaseMark(int order, std::vector<int>& ran) : order_(order), ran_(ran) {}
  int order() const override { return order_; }
  void fixedStep() override { ran_.push_back(order_); }

 private:
  int order_;
  std::vector<int>& ran_;
};

TEST(EngineSubsystems, RunInTheirOrderWhateverOrderTheyJoinedIn) {
  Engine& engine = Engine::running();
  std::vector<int> ran;
  PhaseMark last(SubsystemOrder::audio, ran), first(SubsystemOrder::input, ran), between(SubsystemOrder::ragdollTargets, ran);
  for (Subsystem* s : std::initializer_list<Subsystem*>{&last, &first, &between}) engine.addSubsystem(s);
  engine.runFixedStep();
  EXPECT_EQ(ran, (std::vector<int>{SubsystemOrder::input, SubsystemOrder::ragdollTargets, SubsystemOrder::audio}));
  for (Subsystem* s : std::initializer_list<Subsystem*>{&last, &first, &between}) engine.removeSubsystem(s);
}

TEST(EngineObjects, ReachTheEngineTheyBelongToWhicheverEngineRuns) {
  Object* here = createObject("Here");
  const auto second = buildEngine();
  Object* there = createObject("There");
  EXPECT_EQ(&there->engine(), second.get());
  EXPECT_NE(&here->engine(), second.get());
  EXPECT_EQ(&here->addComponent<Looping>().world(), &here->world());
  // A child joins its parent's world, whichever engine runs.
  Object* child = createObject("Child", &here->transform());
  EXPECT_EQ(&child->world(), &here->world());
}

}  // namespace
}  // namespace bs

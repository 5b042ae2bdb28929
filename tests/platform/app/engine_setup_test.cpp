// An engine leaves nothing behind: what a battle changes is back to where it started after reset(),
// and an engine built while another runs starts from nothing and hands the first back untouched.
#include "platform/app/engine_setup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <imgui.h>

#include "platform/audio/audio.h"
#include "platform/core/application.h"
#include "platform/core/log.h"
#include "platform/core/resources.h"
#include "platform/core/random.h"
#include "platform/core/routine.h"
#include "platform/core/template.h"
#include "platform/core/world.h"
#include "platform/input/input.h"
#include "platform/nav/navigation.h"
#include "platform/physics/physics.h"
#include "platform/render/quality.h"
#include "platform/render/ui_frame.h"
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

// A listener that a test or a script adds; it hears only the lines of the engine it was added to.
bool heardALine = false;
bool logReachesTheListener() {
  heardALine = false;
  Log::debug("is anyone listening?");
  return heardALine;
}

// A resource loaded once comes back as the same instance for as long as the engine keeps it.
std::shared_ptr<Template> firstLoaded;
bool theFirstLoadIsKept() { return firstLoaded && Resources::load<Template>("Effects/Blood") == firstLoaded; }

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
    {"ALogListener", [] { Log::addListener([](LogLevel, std::string_view) { heardALine = true; }); },
     logReachesTheListener},
    {"UiFramesOfImGui", [] { UiFrame::run(1.0f / 60, 1280, 720); },
     [] { return UiFrame::context() && ImGui::GetFrameCount() > 0; }},
    {"ALoadedResource", [] { firstLoaded = Resources::load<Template>("Effects/Blood"); }, theFirstLoadIsKept},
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

// The content folder is how the engine was set up, not what a run changed: a reset keeps it, and an
// engine built later starts from the default.
TEST(EngineSettings, TheContentFolderOutlivesAResetButNotItsEngine) {
  const std::filesystem::path elsewhere = std::filesystem::temp_directory_path() / "battlesim-elsewhere";
  Resources::setContentRoot(elsewhere);
  Engine::running().reset();
  EXPECT_EQ(Resources::contentRoot(), elsewhere);
  {
    const auto second = buildEngine();
    EXPECT_EQ(Resources::contentRoot(), Resources::defaultContentRoot());
  }
  EXPECT_EQ(Resources::contentRoot(), elsewhere);
}

// Sound opened while an engine runs is that engine's: its reset keeps it, its end closes it and puts
// the volume back.
TEST(EngineSettings, SoundOpenedForAnEngineClosesWithIt) {
  {
    const auto second = buildEngine();
    ASSERT_TRUE(Audio::open({Audio::Backend::null}));
    Audio::setListenerVolume(0.5f);
    second->reset();
    EXPECT_TRUE(Audio::isOpen());
  }
  EXPECT_FALSE(Audio::isOpen());
  EXPECT_FLOAT_EQ(Audio::listenerVolume(), 1.0f);
}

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

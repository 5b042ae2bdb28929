/*
 * Starts coroutine routines on a component and moves the engine's clock to see when they resume
 * and what ends them. The component's routines write to its log, so a test reads the order of
 * events from there, while running counts and handles tell whether a routine is still alive. The
 * clock is stopped a little before and a little after a due time, so the checks do not hang on one
 * exact frame. Calls timed by operation name are tested on the same component.
 */
#include "platform/core/routine.h"

#include <gtest/gtest.h>

#include "platform/core/reflection.h"
#include "support/engine_fixture.h"

namespace bs {
namespace {

struct Runner : Component {
  std::vector<std::string> log;
  int calls = 0;

  // `mark` is taken by value so that the coroutine keeps its own copy; a reference to the caller's
  // temporary string would dangle by the time the wait is over.
  Routine waitThenMark(double seconds, std::string mark) {
    co_await wait(seconds);
    log.push_back(mark);
  }
  Routine countFixedSteps(int n) {
    for (int i = 0; i < n; i++) {
      co_await nextFixedStep();
      log.push_back("fixed");
    }
  }
  Routine child() {
    log.push_back("child begins");
    co_await wait(0.5);
    log.push_back("child ends");
  }
  Routine parent() {
    log.push_back("parent begins");
    co_await child();
    log.push_back("parent resumes");
  }
  Routine deactivatesItself() {
    co_await nextFrame();
    object().setActive(false);
    // The deactivation above happens while this body is still running, so this wait is where the
    // routine gets dropped; the line after it must not be reached.
    co_await nextFrame();
    log.push_back("ran after deactivation");
  }
  void Tick() { calls++; }
  // invoke(), isInvoking() and cancelInvoke() know the method by this string.
  static void reflect(TypeBuilder<Runner>& t) { t.operation("Tick", &Runner::Tick); }
};
BS_REFLECT(Runner);

// Has the same name as bs::Routines, so the tests must write the latter in full to reach
// runningCount() and isRunning().
class Routines : public testing::EngineTest {
 protected:
  // Creates the component on first use and returns the same one after that. The pointer is kept,
  // so a test that destroys the object must not call this again.
  Runner& runner() {
    if (!runner_) runner_ = &createObject("runner")->addComponent<Runner>();
    return *runner_;
  }
  Runner* runner_ = nullptr;
};

TEST_F(Routines, RunAtOnceUpToTheirFirstWaitThenResumeWhenTheTimeHasCome) {
  runner().startRoutine(runner().waitThenMark(1.0, "done"));
  engine().advance(0.95);
  EXPECT_TRUE(runner().log.empty());
  engine().advance(0.1);
  EXPECT_EQ(runner().log, (std::vector<std::string>{"done"}));
  EXPECT_EQ(bs::Routines::runningCount(), 0);
}

TEST_F(Routines, WaitsStallWhileTheTimeScaleIsZero) {
  runner().startRoutine(runner().waitThenMark(0.5, "done"));
  runner().startRoutine(runner().countFixedSteps(3));
  Time::setTimeScale(0);
  step(300);
  // Both kinds of wait are pending at this point: one on seconds, one on fixed steps.
  EXPECT_TRUE(runner().log.empty()) << "neither scaled waits nor fixed steps advance at scale 0";
  Time::setTimeScale(1);
  engine().advance(0.6);
  EXPECT_EQ(std::count(runner().log.begin(), runner().log.end(), "done"), 1);
  EXPECT_EQ(std::count(runner().log.begin(), runner().log.end(), "fixed"), 3);
}

TEST_F(Routines, EndWithTheirObjectsDeactivationOrDestruction) {
  Runner& r = runner();
  RoutineHandle h = r.startRoutine(r.waitThenMark(0.2, "late"));
  r.object().setActive(false);
  // Checked without a step in between: deactivation ends the routine at once, whereas the destroy
  // below needs a step to take effect.
  EXPECT_FALSE(bs::Routines::isRunning(h));
  r.object().setActive(true);
  engine().advance(0.5);
  EXPECT_TRUE(r.log.empty()) << "reactivating does not revive a routine";

  r.startRoutine(r.waitThenMark(0.2, "late"));
  destroy(&r.object());
  step();
  EXPECT_EQ(bs::Routines::runningCount(), 0);
}

TEST_F(Routines, ARoutineThatDeactivatesItsOwnObjectStopsThere) {
  runner().startRoutine(runner().deactivatesItself());
  step(5);
  EXPECT_TRUE(runner().log.empty());
  EXPECT_EQ(bs::Routines::runningCount(), 0);
}

TEST_F(Routines, StopThroughTheHandleEndsOnlyThatRoutine) {
  Runner& r = runner();
  RoutineHandle a = r.startRoutine(r.waitThenMark(0.2, "a"));
  // The handle is dropped on purpose; a routine runs on without anyone holding it.
  r.startRoutine(r.waitThenMark(0.2, "b"));
  r.stopRoutine(a);
  engine().advance(0.3);
  EXPECT_EQ(r.log, (std::vector<std::string>{"b"}));
  EXPECT_FALSE(bs::Routines::isRunning(a));
}

TEST_F(Routines, AwaitingARoutineRunsItToItsEndFirst) {
  runner().startRoutine(runner().parent());
  // No time has passed yet: the parent runs at once into the child, and the child up to its own
  // wait.
  EXPECT_EQ(runner().log, (std::vector<std::string>{"parent begins", "child begins"}));
  engine().advance(0.6);
  EXPECT_EQ(runner().log, (std::vector<std::string>{"parent begins", "child begins", "child ends", "parent resumes"}));
}

TEST_F(Routines, TimedNamedCallsRunTheRegisteredOperation) {
  Runner& r = runner();
  r.invoke("Tick", 0.5);
  EXPECT_TRUE(r.isInvoking("Tick"));
  engine().advance(0.45);
  EXPECT_EQ(r.calls, 0);
  engine().advance(0.1);
  EXPECT_EQ(r.calls, 1);
  r.invokeRepeating("Tick", 0.1, 0.1);
  engine().advance(0.35);
  // The repeats fall due at 0.1, 0.2 and 0.3 within the 0.35 seconds, which makes three on top of
  // the single call before.
  EXPECT_EQ(r.calls, 4);
  r.cancelInvoke("Tick");
  engine().advance(0.5);
  EXPECT_EQ(r.calls, 4);
}

}  // namespace
}  // namespace bs

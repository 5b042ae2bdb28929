// The World's posing pass: the poses a frame's updates ask for are made once each, after every
// update of the frame and before the late updates, spread over the worker pool.
#include <gtest/gtest.h>

#include <vector>

#include "platform/core/worker_pool.h"
#include "platform/core/world.h"
#include "support/engine_fixture.h"

namespace bs {
namespace {

// Where the frame stands, as the posers see it.
struct FrameMarks {
  bool updatesDone = false;
  bool lateDone = false;
};

// Asks for its pose in its update while `asking`; each pose notes what it saw, in its own place.
struct Poser : Component {
  const FrameMarks* marks = nullptr;
  bool asking = true;
  int poses = 0;
  bool sawUpdatesDone = true, sawLateDone = false;
  void update() override {
    if (asking) world().requestPose(*this);
  }
  void pose() override {
    poses++;
    sawUpdatesDone &= marks->updatesDone;
    sawLateDone |= marks->lateDone;
  }
};

// Made after the posers: its update is the frame's last, its late update the first.
struct Marker : Component {
  FrameMarks* marks = nullptr;
  void update() override { marks->updatesDone = true; }
  void lateUpdate() override { marks->lateDone = true; }
};

class PosingPassWorld : public testing::EngineTest {
 protected:
  void TearDown() override {
    engine().setting<WorkerPool>().setThreads(1);
    EngineTest::TearDown();
  }
};

TEST_F(PosingPassWorld, PosesEachRequestOnceAfterTheUpdatesAndBeforeTheLateUpdatesOnOneAndOnFourThreads) {
  constexpr int kPosers = 100;
  for (int threads : {1, 4}) {
    engine().setting<WorkerPool>().setThreads(threads);
    engine().reset();
    FrameMarks marks;
    std::vector<Poser*> posers;
    for (int i = 0; i < kPosers; i++) {
      posers.push_back(&createObject("Poser")->addComponent<Poser>());
      posers.back()->marks = &marks;
    }
    createObject("Marker")->addComponent<Marker>().marks = &marks;
    step();
    for (Poser* p : posers) p->asking = false;
    marks = {};
    step();  // no requests this frame: last frame's are not made again
    for (const Poser* p : posers) {
      EXPECT_EQ(p->poses, 1) << threads << " threads";
      EXPECT_TRUE(p->sawUpdatesDone) << threads << " threads";
      EXPECT_FALSE(p->sawLateDone) << threads << " threads";
    }
  }
}

}  // namespace
}  // namespace bs

// The loop's pacing: rendered frames of any length become whole game frames of one length.
#include "platform/core/engine.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/core/time.h"
#include "support/engine_fixture.h"

namespace bs {
namespace {

class DrawCounter : public Subsystem {
 public:
  void render() override { ++draws; }
  int draws = 0;
};

struct Pacing {
  const char* name;
  std::vector<float> renderedFrames;  // real seconds of each, repeated `repeats` times
  int repeats;
  int gameFrames;  // played in all
  int draws;
};
void PrintTo(const Pacing& p, std::ostream* out) { *out << p.name; }

// A game frame is 1/60 s. In the uneven case each pair of rendered frames lasts 2 + 0.5 game
// frames, so 40 pairs give 100 game frames and 80 draws; the halves have to carry over. In the
// slow case 0.25 s is worth 15 game frames, but one render plays no more than the cap and the
// surplus is dropped.
const Pacing kPacings[] = {
    {"KeepingPace", {1.0f / 60}, 60, 60, 60},
    {"TwiceAsFastDrawsEveryGameFrameTwice", {1.0f / 120}, 120, 60, 120},
    {"UnevenFramesCatchUp", {1.0f / 30, 1.0f / 120}, 40, 100, 80},
    {"ASlowRendererSlowsGameTime", {0.25f}, 10, 10 * Engine::kMostGameFramesPerRender, 10},
};

class EngineFrames : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    engine().addSubsystem(&counter);
  }
  void TearDown() override {
    // The engine was given a pointer to a fixture member, so it has to let go of it before the
    // fixture is destroyed.
    engine().removeSubsystem(&counter);
    EngineTest::TearDown();
  }
  DrawCounter counter;
};

class EnginePacing : public EngineFrames, public ::testing::WithParamInterface<Pacing> {};

TEST_P(EnginePacing, PlaysWholeGameFramesOfOneLengthAndDrawsOncePerRenderedFrame) {
  for (int i = 0; i < GetParam().repeats; ++i) {
    for (float seconds : GetParam().renderedFrames) ASSERT_TRUE(engine().play(seconds));
  }
  EXPECT_EQ(Time::frameCount(), GetParam().gameFrames);
  EXPECT_NEAR(Time::unscaledTime(), GetParam().gameFrames * double(Engine::kGameFrame), 1e-6);
  EXPECT_NEAR(Time::time(), Time::unscaledTime(), 1e-6);
  EXPECT_EQ(counter.draws, GetParam().draws);
}

INSTANTIATE_TEST_SUITE_P(RenderRates, EnginePacing, ::testing::ValuesIn(kPacings),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EngineFrames, AStopBeforeAGameFrameDrawsTheLastOnePlayed) {
  // The callback is asked before each game frame. It agrees twice and refuses the third time, so
  // play() returns false after two frames, yet still draws once.
  int allowed = 2;
  EXPECT_FALSE(engine().play(0.25f, [&] { return allowed-- > 0; }));
  EXPECT_EQ(Time::frameCount(), 2);
  EXPECT_EQ(counter.draws, 1);
}

}  // namespace
}  // namespace bs

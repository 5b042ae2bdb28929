// The frame report's sums: a line once the frames added fill the period, averages per frame, and
// a fresh start after each line.
#include "platform/app/window_frame_report.h"

#include <gtest/gtest.h>

namespace bs {
namespace {

FrameSample frame(double wallMs, double playMs, double shadowMs, int gameFrames) {
  FrameSample s;
  s.wallMs = wallMs;
  s.playMs = playMs;
  s.gameFrames = gameFrames;
  s.gameSeconds = gameFrames / 60.0;
  s.render.frameMs = shadowMs + 10;
  s.stats.shadowPassMs = shadowMs;
  s.stats.submitted = 900;
  s.stats.drawn = 300;
  s.stats.drawCalls = 12;
  return s;
}

TEST(FrameReport, AveragesTheFramesOfEachPeriodAndStartsAfreshAfterItsLine) {
  FrameReport report(0.1);
  report.setClearAndSwapMs(2);
  EXPECT_EQ(report.add(frame(40, 30, 8, 2)), "");
  const std::string line = report.add(frame(60, 50, 12, 4));
  // 100 ms of frames: 2 frames, 50 ms each; 6 game frames of 1/60 s in 0.1 s is 1x real time;
  // simulation = play - renderer: (30 - 18 + 50 - 22) / 2 = 20.
  for (const char* part : {"2 frames, 50.0 ms a frame (20.0 a second; clear and swap 2.0 ms)", "game 1.00x real time",
                           "3.0 game frames a frame", "simulation 20.0", "shadows 10.0", "300 of 900 meshes drawn in 12 calls"})
    EXPECT_NE(line.find(part), std::string::npos) << part << " not in: " << line;
  EXPECT_EQ(report.add(frame(99, 50, 1, 1)), "");
  EXPECT_NE(report.add(frame(1, 1, 1, 1)).find("2 frames, 50.0 ms a frame"), std::string::npos);
}

}  // namespace
}  // namespace bs

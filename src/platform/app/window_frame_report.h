#pragma once
// `--frame-report SECONDS`: in a window, one log line every SECONDS of real time saying where the
// frames went, against a frame that only clears and swaps (measured in the same window at the
// start):
//
//   frame report: 12 frames, 251.3 ms a frame (4.0 a second; clear and swap 3.9 ms); game 0.31x
//   real time, 1.6 game frames a frame; simulation 98.1, render prep 6.2, renderer 120.4 (plan 9.1,
//   shadows 40.2, camera 60.3, blended 10.8), UI 0.9, finish 20.1, swap 5.6 ms; 2983 of 9120
//   meshes drawn in 588 calls, 8815 shadow casters, 1.9M triangles, 412 bars, 300 particles
//
// "simulation" is the game frames (fixed steps, updates); "finish" is the wait for the GL to
// complete the frame before the swap (a software GL's rasteriser threads), which the report adds.
#include <string>

#include "platform/render/renderer.h"
#include "platform/render/render_subsystem.h"

namespace bs {

// One rendered frame's figures, milliseconds of wall time.
struct FrameSample {
  double wallMs = 0;       // from one frame's start to the next's
  double playMs = 0;       // Engine::play: the game frames and the render phase
  double finishMs = 0;
  double swapMs = 0;       // present and swap
  int gameFrames = 0;
  double gameSeconds = 0;  // scaled game time played
  RenderSubsystem::Times render;
  FrameStats stats;
};

class FrameReport {
 public:
  explicit FrameReport(double periodSeconds) : periodMs_(periodSeconds * 1000) {}
  void setClearAndSwapMs(double ms) { clearAndSwapMs_ = ms; }
  // Adds a frame; once the frames added make up the period, answers the report line and starts
  // the next period (else an empty string).
  std::string add(const FrameSample& frame);

 private:
  std::string line() const;

  double periodMs_;
  double clearAndSwapMs_ = 0;
  int frames_ = 0;
  FrameSample sum_;  // stats: the last frame's
};

}  // namespace bs

/*
 * Sums the figures of successive frames and turns them into one log line whenever their wall time
 * fills the period. add collects and, once the period is full, has line format the totals before
 * it clears them. Times are averaged over the frames collected, while counts such as meshes and
 * triangles come from the latest frame alone.
 */
#include "platform/app/window_frame_report.h"

#include <cstdio>

namespace bs {

std::string FrameReport::add(const FrameSample& frame) {
  ++frames_;
  sum_.wallMs += frame.wallMs;
  sum_.playMs += frame.playMs;
  sum_.finishMs += frame.finishMs;
  sum_.swapMs += frame.swapMs;
  sum_.gameFrames += frame.gameFrames;
  sum_.gameSeconds += frame.gameSeconds;
  sum_.render.prepareMs += frame.render.prepareMs;
  sum_.render.frameMs += frame.render.frameMs;
  sum_.render.uiMs += frame.render.uiMs;
  // Overwriting the stats keeps the newest counts, and the earlier pass times are then added back:
  // 9 ms held and 10 ms new give 19, while drawn is just the new frame's.
  const FrameStats last = sum_.stats;
  sum_.stats = frame.stats;
  sum_.stats.planMs += last.planMs;
  sum_.stats.shadowPassMs += last.shadowPassMs;
  sum_.stats.cameraPassMs += last.cameraPassMs;
  sum_.stats.blendedPassMs += last.blendedPassMs;
  // With a period of 5000 ms, frames of 251 ms report after the 20th, at 5020; the extra 20 is
  // dropped, not carried over. A period above 0 also means line has a frame and a wall time to
  // divide by.
  if (sum_.wallMs < periodMs_) return {};
  std::string out = line();
  frames_ = 0;
  sum_ = FrameSample{};
  return out;
}

std::string FrameReport::line() const {
  const double n = frames_;
  const FrameSample& s = sum_;
  const FrameStats& st = s.stats;
  // The game frames' share of play(): what the render phase did not take.
  const double simulationMs = s.playMs - s.render.prepareMs - s.render.frameMs - s.render.uiMs;
  char text[768];
  std::snprintf(text, sizeof text,
                "frame report: %d frames, %.1f ms a frame (%.1f a second; clear and swap %.1f ms); game %.2fx real "
                "time, %.1f game frames a frame; simulation %.1f, render prep %.1f, renderer %.1f (plan %.1f, "
                "shadows %.1f, camera %.1f, blended %.1f), UI %.1f, finish %.1f, swap %.1f ms; %d of %d meshes drawn "
                "in %d calls, %d shadow casters, %.2fM triangles (%.2fM into shadows), %d bars, %d particles",
                frames_, s.wallMs / n, 1000 * n / s.wallMs, clearAndSwapMs_, 1000 * s.gameSeconds / s.wallMs,
                s.gameFrames / n, simulationMs / n, s.render.prepareMs / n, s.render.frameMs / n, st.planMs / n,
                st.shadowPassMs / n, st.cameraPassMs / n, st.blendedPassMs / n, s.render.uiMs / n, s.finishMs / n,
                s.swapMs / n, st.drawn, st.submitted, st.drawCalls, st.shadowCasters, double(st.triangles) / 1e6, double(st.shadowTriangles) / 1e6,
                st.healthBars, st.particles);
  return text;
}

}  // namespace bs

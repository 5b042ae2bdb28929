// Frame time of a battlefield at 1280x720 against a frame that only clears and swaps, on whatever
// GL the machine has (Mesa's llvmpipe on our build machines). With no X display the benchmark uses
// SDL's offscreen driver (EGL), so it runs anywhere Mesa does. Quote the ratios.
//
// The variants say where the frame's time goes: the shadow pass (shadows off), multisampling (off),
// and the CPU side alone (collection, culling, batching, the UI pass: the same frame without GL).
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <imgui.h>

#include <cstdlib>
#include <memory>

#include "platform/app/window.h"
#include "combat/Skirmish.h"
#include "platform/core/application.h"
#include "platform/core/engine.h"
#include "platform/core/template.h"
#include "platform/core/time.h"
#include "platform/core/world.h"
#include "platform/render/quality.h"
#include "platform/render/render_subsystem.h"
#include "platform/render/ui_frame.h"

namespace bs {
namespace {

constexpr int kWidth = 1280, kHeight = 720;

std::unique_ptr<Window> openBenchWindow(benchmark::State& state) {
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
  WindowOptions o;
  o.title = "render bench";
  o.width = kWidth;
  o.height = kHeight;
  o.resizable = false;
  o.vSyncCount = 0;
  std::string why;
  auto w = Window::open(o, &why);
  if (!w) state.SkipWithError(("no window: " + why).c_str());
  return w;
}

// The showcase field with its 48 soldiers plus more ranks, to `units` stand-ins in all.
void buildBattlefield(int units) {
  Engine::running().reset();
  Application::setScreenSize(kWidth, kHeight);
  Engine::running().loadSceneNow("Render Showcase");
  auto red = Resources::load<Template>("Showcase/Red Soldier");
  auto blue = Resources::load<Template>("Showcase/Blue Soldier");
  int placed = 0;
  for (Object* o : Engine::running().world().allObjects())
    if (o->name().find("Soldier") != std::string::npos && o->transform().parent() == nullptr) ++placed;
  for (int i = 0; placed < units; ++i, ++placed) {
    const bool isRed = i % 2 == 0;
    const int k = i / 2, row = k / 12, col = k % 12;
    const float z = isRed ? 12.0f + row * 1.6f : -12.0f - row * 1.6f;
    (isRed ? red : blue)->instantiate({(col - 5.5f) * 1.5f, 0, z}, eulerToQuat({0, isRed ? 180.0f : 0.0f, 0}));
  }
}

int soldierCount() {
  int n = 0;
  for (Object* o : Engine::running().world().allObjects())
    if (o->name().find("Soldier") != std::string::npos && o->transform().parent() == nullptr) ++n;
  return n;
}

void reportStats(benchmark::State& state) {
  const FrameStats s = Engine::running().system<RenderSubsystem>().renderer().stats();
  state.counters["units"] = soldierCount();
  state.counters["meshes"] = s.submitted;
  state.counters["drawn"] = s.drawn;
  state.counters["drawCalls"] = s.drawCalls;
  state.counters["triangles"] = double(s.triangles);
  state.counters["shadowCasters"] = s.shadowCasters;
}

// Raw GL and SDL: clear the window and swap, nothing else.
void BM_ClearAndSwap(benchmark::State& state) {
  auto window = openBenchWindow(state);
  if (!window) return;
  for (auto _ : state) {
    window->pumpEvents();
    window->swapBlank();
  }
}
BENCHMARK(BM_ClearAndSwap)->Unit(benchmark::kMillisecond)->UseRealTime();

enum Variant { full = 0, noShadows = 1, noMultisampling = 2, noAnisotropicFiltering = 3 };

// The renderer with its GL made, or null (the benchmark then skips with the reason).
Renderer* startGl(benchmark::State& state) {
  Renderer& renderer = Engine::running().system<RenderSubsystem>().renderer();
  std::string why;
  if (!renderer.initGl(&why) || !UiFrame::initGl()) {
    state.SkipWithError(("no GL: " + why).c_str());
    return nullptr;
  }
  return &renderer;
}

// The GL let go and the world emptied, for the next benchmark's window. The reset builds the
// engine's subsystems afresh, the renderer among them: it comes last.
void stopGl(Renderer& renderer) {
  UiFrame::releaseGl();
  renderer.releaseGl();
  Engine::running().reset();
  Quality::reset();
}

// One measured engine frame per iteration, drawn, presented and finished.
void drawFrames(benchmark::State& state, Window& window, Renderer& renderer) {
  for (auto _ : state) {
    window.pumpEvents();
    Engine::running().frame(1.0f / 60.0f);
    renderer.present(window.width(), window.height());
    window.swap();
    glFinish();
  }
}

void BM_BattlefieldFrame(benchmark::State& state) {
  auto window = openBenchWindow(state);
  if (!window) return;
  buildBattlefield(int(state.range(0)));  // resets the engine: the renderer is taken after it
  Renderer* gl = startGl(state);
  if (!gl) return;
  Renderer& renderer = *gl;
  Quality::reset();  // "High": 2x MSAA, 2 cascades over 70 m, 3x3 filtered shadows
  if (state.range(1) == noShadows) Quality::setShadowDistance(0);
  if (state.range(1) == noMultisampling) Quality::setAntiAliasing(0);
  if (state.range(1) == noAnisotropicFiltering) Quality::setAnisotropicFiltering(AnisotropicFiltering::disable);
  Engine::running().advanceFrames(2);
  drawFrames(state, *window, renderer);
  reportStats(state);
  stopGl(renderer);
}
BENCHMARK(BM_BattlefieldFrame)
    ->ArgNames({"units", "variant"})
    ->Args({200, full})
    ->Args({200, noShadows})
    ->Args({200, noMultisampling})
    ->Args({200, noAnisotropicFiltering})
    ->Args({50, full})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A Skirmish battle of `perSide` a side in the window: played until two seconds after the release
// (the armies met or meeting), then paused, so each measured frame is the drawing of that battle
// alone (collection, culling, batching, shadows, the picture), with no fixed step in it.
void BM_SkirmishBattleFrame(benchmark::State& state) {
  auto window = openBenchWindow(state);
  if (!window) return;
  Engine::running().reset();  // builds the subsystems afresh: the renderer is taken after it
  Renderer* gl = startGl(state);
  if (!gl) return;
  Renderer& renderer = *gl;
  Quality::reset();
  if (state.range(1) == noShadows) Quality::setShadowDistance(0);
  if (state.range(1) == noMultisampling) Quality::setAntiAliasing(0);
  Application::setScreenSize(kWidth, kHeight);
  Engine::running().loadSceneNow("Skirmish");
  Skirmish* skirmish = Skirmish::instance.get();
  if (!skirmish) {
    state.SkipWithError("no Skirmish in the Skirmish scene");
    return;
  }
  skirmish->knightCount = skirmish->enemyCount = int(state.range(0));
  constexpr float kFrame = 1.0f / 60.0f;
  constexpr double kBattleSeconds = 2.0;
  while (!skirmish->released()) Engine::running().frame(kFrame, false);
  const double releasedAt = Time::time();
  while (Time::time() - releasedAt < kBattleSeconds) Engine::running().frame(kFrame, false);
  Time::setTimeScale(0);
  drawFrames(state, *window, renderer);
  const FrameStats s = renderer.stats();
  state.counters["meshes"] = s.submitted;
  state.counters["drawn"] = s.drawn;
  state.counters["drawCalls"] = s.drawCalls;
  state.counters["triangles"] = double(s.triangles);
  state.counters["shadowCasters"] = s.shadowCasters;
  state.counters["shadowTriangles"] = double(s.shadowTriangles);
  Time::setTimeScale(1);
  stopGl(renderer);
}
BENCHMARK(BM_SkirmishBattleFrame)
    ->ArgNames({"perSide", "variant"})
    ->ArgsProduct({{100, 250, 500}, {full, noShadows, noMultisampling}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same engine frame with no GL: everything the CPU does for rendering (plus the game's
// particle and UI updates), none of the drawing.
void BM_BattlefieldFrameWithoutGl(benchmark::State& state) {
  Quality::reset();
  buildBattlefield(int(state.range(0)));
  Engine::running().advanceFrames(2);
  for (auto _ : state) Engine::running().frame(1.0f / 60.0f);
  reportStats(state);
  Engine::running().reset();
}
BENCHMARK(BM_BattlefieldFrameWithoutGl)->Arg(200)->Unit(benchmark::kMicrosecond);

// The UI pass alone for 100 widgets (a panel, a label and a fill bar each), headless.
void BM_UiPass100Widgets(benchmark::State& state) {
  UiFrame::setPass([] {
    ImDrawList* d = ImGui::GetForegroundDrawList();
    for (int i = 0; i < 100; ++i) {
      const float x = float(i % 10) * 120, y = float(i / 10) * 60;
      d->AddRectFilled({x, y}, {x + 110, y + 50}, IM_COL32(30, 30, 40, 200), 6);
      d->AddText({x + 8, y + 4}, IM_COL32(255, 255, 255, 255), "Knight 12");
      d->AddRectFilled({x + 8, y + 34}, {x + 8 + 94.0f * float(i % 7) / 6, y + 44}, IM_COL32(60, 200, 60, 255));
    }
  });
  for (auto _ : state) UiFrame::run(1.0f / 60.0f, kWidth, kHeight);
  UiFrame::setPass({});
}
BENCHMARK(BM_UiPass100Widgets)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace bs

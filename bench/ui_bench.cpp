// The UI pass for 100 widgets (50 buttons, each an image and a label, in a grid) against the raw
// ImGui draw-list calls that draw the same rectangles and labels at known positions.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <string>

#include "platform/core/application.h"
#include "platform/core/engine.h"
#include "platform/core/world.h"
#include "platform/ui/ui.h"

namespace bs {
namespace {

constexpr int kButtons = 50;  // each an Image and a Text: 100 widgets

// The canvas reference size equals the screen size the benchmark sets. The grid stretches over the
// canvas less 40 units each way, 1240 by 680: ten 110-wide cells with nine 10-wide gaps take 1190,
// and an eleventh would need 1310. The 50 buttons therefore fill five rows of ten, the layout the
// raw benchmark hard-codes, so a change to the sizes here must be repeated there.
void buildPanel() {
  Object* canvas = createObject("Canvas");
  canvas->addComponent<Canvas>().referenceResolution = Vec2(1280, 720);
  Object* grid = createObject("Grid", &canvas->transform());
  auto& rt = grid->addComponent<RectTransform>();
  rt.anchorMin = Vec2(0);
  rt.anchorMax = Vec2(1);
  rt.sizeDelta = Vec2(-40);
  auto& layout = grid->addComponent<GridLayoutGroup>();
  layout.cellSize = Vec2(110, 60);
  layout.spacing = Vec2(10, 10);
  for (int i = 0; i < kButtons; i++) {
    Object* b = createObject("Unit " + std::to_string(i), &grid->transform());
    b->addComponent<RectTransform>();
    b->addComponent<Image>().color = Color{0.2f, 0.4f, 0.8f, 1};
    b->addComponent<Button>();
    Object* label = createObject("Cost", &b->transform());
    auto& text = label->addComponent<Text>();
    text.text = std::to_string(10 * i + 5);
    text.fontSize = 22;
    text.alignment = TextAnchor::middleCenter;
  }
}

void beginFrame() {
  ImGui::GetIO().DisplaySize = ImVec2(1280, 720);
  ImGui::NewFrame();
}

void BM_RetainedUi100Widgets(benchmark::State& state) {
  // The benchmark library may call this function several times while it settles the iteration
  // count, so each call starts from a reset engine and clears its panel at the end; otherwise
  // panels would pile up.
  Engine::running().reset();
  Application::setScreenSize(1280, 720);
  UI::ensureImGuiContext();
  buildPanel();
  for (auto _ : state) {
    beginFrame();
    UI::drawImGuiFrame();
    benchmark::DoNotOptimize(ImGui::GetBackgroundDrawList()->VtxBuffer.Size);
    // Ends the frame without Render, so the time covers filling the draw list and not assembling
    // draw data.
    ImGui::EndFrame();
  }
  state.SetItemsProcessed(state.iterations() * 2 * kButtons);
  Engine::running().reset();
}
BENCHMARK(BM_RetainedUi100Widgets)->Unit(benchmark::kMicrosecond);

// The floor: the same 50 rectangles and labels straight into the draw list, positions known.
void BM_RawImGui100Widgets(benchmark::State& state) {
  UI::ensureImGuiContext();
  std::vector<std::string> labels;
  for (int i = 0; i < kButtons; i++) labels.push_back(std::to_string(10 * i + 5));
  for (auto _ : state) {
    beginFrame();
    ImDrawList& list = *ImGui::GetBackgroundDrawList();
    ImFont* font = UI::font();
    for (int i = 0; i < kButtons; i++) {
      // Ten columns; the steps are cell plus gap, 110 + 10 and 60 + 10. Button 23 is column 3, row
      // 2, so x = 380 and y = 160.
      const float x = 20 + static_cast<float>(i % 10) * 120, y = 20 + static_cast<float>(i / 10) * 70;
      // The panel's colour 0.2, 0.4, 0.8 times 255.
      list.AddRectFilled(ImVec2(x, y), ImVec2(x + 110, y + 60), IM_COL32(51, 102, 204, 255));
      const ImVec2 size = font->CalcTextSizeA(22, FLT_MAX, 0, labels[static_cast<size_t>(i)].c_str());
      list.AddText(font, 22, ImVec2(x + (110 - size.x) / 2, y + (60 - size.y) / 2), IM_COL32_WHITE, labels[static_cast<size_t>(i)].c_str());
    }
    benchmark::DoNotOptimize(list.VtxBuffer.Size);
    ImGui::EndFrame();
  }
  state.SetItemsProcessed(state.iterations() * 2 * kButtons);
}
BENCHMARK(BM_RawImGui100Widgets)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace bs

#include "platform/render/ui_frame.h"

#include <algorithm>
#include <filesystem>

#include <imgui.h>
#include <imgui_impl_opengl3.h>

#include "platform/core/engine.h"
#include "platform/core/log.h"

namespace bs::UiFrame {
namespace {

// The font atlas: built once from the font file and never changed, so every engine's context
// shares it (building it takes longer than the rest of a context).
struct Fonts {
  ImFontAtlas atlas;
  ImFont* font = nullptr;
};
Fonts& fonts() {
  static Fonts* f = [] {
    auto* built = new Fonts;  // never destroyed: contexts of engines alive at exit still point at it
    if (std::filesystem::exists(kFontFile)) built->font = built->atlas.AddFontFromFileTTF(kFontFile, kFontPixels);
    if (!built->font) {
      Log::warning(std::string("UI font ") + kFontFile + " is missing (install fonts-dejavu-core); using ImGui's own");
      built->font = built->atlas.AddFontDefault();
    }
    // Built now, so text can be measured before (or without) any GL texture.
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    built->atlas.GetTexDataAsRGBA32(&pixels, &w, &h);
    return built;
  }();
  return *f;
}

// What ImGui keeps between frames (hovered and active items, the last draw data) and whether its
// GL backend is up: the running engine's, so a reset or a new engine starts from a fresh context.
struct Context {
  ImGuiContext* context = nullptr;
  bool gl = false;
  bool ranThisFrame = false;
  Context() = default;
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;
  ~Context() {
    if (context) ImGui::DestroyContext(context);
  }
};
// The UI draws for the engine that runs now, from UI code that measures text anywhere.
Context& state() { return Engine::running().part<Context>(); }

// The UI pass is registered before main by the window glue and never changes.
std::function<void()>& pass() {
  static std::function<void()> p;
  return p;
}

}  // namespace

ImGuiContext* context() {
  Context& s = state();
  if (s.context) {
    // Engines take turns (a test's second engine): each frame and measure uses its own.
    if (ImGui::GetCurrentContext() != s.context) ImGui::SetCurrentContext(s.context);
    return s.context;
  }
  IMGUI_CHECKVERSION();
  s.context = ImGui::CreateContext(&fonts().atlas);
  ImGui::SetCurrentContext(s.context);  // a context made while another is current leaves that one current
  ImGuiIO& io = ImGui::GetIO();
  // Settings files and logs are the game's business, not ImGui's.
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  io.DisplaySize = ImVec2(1280, 720);
  return s.context;
}

ImFont* font() {
  context();
  return fonts().font;
}

void setPass(std::function<void()> uiPass) { pass() = std::move(uiPass); }

ImDrawData* run(float deltaSeconds, int screenWidth, int screenHeight) {
  context();
  Context& s = state();
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(float(std::max(1, screenWidth)), float(std::max(1, screenHeight)));
  // ImGui refuses a zero step; a paused game still has real frame time.
  io.DeltaTime = deltaSeconds > 0 ? deltaSeconds : 1.0f / 60.0f;
  if (s.gl) ImGui_ImplOpenGL3_NewFrame();
  ImGui::NewFrame();
  ImGui::PushFont(fonts().font);
  if (pass()) pass()();
  ImGui::PopFont();
  ImGui::Render();
  s.ranThisFrame = true;
  return ImGui::GetDrawData();
}

bool initGl() {
  context();
  Context& s = state();
  if (s.gl) return true;
  s.gl = ImGui_ImplOpenGL3_Init("#version 330 core");
  if (!s.gl) Log::warning("the UI cannot draw: ImGui's OpenGL3 backend did not start");
  return s.gl;
}

void releaseGl() {
  Context& s = state();
  if (!s.gl) return;
  context();
  ImGui_ImplOpenGL3_Shutdown();
  s.gl = false;
}

bool hasGl() { return state().gl; }

void draw() {
  Context& s = state();
  if (!s.gl || !s.ranThisFrame) return;
  if (ImDrawData* data = ImGui::GetDrawData(); data && data->Valid) ImGui_ImplOpenGL3_RenderDrawData(data);
}

}  // namespace bs::UiFrame

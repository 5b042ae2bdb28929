#include "platform/render/ui_frame.h"

#include <algorithm>
#include <filesystem>

#include <imgui.h>
#include <imgui_impl_opengl3.h>

#include "platform/core/log.h"

namespace bs::UiFrame {
namespace {

struct State {
  ImGuiContext* context = nullptr;
  ImFont* font = nullptr;
  std::function<void()> pass;
  bool gl = false;
  bool ranThisFrame = false;
};
State& state() {
  static State s;
  return s;
}

}  // namespace

ImGuiContext* context() {
  State& s = state();
  if (s.context) return s.context;
  IMGUI_CHECKVERSION();
  s.context = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  // Settings files and logs are the game's business, not ImGui's.
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  io.DisplaySize = ImVec2(1280, 720);
  if (std::filesystem::exists(kFontFile)) {
    s.font = io.Fonts->AddFontFromFileTTF(kFontFile, kFontPixels);
  }
  if (!s.font) {
    Log::warning(std::string("UI font ") + kFontFile + " is missing (install fonts-dejavu-core); using ImGui's own");
    s.font = io.Fonts->AddFontDefault();
  }
  // Built now, so text can be measured before (or without) any GL texture.
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  return s.context;
}

ImFont* font() {
  context();
  return state().font;
}

void setPass(std::function<void()> pass) { state().pass = std::move(pass); }

ImDrawData* run(float deltaSeconds, int screenWidth, int screenHeight) {
  context();
  State& s = state();
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(float(std::max(1, screenWidth)), float(std::max(1, screenHeight)));
  // ImGui refuses a zero step; a paused game still has real frame time.
  io.DeltaTime = deltaSeconds > 0 ? deltaSeconds : 1.0f / 60.0f;
  if (s.gl) ImGui_ImplOpenGL3_NewFrame();
  ImGui::NewFrame();
  ImGui::PushFont(s.font);
  if (s.pass) s.pass();
  ImGui::PopFont();
  ImGui::Render();
  s.ranThisFrame = true;
  return ImGui::GetDrawData();
}

bool initGl() {
  context();
  State& s = state();
  if (s.gl) return true;
  s.gl = ImGui_ImplOpenGL3_Init("#version 330 core");
  if (!s.gl) Log::warning("the UI cannot draw: ImGui's OpenGL3 backend did not start");
  return s.gl;
}

void releaseGl() {
  State& s = state();
  if (!s.gl) return;
  ImGui_ImplOpenGL3_Shutdown();
  s.gl = false;
}

bool hasGl() { return state().gl; }

void draw() {
  State& s = state();
  if (!s.gl || !s.ranThisFrame) return;
  if (ImDrawData* data = ImGui::GetDrawData(); data && data->Valid) ImGui_ImplOpenGL3_RenderDrawData(data);
}

}  // namespace bs::UiFrame

#pragma once
// The running engine's Dear ImGui context and the per-frame UI pass.
//
// The context exists with or without a window, so UI layout and text measuring behave the same
// headless. Each engine has its own, made on first use and destroyed with the engine or by its
// reset, so no hovered item or draw list of one run reaches the next. The font atlas (DejaVu Sans)
// is built once for the program and shared by every context: it never changes. Each frame, after the 3D frame, the
// render subsystem runs
//
//   ImGui::NewFrame();  the pass set with setPass();  ImGui::Render();
//
// and, only when a window with GL exists, draws ImGui::GetDrawData() over the finished frame with
// ImGui's OpenGL3 backend. The UI code builds its draw lists inside the pass (for instance on
// ImGui::GetForegroundDrawList()) and never calls NewFrame or Render itself.
#include <functional>

struct ImDrawData;
struct ImFont;
struct ImGuiContext;

namespace bs::UiFrame {

// The running engine's context, made current (created on its first call).
ImGuiContext* context();
// The UI font (DejaVu Sans at kFontPixels; ImGui's own font when the file is missing).
ImFont* font();
inline constexpr float kFontPixels = 24.0f;
inline constexpr const char* kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The UI pass, called once per frame between NewFrame and Render; empty clears it.
void setPass(std::function<void()> pass);

// Runs one UI frame at the screen size and returns its draw data (valid until the next run).
ImDrawData* run(float deltaSeconds, int screenWidth, int screenHeight);

// The window's GL side: set up and tear down ImGui's OpenGL3 backend with the context current,
// and draw the last run's draw data into the bound framebuffer.
bool initGl();
void releaseGl();
bool hasGl();
void draw();

}  // namespace bs::UiFrame

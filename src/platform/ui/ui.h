#pragma once
// The retained UI: layout of every screen canvas, its drawing into Dear ImGui draw lists, and the
// hook the window calls once a frame. Layout and hit-testing need no GL: headless runs lay out
// against the headless screen size.
//
// The render subsystem runs the frame's ImGui pass (platform/render/ui_frame.h) in the window and
// headless alike; the UI joins it as that pass (app/window_hooks.cpp):
//
//   ImGui::NewFrame();
//   UI::drawImGuiFrame();   // the whole UI into the background draw list, under ImGui windows
//   ImGui::Render();
#include <functional>

#include "platform/core/picture.h"
#include "platform/ui/button.h"
#include "platform/ui/dropdown.h"
#include "platform/ui/events.h"
#include "platform/ui/graphic.h"
#include "platform/ui/grid_layout_group.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"

struct ImDrawList;
struct ImFont;

namespace bs::UI {

// Lays out every screen canvas for the current screen size. The event system runs it at the
// input phase and drawing runs it again, so rectangles are at most a phase old.
void layout();
// A UI object's rectangle on the screen (pixels, bottom-left origin), computed now from its
// canvas down. False when the object is not under an active screen canvas.
bool screenRectOf(const Object& object, Rect& out);
// Pixels per canvas unit for the canvas the object is under (1 when none).
float canvasScaleOf(const Object& object);

// The UI font: DejaVu Sans in the program's ImGui font atlas.
ImFont* font();
// Makes the program's ImGui context and builds its font atlas on the CPU, when not done yet. No
// GL is involved; headless runs, tests and benchmarks use it.
void ensureImGuiContext();

// Draws every screen canvas, then an open drop-down list, into `list` (lays out first).
// `screenHeight` turns our y-up screen points into ImGui's y-down ones.
void draw(ImDrawList& list, float screenHeight);
// The window's hook between ImGui::NewFrame and ImGui::Render.
void drawImGuiFrame();

// How a picture becomes a texture for ImGui (the renderer uploads it). Unset, or when it answers
// null, sprites are drawn as plain rectangles of their colour.
using TextureResolver = std::function<void*(Picture& picture)>;
void setTextureResolver(TextureResolver resolver);

}  // namespace bs::UI

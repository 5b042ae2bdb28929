#pragma once
// Frames in a window: the program's window factory (registered with App::setWindowFactory at
// start-up) and the script's `screenshot` action.
//
// Without --headless, the program opens an SDL2 window with an OpenGL 3.3 core context at the
// screen size (1280x720 or --size), resizable, with vertical sync from the quality settings. Each
// frame pumps events (closing the window ends the run), measures real time, plays the game frames
// that real time owes (Engine::play; the render phase of the last draws the 3D frame and the UI),
// shows it and swaps. Where no window can be
// opened it says why, and the program runs headless.
//
// Screenshots (`--screenshot FILE`, `{"screenshot": "FILE"}`) are PNGs of the last finished frame,
// UI included. A headless run has no frame to write: the screenshot fails with an error line and
// the run exits with status 1.
#include <memory>
#include <string>

#include "platform/app/app.h"
#include "platform/core/engine.h"

namespace bs {

// Opens the window and its GL side; nothing (and the reason) when it cannot.
// It presents and reads back what `engine`'s render subsystem draws.
std::unique_ptr<FrameDriver> openWindowDriver(Engine& engine, const AppOptions& options, std::string* whyNot = nullptr);

}  // namespace bs

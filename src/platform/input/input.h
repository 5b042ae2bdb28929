#pragma once
// Pointer, buttons, keys, named axes and touches, as the game reads them during a frame.
//
// Everything that happens to the input (SDL events from the window, actions of the automation
// script) is queued and applied once a frame, at the engine's input phase, so "pressed this frame"
// and "released this frame" mean the same thing whatever fed them.
//
// Screen points are pixels with the origin at the bottom-left corner of the screen and y up, the
// same convention as camera screen points.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/math.h"

union SDL_Event;

namespace bs {

enum class TouchPhase { began, moved, stationary, ended, canceled };

struct Touch {
  int fingerId = 0;        // small ids, the lowest free one for each new finger
  Vec2 position{0};        // pixels, bottom-left origin
  Vec2 deltaPosition{0};   // moved since the previous frame
  TouchPhase phase = TouchPhase::began;
};

class Subsystem;

class Input {
 public:
  // The input phase of the loop: reads the frame's queued events.
  static std::unique_ptr<Subsystem> makeSubsystem();

  // --- reading (game code) ---
  static Vec2 mousePosition();
  // 0 primary (left), 1 secondary (right), 2 middle.
  static bool getMouseButton(int button);
  static bool getMouseButtonDown(int button);  // went down this frame
  static bool getMouseButtonUp(int button);    // went up this frame
  // Keys by name: a letter or digit ("w"), or a key name such as "Space", "Escape",
  // "Left Ctrl", "Up" (any case). An unknown name is never held.
  static bool getKey(std::string_view name);
  static bool getKeyDown(std::string_view name);
  static bool getKeyUp(std::string_view name);
  // "Mouse X" / "Mouse Y": pointer movement this frame, 0.1 per pixel (y up);
  // "Mouse ScrollWheel": 0.1 per wheel notch this frame, positive away from the player;
  // "Horizontal" / "Vertical": -1, 0 or 1 from a/d, w/s and the arrow keys. Unknown names give 0.
  static float getAxis(std::string_view name);
  static int touchCount();
  static Touch getTouch(int index);  // index < touchCount()
  // With touch emulation (--touch) the mouse acts as one finger and a Ctrl+drag as a two-finger
  // pinch around the point where the drag began.
  static bool touchEmulation();
  static void setTouchEmulation(bool on);

  // --- feeding (window and automation) ---
  static void handleSdlEvent(const SDL_Event& event);
  static void moveMouse(Vec2 screen);
  static void setMouseButton(int button, bool down);
  static void scroll(float notches);
  static void setKey(int keyCode, bool down);
  static void touchDown(int fingerId, Vec2 screen);
  static void touchMove(int fingerId, Vec2 screen);
  static void touchUp(int fingerId, Vec2 screen);

  // The key code of a key name (SDL key codes), -1 when there is no such key.
  static int keyCode(std::string_view name);

  // --- engine side ---
  // Applies what was queued since the last frame; the engine's input phase calls it.
  static void update();
  // Forgets every state and queued event (tests, program start).
  static void reset();
};

}  // namespace bs

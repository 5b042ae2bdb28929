#pragma once
// The automation script's input actions: click, screen, pointer, key and touch. They feed the
// same input queue as the window, so a scripted click goes through the event system like a
// player's.
//
//   {"click": "Canvas/Path/To/Button"}            pointer to the centre, down one frame, up the next
//   {"click": "Canvas/Quality", "option": 2}      opens a drop-down and picks its third option
//   {"screen": [x, y], "press": "down|up|click"}  pixels from the bottom-left; no press: just move
//   {"pointer": [x, y, z], "press": …}           a world point through the main camera
//   {"key": "Space", "press": "down|up|click"}    or {"key": "w", "seconds": S} to hold it
//   {"touch": "tap", "at": [x, y]}
//   {"touch": "drag", "from": [x, y], "to": [x, y], "seconds": S}
//   {"touch": "pinch", "center": [x, y], "from": D0, "to": D1, "seconds": S}   two fingers D apart
//   {"touch": "down|move|up", "finger": N, "at": [x, y]}
#include <functional>

#include "platform/core/math.h"

namespace bs {
class World;
}

namespace bs::UiScript {

// Where a world point shows on the screen (pixels, bottom-left origin); false when it cannot be
// shown (no main camera of `objects`, behind it). The renderer's camera sets it; unset, "pointer"
// fails.
using WorldToScreen = std::function<bool(World& objects, Vec3 world, Vec2& screen)>;
void setWorldToScreen(WorldToScreen convert);

}  // namespace bs::UiScript

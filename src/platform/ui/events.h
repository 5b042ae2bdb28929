#pragma once
// The event system: hit-tests the UI under each pointer, topmost first in draw order, and sends
// pointer events to the components that handle them.
//
// A component handles an event by also deriving from the handler interface (after Component):
//
//   class CamJoystick : public Component, public PointerDownHandler, public DragHandler { … };
//
// An event goes to the first object, from the one hit up through its parents, that has an
// enabled component of the interface, so a text inside a button passes the click to the button.
// A click is a press and a release over the same click handler; a drag starts once the pointer
// has moved kDragThreshold pixels while pressed, and a drag handled by another object than the
// click handler (a list dragged by a button inside it) cancels the click. Clicks come from the primary mouse button or, when the frame has touches, from each
// finger (and the mouse is then ignored).
#include <memory>
#include <vector>

#include "platform/core/object.h"

namespace bs {

class Graphic;
class Dropdown;

struct PointerEventData {
  int pointerId = -1;        // -1 the mouse, else the finger id
  Vec2 position{0};          // pixels, bottom-left origin
  Vec2 delta{0};             // moved since the previous frame
  Vec2 pressPosition{0};
  Ref<Object> hovered;       // the topmost raycast target under the pointer
  Ref<Object> pressTarget;   // the object whose handler took the press
  Ref<Object> clickTarget;   // the click handler's object found at the press
  Ref<Object> dragTarget;
  bool pressed = false;
  bool dragging = false;
  bool eligibleForClick = false;
};

class PointerDownHandler {
 public:
  virtual ~PointerDownHandler() = default;
  virtual void onPointerDown(PointerEventData& event) = 0;
};
class PointerUpHandler {
 public:
  virtual ~PointerUpHandler() = default;
  virtual void onPointerUp(PointerEventData& event) = 0;
};
class PointerClickHandler {
 public:
  virtual ~PointerClickHandler() = default;
  virtual void onPointerClick(PointerEventData& event) = 0;
};
class DragHandler {
 public:
  virtual ~DragHandler() = default;
  virtual void onBeginDrag(PointerEventData&) {}
  virtual void onDrag(PointerEventData& event) = 0;
  virtual void onEndDrag(PointerEventData&) {}
};
class PointerEnterHandler {
 public:
  virtual ~PointerEnterHandler() = default;
  virtual void onPointerEnter(PointerEventData& event) = 0;
  virtual void onPointerExit(PointerEventData& event) = 0;
};

class Subsystem;

class EventSystem {
 public:
  // The pointer events' place in the input phase of the loop.
  static std::unique_ptr<Subsystem> makeSubsystem();

  static constexpr float kDragThreshold = 10;  // pixels

  // Any raycast-target UI under the pointer (the mouse, or the first touch when there are
  // touches). An open drop-down list covers the whole screen.
  static bool isPointerOverUI();
  static bool isPointerOverUI(int pointerId);
  // Raycast-target graphics under a screen point, topmost first.
  static std::vector<Graphic*> raycastAll(Vec2 screen);
  // The topmost object under a screen point that handles clicks, null when none.
  static Object* clickTargetAt(Vec2 screen);

  // The last object that received a click, and the frame it came in (script checks).
  static Object* lastClicked();
  static int64_t lastClickFrame();
  // Its handle, which still compares after the click destroyed the object.
  static HandleId lastClickedId();
  // The object under the mouse pointer, as of this frame's processing.
  static Object* hoveredByMouse();
  // Whether `object` (or something inside it) is pressed by some pointer that is over it now.
  static bool isPressed(const Object& object);
  static bool isHovered(const Object& object);

  // The drop-down whose list is open, taking every pointer press until it closes.
  static void setOpenDropdown(Dropdown* dropdown);
  static Dropdown* openDropdown();

  // Runs this frame's pointer events (the engine's input phase, after Input).
  static void process();
  static void reset();
};

}  // namespace bs

#pragma once
// The layout pass: rectangles for every object under the screen canvases, in draw order, with
// each object's UI components sorted out once for the drawing that follows.
#include <cstdint>
#include <vector>

#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"

namespace bs {

class UiLayout {
 public:
  struct Node {
    Object* object;  // valid until the world changes: drawing uses the nodes right away
    Rect rect;       // pixels, bottom-left origin
    float scale;     // pixels per canvas unit
    uint32_t partsBegin, partsEnd;  // the object's UI components in parts(), in component order
  };
  struct Hit {
    Ref<Graphic> graphic;  // handles: hit tests may come after objects were destroyed
    Rect rect;
  };

  // Lays out every root canvas for the current screen size.
  static void run();
  static const std::vector<Node>& nodes();
  static const std::vector<UiComponent*>& parts();
  // Raycast-target graphics in draw order.
  static const std::vector<Hit>& hits();
  // One object's rectangle, computed from its canvas down.
  static bool rectOf(const Object& object, Rect& rect, float& scale);

 private:
  // `cell`: where the parent's grid puts the object; `fixed`: the canvas root's own rectangle.
  static void visit(Object& object, const Rect& parentUnits, const Rect* cell, const Rect* fixed, float scale);
  static Rect place(const Object& object, RectTransform* rt, const Rect& parentUnits, const Rect* cell);
};

}  // namespace bs

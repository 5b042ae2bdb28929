#pragma once
// The layout pass: rectangles for every object under the screen canvases, in draw order.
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
  };
  struct Hit {
    Ref<Graphic> graphic;  // handles: hit tests may come after objects were destroyed
    Rect rect;
  };

  // Lays out every root canvas for the current screen size.
  static void run();
  static const std::vector<Node>& nodes();
  // Raycast-target graphics in draw order.
  static const std::vector<Hit>& hits();
  // One object's rectangle, computed from its canvas down.
  static bool rectOf(const Object& object, Rect& rect, float& scale);

 private:
  static void visit(Object& object, const Rect& units, float scale);
  static Rect childRect(const Object& parent, const Rect& parentUnits, const Object& child, int activeIndex, int activeCount);
};

}  // namespace bs

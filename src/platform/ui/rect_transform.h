#pragma once
// Where a UI object sits on the screen. A RectTransform places its object's rectangle inside the
// parent's rectangle: the anchors pick a region of the parent (0..1 on each axis), the size delta
// is added to that region's size, and the anchored position moves the pivot away from the point
// the anchors give it. All lengths are canvas units; the canvas scales them to pixels.
//
// A UI object without a RectTransform fills its parent's rectangle.
#include "platform/core/picture.h"
#include "platform/core/reflection.h"
#include "platform/ui/ui_component.h"

namespace bs {

class RectTransform : public UiComponent {
 public:
  RectTransform() : UiComponent(Kind::rectTransform) {}
  Vec2 anchorMin{0.5f, 0.5f};
  Vec2 anchorMax{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 anchoredPosition{0, 0};
  Vec2 sizeDelta{100, 100};

  // The rectangle in the object's own space, relative to its pivot (canvas units), as of the last
  // layout.
  Rect rect() const { return localRect_; }
  // The rectangle on the screen (pixels, bottom-left origin), as of the last layout.
  Rect screenRect() const { return screenRect_; }

  // The rectangle this transform gives inside a parent rectangle (both in canvas units).
  Rect placeIn(const Rect& parent) const;
  // A screen point in the space of `rect()` (relative to the pivot, canvas units). False when the
  // object is not under a screen canvas.
  bool screenPointToLocalPoint(Vec2 screen, Vec2& local) const;

  static void reflect(TypeBuilder<RectTransform>& t);

 private:
  friend class UiLayout;
  Rect localRect_;
  Rect screenRect_;
  float scale_ = 1;  // pixels per canvas unit at the last layout
};

enum class CanvasScaleMode { constantPixelSize, scaleWithScreenSize };
enum class CanvasRenderMode { screenSpaceOverlay, worldSpace };

// The root of a screen UI. With scaleWithScreenSize the canvas is laid out at the reference
// resolution's scale: the factor blends (in log space) between width ratio and height ratio by
// matchWidthOrHeight, 0 matching width and 1 matching height.
class Canvas : public UiComponent {
 public:
  Canvas() : UiComponent(Kind::canvas) {}
  CanvasRenderMode renderMode = CanvasRenderMode::screenSpaceOverlay;
  CanvasScaleMode scaleMode = CanvasScaleMode::scaleWithScreenSize;
  Vec2 referenceResolution{800, 600};
  float matchWidthOrHeight = 0;  // 0..1
  float constantScale = 1;       // with constantPixelSize
  int sortingOrder = 0;          // higher draws later (on top)

  // Pixels per canvas unit for a screen of this size.
  float scaleFactorFor(Vec2 screen) const;
  float scaleFactor() const;

  void onEnable() override;
  void onDisable() override;

  // Every enabled screen canvas that is not inside another canvas, in draw order (sorting order,
  // then creation order).
  static std::vector<Canvas*> rootCanvases();

  static void reflect(TypeBuilder<Canvas>& t);
};

}  // namespace bs

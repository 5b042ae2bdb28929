#pragma once
// What UI objects draw: the Graphic base (colour, raycast target) and the image, written
// "Image" in content (UiImage in C++, where Image is the renderer's pixel buffer).
#include "platform/core/picture.h"
#include "platform/core/reflection.h"
#include "platform/ui/ui_component.h"

namespace bs {

class Graphic : public UiComponent {
 public:
  Color color{1, 1, 1, 1};
  // Takes part in hit-testing: pointer events and the pointer-over-UI test see it.
  bool raycastTarget = true;

  // The rectangle drawn (pixels, bottom-left origin), as of the last layout.
  Rect screenRect() const { return screenRect_; }

  static void reflect(TypeBuilder<Graphic>& t);

 protected:
  explicit Graphic(Kind kind) : UiComponent(kind) {}

 private:
  friend class UiLayout;
  Rect screenRect_;
};

enum class ImageType { simple, filled };
enum class FillMethod { horizontal, vertical, radial360 };

class UiImage : public Graphic {
 public:
  UiImage() : Graphic(Kind::image) {}
  Sprite sprite;  // no picture: a plain rectangle of the colour
  ImageType type = ImageType::simple;  // "imageType" in content ("type" names the component there)
  FillMethod fillMethod = FillMethod::horizontal;
  // Where the fill starts: horizontal 0 left, 1 right; vertical 0 bottom, 1 top; radial 0 bottom,
  // 1 right, 2 top, 3 left.
  int fillOrigin = 0;
  float fillAmount = 1;  // 0..1, with type filled
  bool fillClockwise = true;
  bool preserveAspect = false;

  // The shown part of the rectangle with type filled: for horizontal and vertical fills a smaller
  // rectangle; a radial fill is a fan (see ui/draw.cpp).
  Rect filledRect(const Rect& full) const;

  static void reflect(TypeBuilder<UiImage>& t);
};

// Effects drawn under the Text or image on the same object: a shadow is one copy moved by the
// distance, an outline four copies moved to the corners (±x, ±y).
class Shadow : public UiComponent {
 public:
  Shadow() : UiComponent(Kind::shadow) {}
  Color effectColor{0, 0, 0, 0.5f};
  Vec2 effectDistance{1, -1};  // canvas units, y up
  bool useGraphicAlpha = true;

  static void reflect(TypeBuilder<Shadow>& t);

 protected:
  explicit Shadow(Kind kind) : UiComponent(kind) {}
};

class Outline : public Shadow {
 public:
  Outline() : Shadow(Kind::outline) {}
  static void reflect(TypeBuilder<Outline>& t);
};

// The game's screens, camera and placement code name the UI image "Image" (the render picture is
// "Bitmap"); both names are the one class.
using Image = UiImage;

}  // namespace bs

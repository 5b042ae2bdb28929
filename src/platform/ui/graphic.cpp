/*
 * Publishes the fields of the drawable UI components and their effects to the reflection system,
 * and works out which part of an image's rectangle a horizontal or vertical fill leaves showing.
 */
#include "platform/ui/graphic.h"

#include <algorithm>

namespace bs {

namespace {
const bool imageEnums = registerEnum<ImageType>({"simple", "filled"}) &&
                        registerEnum<FillMethod>({"horizontal", "vertical", "radial360"});
}

void Graphic::reflect(TypeBuilder<Graphic>& t) {
  t.field("color", &Graphic::color).field("raycastTarget", &Graphic::raycastTarget);
}
BS_REFLECT(Graphic);

// The clamped fillAmount sets the size, and origin 1 then shifts the rectangle so that it stays
// against the far edge. With x 10, width 200, fillAmount 0.25 and origin 1, the width becomes 50
// and x becomes 160. A radial fill matches neither branch and returns the full rectangle, as does
// an image whose type is not filled.
Rect UiImage::filledRect(const Rect& full) const {
  if (type != ImageType::filled) return full;
  const float t = std::clamp(fillAmount, 0.0f, 1.0f);
  Rect r = full;
  if (fillMethod == FillMethod::horizontal) {
    r.width = full.width * t;
    if (fillOrigin == 1) r.x = full.x + full.width - r.width;
  } else if (fillMethod == FillMethod::vertical) {
    r.height = full.height * t;
    if (fillOrigin == 1) r.y = full.y + full.height - r.height;
  }
  return r;
}

void UiImage::reflect(TypeBuilder<UiImage>& t) {
  t.base<Graphic>()
      .field("sprite", &UiImage::sprite)
      .field("imageType", &UiImage::type)
      .field("fillMethod", &UiImage::fillMethod)
      .field("fillOrigin", &UiImage::fillOrigin)
      .field("fillAmount", &UiImage::fillAmount)
      .field("fillClockwise", &UiImage::fillClockwise)
      .field("preserveAspect", &UiImage::preserveAspect);
}
// Content names it "Image"; in C++ the name belongs to the renderer's pixel buffer.
[[maybe_unused]] static const bool reflectedUiImage = detail::registerType<UiImage>("Image");

void Shadow::reflect(TypeBuilder<Shadow>& t) {
  t.field("effectColor", &Shadow::effectColor)
      .field("effectDistance", &Shadow::effectDistance)
      .field("useGraphicAlpha", &Shadow::useGraphicAlpha);
}
BS_REFLECT(Shadow);

void Outline::reflect(TypeBuilder<Outline>& t) { t.base<Shadow>(); }
BS_REFLECT(Outline);

}  // namespace bs

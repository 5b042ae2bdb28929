/*
 * Turns anchors, pivot and size delta into rectangles, and works out how many pixels a canvas unit
 * covers. Enabled canvases sit in a list held by the engine: onEnable() inserts a canvas by object
 * serial, onDisable() takes it out, and rootCanvases() filters that list and sorts it for drawing.
 * Screen points are mapped back into a rectangle's own units from the rectangle and scale of the
 * last layout.
 */
#include "platform/ui/rect_transform.h"

#include <algorithm>
#include <cmath>

#include "platform/core/application.h"
#include "platform/core/engine.h"

namespace bs {

// With the default fields in an 800 by 600 parent at the origin, both anchors give (400, 300), the
// size is 100 by 100 and the corner comes out at (350, 250).
Rect RectTransform::placeIn(const Rect& parent) const {
  const Vec2 origin(parent.x, parent.y);
  const Vec2 size(parent.width, parent.height);
  const Vec2 lo = origin + size * anchorMin;
  const Vec2 hi = origin + size * anchorMax;
  const Vec2 mySize = (hi - lo) + sizeDelta;
  const Vec2 pivotPoint = lo + (hi - lo) * pivot + anchoredPosition;
  const Vec2 corner = pivotPoint - mySize * pivot;
  return Rect{corner.x, corner.y, mySize.x, mySize.y};
}

bool RectTransform::screenPointToLocalPoint(Vec2 screen, Vec2& local) const {
  // Leaves `local` untouched on failure, and keeps the division below away from zero.
  if (scale_ <= 0) return false;
  const Vec2 pivotPoint = Vec2(screenRect_.x, screenRect_.y) + Vec2(screenRect_.width, screenRect_.height) * pivot;
  local = (screen - pivotPoint) / scale_;
  return true;
}

void RectTransform::reflect(TypeBuilder<RectTransform>& t) {
  t.field("anchorMin", &RectTransform::anchorMin)
      .field("anchorMax", &RectTransform::anchorMax)
      .field("pivot", &RectTransform::pivot)
      .field("anchoredPosition", &RectTransform::anchoredPosition)
      .field("sizeDelta", &RectTransform::sizeDelta);
}
BS_REFLECT(RectTransform);

namespace {
// Enabled canvases in creation order; rootCanvases() filters and sorts.
struct EnabledCanvases {
  std::vector<Ref<Canvas>> list;
};
std::vector<Ref<Canvas>>& enabledCanvases(Engine& engine) { return engine.part<EnabledCanvases>().list; }
const bool canvasEnums = registerEnum<CanvasScaleMode>({"constantPixelSize", "scaleWithScreenSize"}) &&
                         registerEnum<CanvasRenderMode>({"screenSpaceOverlay", "worldSpace"});
}  // namespace

float Canvas::scaleFactorFor(Vec2 screen) const {
  if (scaleMode == CanvasScaleMode::constantPixelSize) return constantScale > 0 ? constantScale : 1.0f;
  // A zero or negative size would give the logarithms below no finite value.
  if (referenceResolution.x <= 0 || referenceResolution.y <= 0 || screen.x <= 0 || screen.y <= 0) return 1;
  // Blending the logarithms keeps the factor fair when the aspect differs from the reference:
  // at match 0.5 a screen twice as wide and half as tall keeps scale 1.
  const float t = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
  // Example: 1600x600 against 800x600 gives logarithms 1 and 0, so the factor is 2 at match 0,
  // about 1.41 at 0.5 and 1 at match 1.
  const float logWidth = std::log2(screen.x / referenceResolution.x);
  const float logHeight = std::log2(screen.y / referenceResolution.y);
  return std::exp2(logWidth + (logHeight - logWidth) * t);
}

float Canvas::scaleFactor() const {
  return scaleFactorFor(Vec2(static_cast<float>(Application::screenWidth()), static_cast<float>(Application::screenHeight())));
}

void Canvas::onEnable() {
  auto& list = enabledCanvases(engine());
  // Dead references go first, because the search below dereferences each one left.
  std::erase_if(list, [](const Ref<Canvas>& c) { return !c; });
  const uint64_t serial = object().serial();
  // Inserting before the first higher serial keeps creation order even when an older canvas is
  // enabled again.
  auto at = std::find_if(list.begin(), list.end(), [serial](const Ref<Canvas>& c) { return c->object().serial() > serial; });
  list.insert(at, Ref<Canvas>(this));
}

void Canvas::onDisable() {
  std::erase_if(enabledCanvases(engine()), [this](const Ref<Canvas>& c) { return !c || c.get() == this; });
}

std::vector<Canvas*> Canvas::rootCanvases() {
  std::vector<Canvas*> out;
  // A static call of UI layout and drawing, which hold no engine: the running one's canvases.
  for (const Ref<Canvas>& ref : enabledCanvases(Engine::running())) {
    Canvas* c = ref.get();
    if (!c || !c->isActiveAndEnabled() || c->renderMode != CanvasRenderMode::screenSpaceOverlay) continue;
    bool nested = false;
    for (Transform* p = c->transform().parent(); p && !nested; p = p->parent()) {
      // Only an active, enabled outer canvas nests this one; the outer one's render mode does not
      // matter.
      if (Canvas* outer = p->object().getComponent<Canvas>()) nested = outer->isActiveAndEnabled();
    }
    if (!nested) out.push_back(c);
  }
  // Stability keeps creation order among canvases with equal sortingOrder.
  std::stable_sort(out.begin(), out.end(), [](Canvas* a, Canvas* b) { return a->sortingOrder < b->sortingOrder; });
  return out;
}

void Canvas::reflect(TypeBuilder<Canvas>& t) {
  t.field("renderMode", &Canvas::renderMode)
      .field("scaleMode", &Canvas::scaleMode)
      .field("referenceResolution", &Canvas::referenceResolution)
      .field("matchWidthOrHeight", &Canvas::matchWidthOrHeight)
      .field("constantScale", &Canvas::constantScale)
      .field("sortingOrder", &Canvas::sortingOrder);
}
BS_REFLECT(Canvas);

}  // namespace bs

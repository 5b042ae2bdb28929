#include "platform/ui/detail/layout.h"

#include "platform/core/application.h"
#include "platform/ui/grid_layout_group.h"

namespace bs {

namespace {
std::vector<UiLayout::Node> nodeList;
std::vector<UiLayout::Hit> hitList;

Rect toPixels(const Rect& units, float scale) { return Rect{units.x * scale, units.y * scale, units.width * scale, units.height * scale}; }

Vec2 screenSize() { return Vec2(static_cast<float>(Application::screenWidth()), static_cast<float>(Application::screenHeight())); }

// The object's own scale resizes its rectangle around the pivot (squish animations).
Rect applyLocalScale(const Object& object, Rect r) {
  const Vec3 s = object.transform().localScale();
  if (s.x == 1 && s.y == 1) return r;
  const RectTransform* rt = object.getComponent<RectTransform>();
  const Vec2 pivot = rt ? rt->pivot : Vec2(0.5f);
  const Vec2 pivotPoint = Vec2(r.x, r.y) + Vec2(r.width, r.height) * pivot;
  const Vec2 size = Vec2(r.width * s.x, r.height * s.y);
  const Vec2 corner = pivotPoint - size * pivot;
  return Rect{corner.x, corner.y, size.x, size.y};
}

bool isActiveChild(const Object& o) { return o.activeSelf(); }
}  // namespace

const std::vector<UiLayout::Node>& UiLayout::nodes() { return nodeList; }
const std::vector<UiLayout::Hit>& UiLayout::hits() { return hitList; }

Rect UiLayout::childRect(const Object& parent, const Rect& parentUnits, const Object& child, int activeIndex, int activeCount) {
  RectTransform* rt = child.getComponent<RectTransform>();
  const GridLayoutGroup* grid = parent.getComponent<GridLayoutGroup>();
  Rect r;
  if (grid && grid->isActiveAndEnabled() && activeIndex >= 0) {
    r = grid->cells(parentUnits, activeCount)[static_cast<size_t>(activeIndex)];
    if (rt) {
      // Keep the child's own fields in step with where the grid put it.
      rt->anchorMin = rt->anchorMax = Vec2(0, 1);
      rt->sizeDelta = Vec2(r.width, r.height);
      const Vec2 topLeft(parentUnits.x, parentUnits.y + parentUnits.height);
      rt->anchoredPosition = Vec2(r.x, r.y) + Vec2(r.width, r.height) * rt->pivot - topLeft;
    }
  } else {
    r = rt ? rt->placeIn(parentUnits) : parentUnits;
  }
  return applyLocalScale(child, r);
}

void UiLayout::visit(Object& object, const Rect& units, float scale) {
  const Rect pixels = toPixels(units, scale);
  nodeList.push_back(Node{&object, pixels, scale});
  if (RectTransform* rt = object.getComponent<RectTransform>()) {
    rt->screenRect_ = pixels;
    const Vec2 size(units.width, units.height);
    rt->localRect_ = Rect{-size.x * rt->pivot.x, -size.y * rt->pivot.y, size.x, size.y};
    rt->scale_ = scale;
  }
  for (auto& c : object.components()) {
    if (auto* g = dynamic_cast<Graphic*>(c.get())) {
      g->screenRect_ = pixels;
      if (g->raycastTarget && g->isActiveAndEnabled()) hitList.push_back(Hit{Ref<Graphic>(g), pixels});
    }
  }
  const Transform& t = object.transform();
  const GridLayoutGroup* grid = object.getComponent<GridLayoutGroup>();
  const bool gridded = grid && grid->isActiveAndEnabled();
  int activeCount = 0;
  if (gridded) {
    for (int i = 0; i < t.childCount(); i++) activeCount += isActiveChild(t.child(i).object()) ? 1 : 0;
  }
  int activeIndex = 0;
  for (int i = 0; i < t.childCount(); i++) {
    Object& child = t.child(i).object();
    if (!isActiveChild(child)) continue;
    visit(child, childRect(object, units, child, gridded ? activeIndex : -1, activeCount), scale);
    activeIndex++;
  }
}

void UiLayout::run() {
  nodeList.clear();
  hitList.clear();
  const Vec2 screen = screenSize();
  for (Canvas* canvas : Canvas::rootCanvases()) {
    const float scale = canvas->scaleFactorFor(screen);
    visit(canvas->object(), Rect{0, 0, screen.x / scale, screen.y / scale}, scale);
  }
}

bool UiLayout::rectOf(const Object& object, Rect& rect, float& scale) {
  // The chain from the root canvas down to the object.
  std::vector<const Object*> chain;
  const Canvas* canvas = nullptr;
  for (const Object* o = &object; o; o = o->transform().parent() ? &o->transform().parent()->object() : nullptr) {
    if (!o->activeInHierarchy()) return false;
    chain.push_back(o);
    if (const Canvas* c = o->getComponent<Canvas>(); c && c->isActiveAndEnabled()) canvas = c;
  }
  if (!canvas || canvas->renderMode != CanvasRenderMode::screenSpaceOverlay) return false;
  while (chain.back() != &canvas->object()) chain.pop_back();
  const Vec2 screen = screenSize();
  scale = canvas->scaleFactorFor(screen);
  Rect units{0, 0, screen.x / scale, screen.y / scale};
  for (size_t i = chain.size() - 1; i > 0; i--) {
    const Object& parent = *chain[i];
    const Object& child = *chain[i - 1];
    int activeIndex = -1, activeCount = 0;
    if (const GridLayoutGroup* grid = parent.getComponent<GridLayoutGroup>(); grid && grid->isActiveAndEnabled()) {
      const Transform& pt = parent.transform();
      for (int k = 0; k < pt.childCount(); k++) {
        const Object& sibling = pt.child(k).object();
        if (!isActiveChild(sibling)) continue;
        if (&sibling == &child) activeIndex = activeCount;
        activeCount++;
      }
    }
    units = childRect(parent, units, child, activeIndex, activeCount);
  }
  rect = toPixels(units, scale);
  return true;
}

}  // namespace bs

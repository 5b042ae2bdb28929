/*
 * Turns the object tree under each root canvas into flat lists of nodes, components and hit
 * rectangles, which other code reads through the accessors. A run clears the lists and rebuilds
 * them depth first, handing each object's placed rectangle down as the area for its children.
 * Positions are worked out in canvas units and multiplied by the canvas scale only when stored as
 * pixels. A separate query computes one object's rectangle from the current tree without using the
 * lists, sharing the same placement and grid helpers.
 */
#include "platform/ui/detail/layout.h"

#include "platform/core/application.h"
#include "platform/ui/grid_layout_group.h"

namespace bs {

namespace {
std::vector<UiLayout::Node> nodeList;
std::vector<UiComponent*> partList;
std::vector<UiLayout::Hit> hitList;

Rect toPixels(const Rect& units, float scale) { return Rect{units.x * scale, units.y * scale, units.width * scale, units.height * scale}; }

Vec2 screenSize() { return Vec2(static_cast<float>(Application::screenWidth()), static_cast<float>(Application::screenHeight())); }

bool isActiveChild(const Object& o) { return o.activeSelf(); }

// The cells of a grid for its active children, or none without an enabled grid.
std::vector<Rect> gridCells(const Object& object, const GridLayoutGroup* grid, const Rect& units) {
  // With no cells, the callers place the children by their own RectTransforms.
  if (!grid || !grid->isActiveAndEnabled()) return {};
  const Transform& t = object.transform();
  int active = 0;
  // The count must use the same test as the loops that hand out the cells, or their index would
  // run past the end.
  for (int i = 0; i < t.childCount(); i++) active += isActiveChild(t.child(i).object()) ? 1 : 0;
  return grid->cells(units, active);
}
}  // namespace

const std::vector<UiLayout::Node>& UiLayout::nodes() { return nodeList; }
const std::vector<UiComponent*>& UiLayout::parts() { return partList; }
const std::vector<UiLayout::Hit>& UiLayout::hits() { return hitList; }

Rect UiLayout::place(const Object& object, RectTransform* rt, const Rect& parentUnits, const Rect* cell) {
  Rect r;
  if (cell) {
    r = *cell;
    if (rt) {
      // Keep the child's own fields in step with where the grid put it.
      rt->anchorMin = rt->anchorMax = Vec2(0, 1);
      rt->sizeDelta = Vec2(r.width, r.height);
      const Vec2 topLeft(parentUnits.x, parentUnits.y + parentUnits.height);
      // With both anchors at the parent's top left, the position is the pivot's offset from that
      // corner. In a 300 by 200 parent at the origin, a 100 by 100 cell at (0, 100) with a centred
      // pivot gets (50, -50).
      rt->anchoredPosition = Vec2(r.x, r.y) + Vec2(r.width, r.height) * rt->pivot - topLeft;
    }
  } else {
    r = rt ? rt->placeIn(parentUnits) : parentUnits;
  }
  // The object's own scale resizes its rectangle around the pivot (squish animations).
  const Vec3 s = object.transform().localScale();
  if (s.x == 1 && s.y == 1) return r;
  const Vec2 pivot = rt ? rt->pivot : Vec2(0.5f);
  // The pivot point stays put while the size changes: a width of 100 at x 0, pivot 0.5 and scale
  // 0.5 becomes a width of 50 at x 25.
  const Vec2 pivotPoint = Vec2(r.x, r.y) + Vec2(r.width, r.height) * pivot;
  const Vec2 size = Vec2(r.width * s.x, r.height * s.y);
  const Vec2 corner = pivotPoint - size * pivot;
  return Rect{corner.x, corner.y, size.x, size.y};
}

void UiLayout::visit(Object& object, const Rect& parentUnits, const Rect* cell, const Rect* fixed, float scale) {
  RectTransform* rt = nullptr;
  GridLayoutGroup* grid = nullptr;
  // This object's components are all added before any child is visited, so they form one unbroken
  // range from begin up to, but not including, end.
  const uint32_t begin = static_cast<uint32_t>(partList.size());
  for (auto& c : object.components()) {
    auto* part = dynamic_cast<UiComponent*>(c.get());
    if (!part) continue;
    partList.push_back(part);
    if (part->uiKind() == UiComponent::Kind::rectTransform && !rt) rt = static_cast<RectTransform*>(part);
    if (part->uiKind() == UiComponent::Kind::grid && !grid) grid = static_cast<GridLayoutGroup*>(part);
  }
  const uint32_t end = static_cast<uint32_t>(partList.size());
  // A fixed rectangle, used for the root canvas, bypasses place, so the object's own RectTransform
  // and scale don't affect it.
  const Rect units = fixed ? *fixed : place(object, rt, parentUnits, cell);
  const Rect pixels = toPixels(units, scale);
  nodeList.push_back(Node{&object, pixels, scale, begin, end});
  if (rt) {
    rt->screenRect_ = pixels;
    // Relative to the pivot and in canvas units: 200 by 100 with a centred pivot starts at (-100,
    // -50).
    rt->localRect_ = Rect{-units.width * rt->pivot.x, -units.height * rt->pivot.y, units.width, units.height};
    rt->scale_ = scale;
  }
  for (uint32_t i = begin; i < end; i++) {
    if (!partList[i]->isGraphic()) continue;
    auto* g = static_cast<Graphic*>(partList[i]);
    g->screenRect_ = pixels;
    // Added before the children are visited, so a child's hit comes after its parent's; a search
    // from the back of the list finds the child first.
    if (g->raycastTarget && g->isActiveAndEnabled()) hitList.push_back(Hit{Ref<Graphic>(g), pixels});
  }
  const std::vector<Rect> cells = gridCells(object, grid, units);
  const Transform& t = object.transform();
  size_t activeIndex = 0;
  for (int i = 0; i < t.childCount(); i++) {
    Object& child = t.child(i).object();
    if (!isActiveChild(child)) continue;
    // Inactive children are skipped without advancing activeIndex, so they use up no cell.
    visit(child, units, cells.empty() ? nullptr : &cells[activeIndex], nullptr, scale);
    activeIndex++;
  }
}

void UiLayout::run() {
  nodeList.clear();
  partList.clear();
  hitList.clear();
  const Vec2 screen = screenSize();
  for (Canvas* canvas : Canvas::rootCanvases()) {
    const float scale = canvas->scaleFactorFor(screen);
    // Dividing by the scale gives the screen in canvas units: 1920 pixels at scale 2 are 960
    // units.
    const Rect whole{0, 0, screen.x / scale, screen.y / scale};
    visit(canvas->object(), whole, nullptr, &whole, scale);
  }
}

// Returns false, leaving rect and scale unwritten, when the object or an ancestor is inactive or
// the canvas found is not a screen-space overlay. Placing a grid's child also rewrites its
// RectTransform fields, so the call can change objects on the way.
bool UiLayout::rectOf(const Object& object, Rect& rect, float& scale) {
  // The chain from the root canvas down to the object.
  std::vector<const Object*> chain;
  const Canvas* canvas = nullptr;
  for (const Object* o = &object; o; o = o->transform().parent() ? &o->transform().parent()->object() : nullptr) {
    if (!o->activeInHierarchy()) return false;
    chain.push_back(o);
    // Each enabled canvas met on the way up replaces the one before, which leaves the outermost.
    if (const Canvas* c = o->getComponent<Canvas>(); c && c->isActiveAndEnabled()) canvas = c;
  }
  if (!canvas || canvas->renderMode != CanvasRenderMode::screenSpaceOverlay) return false;
  while (chain.back() != &canvas->object()) chain.pop_back();
  const Vec2 screen = screenSize();
  scale = canvas->scaleFactorFor(screen);
  Rect units{0, 0, screen.x / scale, screen.y / scale};
  // The chain runs from the object at index 0 to the canvas at the back, so this walks downwards.
  // For the canvas itself the loop does not run and the result is the whole screen.
  for (size_t i = chain.size() - 1; i > 0; i--) {
    const Object& parent = *chain[i];
    const Object& child = *chain[i - 1];
    const std::vector<Rect> cells = gridCells(parent, parent.getComponent<GridLayoutGroup>(), units);
    const Rect* cell = nullptr;
    if (!cells.empty()) {
      const Transform& pt = parent.transform();
      size_t index = 0;
      for (int k = 0; k < pt.childCount(); k++) {
        const Object& sibling = pt.child(k).object();
        if (!isActiveChild(sibling)) continue;
        if (&sibling == &child) cell = &cells[index];
        index++;
      }
    }
    units = place(child, child.getComponent<RectTransform>(), units, cell);
  }
  rect = toPixels(units, scale);
  return true;
}

}  // namespace bs

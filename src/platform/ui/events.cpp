#include "platform/ui/events.h"

#include <map>

#include "platform/core/engine.h"
#include "platform/core/time.h"
#include "platform/input/input.h"
#include "platform/ui/detail/layout.h"
#include "platform/ui/dropdown.h"
#include "platform/ui/graphic.h"

namespace bs {

namespace {

struct State {
  PointerEventData mouse;
  bool mouseSeen = false;
  std::map<int, PointerEventData> fingers;
  HandleId lastClicked;
  int64_t lastClickFrame = -1;
  Ref<Component> openDropdown;
  // A press that the open list took: the release picks an option or closes the list.
  std::map<int, bool> listPresses;
};

// The event system's queries (clickTargetAt, lastClickedId) are static calls from UI code and
// scripts that hold no engine: they answer for the running one.
State& state() { return Engine::running().part<State>(); }

Object* parentOf(Object* o) {
  Transform* p = o->transform().parent();
  return p ? &p->object() : nullptr;
}

// The handler of kind H on this object itself.
template <class H>
H* handlerOn(Object* o) {
  if (!o) return nullptr;
  for (auto& c : o->components()) {
    if (!c->isActiveAndEnabled()) continue;
    if (auto* h = dynamic_cast<H*>(c.get())) return h;
  }
  return nullptr;
}

// The first object from `o` up through its parents with a handler of kind H.
template <class H>
Object* handlerObject(Object* o) {
  for (; o; o = parentOf(o)) {
    if (handlerOn<H>(o)) return o;
  }
  return nullptr;
}

Object* topmostAt(Vec2 p) {
  const auto& hits = UiLayout::hits();
  for (auto it = hits.rbegin(); it != hits.rend(); ++it) {
    Graphic* g = it->graphic.get();
    if (g && g->isActiveAndEnabled() && g->raycastTarget && it->rect.contains(p)) return &g->object();
  }
  return nullptr;
}

bool inside(const Object* o, const Object* ancestor) {
  for (; o; o = o->transform().parent() ? &o->transform().parent()->object() : nullptr) {
    if (o == ancestor) return true;
  }
  return false;
}

void hover(PointerEventData& p, Object* now) {
  Object* before = p.hovered.get();
  if (before == now) return;
  if (auto* h = handlerOn<PointerEnterHandler>(handlerObject<PointerEnterHandler>(before))) h->onPointerExit(p);
  p.hovered = now;
  if (auto* h = handlerOn<PointerEnterHandler>(handlerObject<PointerEnterHandler>(now))) h->onPointerEnter(p);
}

// A pointer while a drop-down list is open: the list takes presses; a release over the row it
// was pressed on picks that row, and any release closes the list.
bool processOpenList(PointerEventData& p, bool down, bool up) {
  State& s = state();
  auto* dropdown = dynamic_cast<Dropdown*>(s.openDropdown.get());
  if (!dropdown || !dropdown->isActiveAndEnabled()) {
    s.openDropdown.reset();
    return false;
  }
  if (down) {
    s.listPresses[p.pointerId] = true;
    p.pressPosition = p.position;
  }
  if (up && s.listPresses[p.pointerId]) {
    s.listPresses.erase(p.pointerId);
    const int row = dropdown->itemAt(p.position);
    const bool sameRow = row >= 0 && row == dropdown->itemAt(p.pressPosition);
    dropdown->hide();
    if (sameRow) dropdown->setValue(row);
  }
  return true;
}

void processPointer(PointerEventData& p, Vec2 position, bool down, bool up) {
  State& s = state();
  p.delta = position - p.position;
  p.position = position;
  Object* hit = topmostAt(position);
  hover(p, hit);

  if (s.openDropdown && !p.pressed) {
    if (processOpenList(p, down, up)) return;
  }

  if (down) {
    p.pressed = true;
    p.dragging = false;
    p.eligibleForClick = true;
    p.pressPosition = position;
    p.delta = Vec2(0);
    Object* downObject = handlerObject<PointerDownHandler>(hit);
    Object* clickObject = handlerObject<PointerClickHandler>(hit);
    p.clickTarget = clickObject;
    p.pressTarget = downObject ? downObject : clickObject;
    p.dragTarget = handlerObject<DragHandler>(hit);
    if (auto* h = handlerOn<PointerDownHandler>(downObject)) h->onPointerDown(p);
  }

  if (p.pressed && !up) {
    Object* dragObject = p.dragTarget.get();
    if (dragObject && !p.dragging && glm::length(position - p.pressPosition) >= EventSystem::kDragThreshold) {
      p.dragging = true;
      if (auto* h = handlerOn<DragHandler>(dragObject)) h->onBeginDrag(p);
      // A drag that another object handles takes the pointer from the press target, and a drag
      // of something around a button (a scrolled list) is no click on it.
      if (p.pressTarget.get() != dragObject) {
        if (auto* h = handlerOn<PointerUpHandler>(p.pressTarget.get())) h->onPointerUp(p);
        p.pressTarget.reset();
      }
      if (p.clickTarget.get() != dragObject) p.eligibleForClick = false;
    }
    if (p.dragging && p.delta != Vec2(0)) {
      if (auto* h = handlerOn<DragHandler>(dragObject)) h->onDrag(p);
    }
  }

  if (up && p.pressed) {
    if (p.dragging && p.delta != Vec2(0)) {
      if (auto* h = handlerOn<DragHandler>(p.dragTarget.get())) h->onDrag(p);
    }
    if (auto* h = handlerOn<PointerUpHandler>(p.pressTarget.get())) h->onPointerUp(p);
    Object* clickObject = handlerObject<PointerClickHandler>(hit);
    if (p.eligibleForClick && clickObject && clickObject == p.clickTarget.get()) {
      s.lastClicked = clickObject->handleId();
      s.lastClickFrame = Time::frameCount();
      if (auto* h = handlerOn<PointerClickHandler>(clickObject)) h->onPointerClick(p);
    }
    if (p.dragging) {
      if (auto* h = handlerOn<DragHandler>(p.dragTarget.get())) h->onEndDrag(p);
    }
    p.pressed = false;
    p.dragging = false;
    p.eligibleForClick = false;
    p.pressTarget.reset();
    p.clickTarget.reset();
    p.dragTarget.reset();
  }
}

class EventSubsystem : public Subsystem {
 public:
  // Right after Input in the input phase, so handlers run before the frame's updates.
  int order() const override { return SubsystemOrder::uiEvents; }
  void input() override { EventSystem::process(); }
  // The pointers and presses belong to the old scene's objects; the record of the last click
  // stays, so a click whose button loads another scene at once still counts as arrived.
  void onSceneUnloading() override {
    const State kept = state();
    EventSystem::reset();
    state().lastClicked = kept.lastClicked;
    state().lastClickFrame = kept.lastClickFrame;
  }
};

}  // namespace

std::unique_ptr<Subsystem> EventSystem::makeSubsystem() { return std::make_unique<EventSubsystem>(); }

std::vector<Graphic*> EventSystem::raycastAll(Vec2 screen) {
  std::vector<Graphic*> out;
  const auto& hits = UiLayout::hits();
  for (auto it = hits.rbegin(); it != hits.rend(); ++it) {
    Graphic* g = it->graphic.get();
    if (g && g->isActiveAndEnabled() && g->raycastTarget && it->rect.contains(screen)) out.push_back(g);
  }
  return out;
}

Object* EventSystem::clickTargetAt(Vec2 screen) { return handlerObject<PointerClickHandler>(topmostAt(screen)); }

bool EventSystem::isPointerOverUI() {
  if (Input::touchCount() > 0) return isPointerOverUI(Input::getTouch(0).fingerId);
  return isPointerOverUI(-1);
}

bool EventSystem::isPointerOverUI(int pointerId) {
  if (openDropdown()) return true;
  Vec2 p = Input::mousePosition();
  if (pointerId >= 0) {
    bool found = false;
    for (int i = 0; i < Input::touchCount(); i++) {
      if (Input::getTouch(i).fingerId == pointerId) {
        p = Input::getTouch(i).position;
        found = true;
      }
    }
    if (!found) return false;
  }
  return topmostAt(p) != nullptr;
}

Object* EventSystem::lastClicked() { return static_cast<Object*>(detail::resolveHandle(state().lastClicked)); }
int64_t EventSystem::lastClickFrame() { return state().lastClickFrame; }
HandleId EventSystem::lastClickedId() { return state().lastClicked; }

Object* EventSystem::hoveredByMouse() { return state().mouse.hovered.get(); }

bool EventSystem::isPressed(const Object& object) {
  auto pressing = [&](const PointerEventData& p) {
    return p.pressed && (p.pressTarget.get() == &object || p.clickTarget.get() == &object) && inside(p.hovered.get(), &object);
  };
  const State& s = state();
  if (pressing(s.mouse)) return true;
  for (auto& [_, p] : s.fingers) {
    if (pressing(p)) return true;
  }
  return false;
}

bool EventSystem::isHovered(const Object& object) { return inside(state().mouse.hovered.get(), &object); }

void EventSystem::setOpenDropdown(Dropdown* dropdown) {
  state().openDropdown = dropdown ? Ref<Component>(static_cast<Component*>(dropdown)) : Ref<Component>();
  state().listPresses.clear();
}

Dropdown* EventSystem::openDropdown() { return dynamic_cast<Dropdown*>(state().openDropdown.get()); }

void EventSystem::process() {
  State& s = state();
  UiLayout::run();
  if (Input::touchCount() > 0) {
    // Fingers, each its own pointer; the mouse waits until they have all lifted.
    for (int i = 0; i < Input::touchCount(); i++) {
      const Touch t = Input::getTouch(i);
      PointerEventData& p = s.fingers[t.fingerId];
      if (t.phase == TouchPhase::began) {
        p.pointerId = t.fingerId;
        p.position = t.position;
      }
      const bool ended = t.phase == TouchPhase::ended || t.phase == TouchPhase::canceled;
      processPointer(p, t.position, t.phase == TouchPhase::began, ended);
      if (ended) s.fingers.erase(t.fingerId);
    }
    return;
  }
  s.fingers.clear();
  if (!s.mouseSeen) {
    s.mouse.position = Input::mousePosition();
    s.mouseSeen = true;
  }
  processPointer(s.mouse, Input::mousePosition(), Input::getMouseButtonDown(0), Input::getMouseButtonUp(0));
}

void EventSystem::reset() { state() = State{}; }

}  // namespace bs

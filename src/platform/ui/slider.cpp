/*
 * Keeps a number in a range and shows it by moving anchors. A press or drag becomes a fraction of
 * the track's length, then a value, and ends in set(), which stores it, refreshes the visuals and
 * notifies listeners. Code that sets the value passes through set() too, so the fill, the handle
 * and a health bar follow from one place.
 */
#include "platform/ui/slider.h"

#include <algorithm>
#include <cmath>

#include "platform/render/health_bar.h"

namespace bs {

namespace {
const bool directions = registerEnum<SliderDirection>({"leftToRight", "rightToLeft", "bottomToTop", "topToBottom"});
}

void Slider::set(float v, bool notify) {
  // The bounds may be written in reverse, and std::clamp needs the lower one first.
  const float lo = std::min(minValue, maxValue);
  const float hi = std::max(minValue, maxValue);
  float next = std::clamp(v, lo, hi);
  if (wholeNumbers) next = std::round(next);
  // An unchanged value still refreshes the visuals, since the range or direction may have changed,
  // but runs no event.
  if (next == value_) {
    updateVisuals();
    return;
  }
  value_ = next;
  // Storing and drawing come before the event, so a listener already sees the new value.
  updateVisuals();
  if (notify) onValueChanged.invoke(world(), value_);
}

void Slider::setValue(float v) { set(v, true); }
void Slider::setValueWithoutNotify(float v) { set(v, false); }

float Slider::normalizedValue() const {
  // An empty range would divide by zero below.
  if (maxValue == minValue) return 0;
  return std::clamp((value_ - minValue) / (maxValue - minValue), 0.0f, 1.0f);
}

void Slider::setNormalizedValue(float t) { setValue(minValue + (maxValue - minValue) * std::clamp(t, 0.0f, 1.0f)); }

// Content writes value_ directly, so it is brought into range here, without an event.
void Slider::awake() { set(value_, false); }

void Slider::updateVisuals() {
  const float t = normalizedValue();
  // A unit's health slider is drawn in the world by the renderer's bar on the same object.
  if (HealthBar* bar = getComponent<HealthBar>()) bar->setValue(t);
  const bool horizontal = direction == SliderDirection::leftToRight || direction == SliderDirection::rightToLeft;
  const bool reversed = direction == SliderDirection::rightToLeft || direction == SliderDirection::topToBottom;
  const int axis = horizontal ? 0 : 1;
  // The fill grows from the starting edge: at t = 0.25 it spans 0 to 0.25 along the axis, or 0.75
  // to 1 when reversed.
  if (RectTransform* fill = fillRect.get()) {
    Vec2 lo(0), hi(1);
    if (reversed) {
      lo[axis] = 1 - t;
    } else {
      hi[axis] = t;
    }
    fill->anchorMin = lo;
    fill->anchorMax = hi;
  }
  if (RectTransform* handle = handleRect.get()) {
    Vec2 lo(0), hi(1);
    // Equal anchors pin the handle to one point of the axis; on the other axis it stretches
    // across.
    lo[axis] = hi[axis] = reversed ? 1 - t : t;
    handle->anchorMin = lo;
    handle->anchorMax = hi;
  }
}

void Slider::setFromPointer(Vec2 screen) {
  Rect area;
  RectTransform* own = getComponent<RectTransform>();
  // The fill itself shrinks with the value, so its parent serves as the track.
  Transform* fillParent = fillRect ? fillRect->transform().parent() : nullptr;
  RectTransform* track = fillParent ? fillParent->object().getComponent<RectTransform>() : nullptr;
  if (track) {
    area = track->screenRect();
  } else if (own) {
    area = own->screenRect();
  } else if (Graphic* g = getComponent<Graphic>()) {
    area = g->screenRect();
  } else {
    return;
  }
  const bool horizontal = direction == SliderDirection::leftToRight || direction == SliderDirection::rightToLeft;
  const bool reversed = direction == SliderDirection::rightToLeft || direction == SliderDirection::topToBottom;
  const float length = horizontal ? area.width : area.height;
  if (length <= 0) return;
  float t = horizontal ? (screen.x - area.x) / length : (screen.y - area.y) / length;
  // Example: a track from x = 100 with width 200, pressed at 150, gives 0.25, or 0.75 reversed.
  // Presses past either end are clamped by setNormalizedValue().
  if (reversed) t = 1 - t;
  setNormalizedValue(t);
}

void Slider::onPointerDown(PointerEventData& event) {
  if (isInteractable()) setFromPointer(event.position);
}

void Slider::onDrag(PointerEventData& event) {
  if (isInteractable()) setFromPointer(event.position);
}

void Slider::reflect(TypeBuilder<Slider>& t) {
  t.base<Selectable>()
      .field("minValue", &Slider::minValue)
      .field("maxValue", &Slider::maxValue)
      .field("wholeNumbers", &Slider::wholeNumbers)
      .field("value", &Slider::value_)
      .field("direction", &Slider::direction)
      .field("fillRect", &Slider::fillRect)
      .field("handleRect", &Slider::handleRect)
      .field("onValueChanged", &Slider::onValueChanged)
      .operation("setValue", &Slider::setValue);
}
BS_REFLECT(Slider);

}  // namespace bs

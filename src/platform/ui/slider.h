#pragma once
// A value between a minimum and a maximum, set by pressing or dragging along the slider's
// rectangle (or along the fill rectangle's parent, when there is one). The fill rectangle's
// anchors and the handle's anchors follow the value, and so does a HealthBar (the renderer's
// world-space bar) on the same object: a unit's health slider is shown by it.
#include "platform/ui/button.h"
#include "platform/ui/rect_transform.h"

namespace bs {

enum class SliderDirection { leftToRight, rightToLeft, bottomToTop, topToBottom };

class Slider : public Selectable, public PointerDownHandler, public DragHandler {
 public:
  float minValue = 0;
  float maxValue = 1;
  bool wholeNumbers = false;
  SliderDirection direction = SliderDirection::leftToRight;
  Ref<RectTransform> fillRect;
  Ref<RectTransform> handleRect;
  UiEvent<float> onValueChanged;

  float value() const { return value_; }
  // Clamps to [min, max] (rounding with wholeNumbers) and runs onValueChanged when it changed.
  void setValue(float v);
  void setValueWithoutNotify(float v);
  // 0 at the minimum, 1 at the maximum.
  float normalizedValue() const;
  void setNormalizedValue(float t);

  void awake() override;
  void onPointerDown(PointerEventData& event) override;
  void onDrag(PointerEventData& event) override;

  static void reflect(TypeBuilder<Slider>& t);

 private:
  void set(float v, bool notify);
  void updateVisuals();
  void setFromPointer(Vec2 screen);
  float value_ = 0;  // content writes it as "value"; awake clamps it to the range
};

}  // namespace bs

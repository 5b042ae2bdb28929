/*
 * Turns the component's state into at most one bar request per submit and registers its fields and
 * setValue for reflection.
 */
#include "platform/render/health_bar.h"

#include <algorithm>

#include "platform/render/renderer.h"

namespace bs {

void HealthBar::setValue(float v) { value = std::clamp(v, 0.0f, 1.0f); }

void HealthBar::submit(Renderer& renderer) {
  // Clamped again because `value` is public and reflected, so it can be written without setValue;
  // 1.5 counts as full here and for hideWhenFull.
  const float fill = std::clamp(value, 0.0f, 1.0f);
  if (hideWhenFull && fill >= 1.0f) return;
  HealthBarDraw bar;
  bar.position = transform().position() + offset;
  bar.fill = fill;
  bar.size = size;
  bar.fillColor = fillColor;
  bar.backColor = backColor;
  renderer.submitHealthBar(bar);
}

void HealthBar::reflect(TypeBuilder<HealthBar>& t) {
  t.field("value", &HealthBar::value)
      .field("offset", &HealthBar::offset)
      .field("size", &HealthBar::size)
      .field("fillColor", &HealthBar::fillColor)
      .field("backColor", &HealthBar::backColor)
      .field("hideWhenFull", &HealthBar::hideWhenFull)
      .operation("setValue", &HealthBar::setValue);
}
BS_REFLECT(HealthBar);

}  // namespace bs

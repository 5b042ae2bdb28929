/*
 * Gives clickable controls their tint and their click action, and registers their fields for
 * reflection. A Selectable derives its colour afresh from its own state and the EventSystem on
 * each call, so no tint is stored. A Button sends pointer clicks and the reflected press operation
 * through the same interactable check before onClick runs.
 */
#include "platform/ui/button.h"

#include "platform/ui/events.h"

namespace bs {

namespace {
const bool transitions = registerEnum<SelectableTransition>({"none", "colorTint"});

Color scaled(Color c, float k) { return Color{c.r * k, c.g * k, c.b * k, c.a * k}; }
}  // namespace

void ColorBlock::reflect(TypeBuilder<ColorBlock>& t) {
  t.field("normalColor", &ColorBlock::normalColor)
      .field("highlightedColor", &ColorBlock::highlightedColor)
      .field("pressedColor", &ColorBlock::pressedColor)
      .field("disabledColor", &ColorBlock::disabledColor)
      .field("colorMultiplier", &ColorBlock::colorMultiplier);
}
BS_REFLECT(ColorBlock);

Graphic* Selectable::target() const {
  if (targetGraphic) return targetGraphic.get();
  return getComponent<Graphic>();
}

// The first matching state wins: disabled, then pressed, then highlighted, then normal. With
// transition none the tint is plain white, which leaves the graphic's colour unchanged.
Color Selectable::currentTint() const {
  if (transition == SelectableTransition::none) return Color{1, 1, 1, 1};
  Color c = colors.normalColor;
  if (!isInteractable()) {
    c = colors.disabledColor;
  } else if (EventSystem::isPressed(object())) {
    c = colors.pressedColor;
  } else if (EventSystem::isHovered(object())) {
    c = colors.highlightedColor;
  }
  // The multiplier scales alpha too: pressed 0.78 with multiplier 1.25 gives 0.975.
  return scaled(c, colors.colorMultiplier);
}

void Selectable::reflect(TypeBuilder<Selectable>& t) {
  t.field("interactable", &Selectable::interactable)
      .field("transition", &Selectable::transition)
      .field("colors", &Selectable::colors)
      .field("targetGraphic", &Selectable::targetGraphic);
}
BS_REFLECT(Selectable);

void Button::press() {
  if (isInteractable()) onClick.invoke(world());
}

void Button::onPointerClick(PointerEventData&) { press(); }

void Button::reflect(TypeBuilder<Button>& t) {
  t.base<Selectable>().field("onClick", &Button::onClick).operation("press", &Button::press);
}
BS_REFLECT(Button);

}  // namespace bs

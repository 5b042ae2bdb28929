#pragma once
// Controls that react to the pointer. A Selectable tints its target graphic by state (normal,
// highlighted under the mouse, pressed, disabled); a Button also runs its click event.
#include "platform/ui/events.h"
#include "platform/ui/graphic.h"
#include "platform/ui/ui_call.h"

namespace bs {

struct ColorBlock {
  Color normalColor{1, 1, 1, 1};
  Color highlightedColor{0.96f, 0.96f, 0.96f, 1};
  Color pressedColor{0.78f, 0.78f, 0.78f, 1};
  Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
  float colorMultiplier = 1;

  static void reflect(TypeBuilder<ColorBlock>& t);
};

enum class SelectableTransition { none, colorTint };

class Selectable : public UiComponent {
 public:
  bool interactable = true;
  SelectableTransition transition = SelectableTransition::colorTint;
  ColorBlock colors;
  // The graphic the tint applies to; unset, the first Graphic on the same object.
  Ref<Graphic> targetGraphic;

  Graphic* target() const;
  // The tint multiplied into the target graphic's colour when it is drawn.
  Color currentTint() const;
  // Takes clicks and drags: interactable, enabled and active.
  bool isInteractable() const { return interactable && isActiveAndEnabled(); }

  static void reflect(TypeBuilder<Selectable>& t);

 protected:
  Selectable() : UiComponent(Kind::selectable) {}
};

class Button : public Selectable, public PointerClickHandler {
 public:
  UiEvent<> onClick;

  // What a click does: runs onClick when the button is interactable.
  void press();
  void onPointerClick(PointerEventData& event) override;

  static void reflect(TypeBuilder<Button>& t);
};

}  // namespace bs

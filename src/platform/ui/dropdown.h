#pragma once
// A choice among text options. A click opens the list under the control (above it when the
// screen has no room below); a click on an option picks it and closes the list, a click anywhere
// else just closes it. The open list is drawn over every canvas and takes every press.
#include <string>
#include <vector>

#include "platform/ui/button.h"
#include "platform/ui/text.h"

namespace bs {

class Dropdown : public Selectable, public PointerClickHandler {
 public:
  std::vector<std::string> options;
  Ref<Text> captionText;  // shows the chosen option
  UiEvent<int> onValueChanged;
  // The open list's look, canvas units.
  float itemHeight = 30;
  int itemFontSize = 20;
  Color listColor{0.15f, 0.15f, 0.18f, 0.95f};
  Color itemTextColor{1, 1, 1, 1};
  Color highlightColor{0.3f, 0.45f, 0.75f, 1};

  int value() const { return value_; }
  // Clamps to the options and runs onValueChanged when it changed.
  void setValue(int v);
  void setValueWithoutNotify(int v);
  void addOptions(const std::vector<std::string>& more);
  void clearOptions();
  // Shows the chosen option's text in the caption.
  void refreshShownValue();

  bool isExpanded() const;
  void show();
  void hide();
  // The open list and its rows on the screen (pixels, bottom-left origin).
  Rect listRect() const;
  Rect itemRect(int index) const;
  // The row under a screen point, -1 when none.
  int itemAt(Vec2 screen) const;

  void start() override;
  void onDisable() override;
  void onPointerClick(PointerEventData& event) override;

  static void reflect(TypeBuilder<Dropdown>& t);

 private:
  void set(int v, bool notify);
  int value_ = 0;
};

}  // namespace bs

/*
 * Keeps a chosen option index, its caption and a pop-up list in step. Value changes go through
 * set(), which clamps, updates the caption and then notifies. The EventSystem holds the one open
 * dropdown, so expansion is not stored here. The list's geometry is recomputed from the current
 * layout on each call, and drawing and hit tests share it.
 */
#include "platform/ui/dropdown.h"

#include <algorithm>

#include "platform/core/application.h"
#include "platform/ui/ui.h"

namespace bs {

void Dropdown::set(int v, bool notify) {
  // With three options, 7 becomes 2 and -1 becomes 0; an empty list gives 0.
  const int next = options.empty() ? 0 : std::clamp(v, 0, static_cast<int>(options.size()) - 1);
  const bool changed = next != value_;
  value_ = next;
  refreshShownValue();
  // Runs last, so listeners already see the new value and caption. Choosing the current value
  // again does not notify.
  if (changed && notify) onValueChanged.invoke(world(), value_);
}

void Dropdown::setValue(int v) { set(v, true); }
void Dropdown::setValueWithoutNotify(int v) { set(v, false); }

void Dropdown::addOptions(const std::vector<std::string>& more) {
  options.insert(options.end(), more.begin(), more.end());
  refreshShownValue();
}

void Dropdown::clearOptions() {
  options.clear();
  // Reset directly, so onValueChanged does not run even if the index changes.
  value_ = 0;
  refreshShownValue();
}

void Dropdown::refreshShownValue() {
  if (Text* caption = captionText.get()) {
    // The range check matters because `options` can be empty or changed directly; the caption is
    // then blank.
    caption->text = value_ >= 0 && value_ < static_cast<int>(options.size()) ? options[static_cast<size_t>(value_)] : std::string();
  }
}

bool Dropdown::isExpanded() const { return EventSystem::openDropdown() == this; }

void Dropdown::show() {
  if (!isInteractable() || options.empty()) return;
  EventSystem::setOpenDropdown(this);
}

void Dropdown::hide() {
  // The check keeps this dropdown from closing a list that belongs to another one.
  if (isExpanded()) EventSystem::setOpenDropdown(nullptr);
}

Rect Dropdown::listRect() const {
  Rect own;
  if (!UI::screenRectOf(object(), own)) return Rect{};
  const float row = itemHeight * UI::canvasScaleOf(object());
  const float height = row * static_cast<float>(options.size());
  // Below the control, or above it when the screen ends first.
  if (own.y - height < 0 && own.y + own.height + height <= static_cast<float>(Application::screenHeight())) {
    // With the control at y 30, 20 high, and a list of 90, below would reach -60, so the list
    // starts at 50. If neither side has room, it goes below.
    return Rect{own.x, own.y + own.height, own.width, height};
  }
  return Rect{own.x, own.y - height, own.width, height};
}

Rect Dropdown::itemRect(int index) const {
  const Rect list = listRect();
  const float row = options.empty() ? 0 : list.height / static_cast<float>(options.size());
  // Rows count from the top while y points up: in a list at y 50, 90 high with three options, row
  // 0 starts at 110.
  return Rect{list.x, list.y + list.height - row * static_cast<float>(index + 1), list.width, row};
}

int Dropdown::itemAt(Vec2 screen) const {
  for (int i = 0; i < static_cast<int>(options.size()); i++) {
    if (itemRect(i).contains(screen)) return i;
  }
  return -1;
}

// Reflection writes value_ directly, so an out-of-range index is clamped and the caption filled
// here, without notifying.
void Dropdown::start() { set(value_, false); }

// Otherwise the EventSystem would keep pointing at a disabled control's list.
void Dropdown::onDisable() { hide(); }

void Dropdown::onPointerClick(PointerEventData&) {
  if (isExpanded()) {
    hide();
  } else {
    show();
  }
}

void Dropdown::reflect(TypeBuilder<Dropdown>& t) {
  t.base<Selectable>()
      .field("options", &Dropdown::options)
      .field("value", &Dropdown::value_)
      .field("captionText", &Dropdown::captionText)
      .field("onValueChanged", &Dropdown::onValueChanged)
      .field("itemHeight", &Dropdown::itemHeight)
      .field("itemFontSize", &Dropdown::itemFontSize)
      .field("listColor", &Dropdown::listColor)
      .field("itemTextColor", &Dropdown::itemTextColor)
      .field("highlightColor", &Dropdown::highlightColor)
      .operation("setValue", &Dropdown::setValue)
      .operation("show", &Dropdown::show)
      .operation("hide", &Dropdown::hide);
}
BS_REFLECT(Dropdown);

}  // namespace bs

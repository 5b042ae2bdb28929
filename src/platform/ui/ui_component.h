#pragma once
// The common base of the UI's own components. Each says what it is once, at construction, so
// that the layout and drawing passes sort an object's components with one cast each instead of
// one per question (casts across the hierarchy dominated the UI pass before).
#include <cstdint>

#include "platform/core/object.h"

namespace bs {

class UiComponent : public Component {
 public:
  enum class Kind : uint8_t { rectTransform, canvas, image, text, selectable, shadow, outline, grid };
  Kind uiKind() const { return kind_; }
  bool isGraphic() const { return kind_ == Kind::image || kind_ == Kind::text; }
  bool isEffect() const { return kind_ == Kind::shadow || kind_ == Kind::outline; }

 protected:
  explicit UiComponent(Kind kind) : kind_(kind) {}

 private:
  Kind kind_;
};

}  // namespace bs

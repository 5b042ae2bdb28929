#pragma once
// Pictures (PNG files under content/) and sprites cut from them by a pixel rectangle.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/math.h"
#include "platform/core/resources.h"

namespace bs {

class Picture : public Resource {
 public:
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;  // width * height * 4 bytes, top row first
  // Set by the renderer once uploaded; 0 headless.
  uint32_t textureId = 0;
};

template <class T>
class TypeBuilder;

struct Rect {
  float x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
  bool contains(Vec2 p) const { return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height; }
  static void reflect(TypeBuilder<Rect>& t);
};

struct Sprite {
  std::shared_ptr<Picture> picture;
  Rect rect;                // pixels of the picture, origin at its bottom-left
  Vec2 pivot{0.5f, 0.5f};  // in the rectangle, 0..1

  explicit operator bool() const { return picture != nullptr; }
  bool operator==(const Sprite&) const = default;
  static void reflect(TypeBuilder<Sprite>& t);
};

}  // namespace bs

/*
 * Stores, converts and shrinks 8-bit RGBA pictures and exchanges them with files through stb.
 * Pixels are packed row by row without padding, so channel c of (x, y) is at (y * width + x) * 4 +
 * c; pixel access, flipping, halving and the PNG writer all depend on this layout.
 */
#include "platform/render/image.h"

#include <algorithm>
#include <cmath>

// The one place the PNG writer is compiled (the reader is compiled in core/picture.cpp).
#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#include <stb_image.h>
#include <stb_image_write.h>
#pragma GCC diagnostic pop

namespace bs {
namespace {
// Clamping first keeps 1.7 at 255 instead of wrapping; 0.5 gives 127.5 and rounds to 128.
uint8_t toByte(float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }
}  // namespace

Bitmap::Bitmap(int w, int h, Color fill) : width(w), height(h), rgba(size_t(w) * size_t(h) * 4) {
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) setPixel(x, y, fill);
}

// The caller must keep x and y inside the picture; there is no bounds check.
Color Bitmap::pixel(int x, int y) const {
  const uint8_t* p = &rgba[(size_t(y) * width + x) * 4];
  return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

void Bitmap::setPixel(int x, int y, Color c) {
  uint8_t* p = &rgba[(size_t(y) * width + x) * 4];
  p[0] = toByte(c.r);
  p[1] = toByte(c.g);
  p[2] = toByte(c.b);
  p[3] = toByte(c.a);
}

void Bitmap::flipVertically() {
  const size_t row = size_t(width) * 4;
  // An odd height leaves the middle row alone: with 5 rows, 0 swaps with 4 and 1 with 3.
  for (int y = 0; y < height / 2; ++y)
    std::swap_ranges(rgba.begin() + y * row, rgba.begin() + (y + 1) * row,
                     rgba.begin() + (height - 1 - y) * row);
}

Bitmap Bitmap::downsampled(int levels) const {
  Bitmap img = *this;
  // Each side stops at 1 by itself: 5x3 becomes 2x1, then 1x1, and further levels do nothing.
  for (int l = 0; l < levels && (img.width > 1 || img.height > 1); ++l) {
    Bitmap half;
    half.width = std::max(1, img.width / 2);
    half.height = std::max(1, img.height / 2);
    half.rgba.resize(size_t(half.width) * half.height * 4);
    for (int y = 0; y < half.height; ++y)
      for (int x = 0; x < half.width; ++x)
        for (int c = 0; c < 4; ++c) {
          int sum = 0, n = 0;
          for (int dy = 0; dy < 2; ++dy)
            for (int dx = 0; dx < 2; ++dx) {
              // The clamp matters once a side is 1: the second sample would fall outside, so the
              // edge pixel counts twice.
              const int sx = std::min(img.width - 1, x * 2 + dx), sy = std::min(img.height - 1, y * 2 + dy);
              sum += img.rgba[(size_t(sy) * img.width + sx) * 4 + c];
              ++n;
            }
          half.rgba[(size_t(y) * half.width + x) * 4 + c] = static_cast<uint8_t>(sum / n);
        }
    img = std::move(half);
  }
  return img;
}

std::optional<Bitmap> readImage(const std::string& path) {
  int w = 0, h = 0, channels = 0;
  // The final 4 makes stb deliver four channels whatever the file holds, which the copy's size
  // below relies on.
  stbi_uc* data = stbi_load(path.c_str(), &w, &h, &channels, 4);
  if (!data) return std::nullopt;
  Bitmap img;
  img.width = w;
  img.height = h;
  img.rgba.assign(data, data + size_t(w) * h * 4);
  stbi_image_free(data);
  return img;
}

bool writePng(const std::string& path, const Bitmap& image) {
  if (image.empty()) return false;
  return stbi_write_png(path.c_str(), image.width, image.height, 4, image.rgba.data(), image.width * 4) != 0;
}

}  // namespace bs

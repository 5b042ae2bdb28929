#pragma once
// Pictures in memory: 8-bit RGBA, top row first (the order PNG files and screen shots use). Not
// "Image": that is the UI graphic, and a second bs::Image would share its constructor and
// destructor symbols.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/math.h"

namespace bs {

struct Bitmap {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;  // width * height * 4 bytes

  Bitmap() = default;
  Bitmap(int w, int h, Color fill = {0, 0, 0, 1});

  bool empty() const { return width <= 0 || height <= 0; }
  // Pixel at column x, row y counted from the top; components in [0, 1].
  Color pixel(int x, int y) const;
  void setPixel(int x, int y, Color c);
  // Flips rows in place (GL reads the bottom row first).
  void flipVertically();
  // A copy halved `levels` times (box filter), never below 1x1.
  Bitmap downsampled(int levels) const;
};

// Reads a PNG (or any format stb_image knows) as RGBA; nothing when the file is missing or bad.
std::optional<Bitmap> readImage(const std::string& path);
bool writePng(const std::string& path, const Bitmap& image);

}  // namespace bs

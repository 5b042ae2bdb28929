/*
 * Paints small pictures pixel by pixel and hands them out by name. The grass and dirt pictures
 * share one painter, which mixes three colours using layered Perlin noise at several scales.
 * Nothing is cached, so each call paints its picture again.
 */
#include "platform/render/builtin_textures.h"

#include <algorithm>
#include <cmath>

#define STB_PERLIN_IMPLEMENTATION
#include <stb_perlin.h>

namespace bs {
namespace {

// Fractal noise that tiles across a `size` texture; `period` cells per side (a power of two).
float tilingNoise(int x, int y, int size, int period, int octaves) {
  float sum = 0, amp = 0.5f, norm = 0;
  for (int o = 0; o < octaves; ++o) {
    // Each octave doubles the cells and passes the same count as the wrap, so opposite edges meet
    // without a seam. stb_perlin wraps only at powers of two.
    const int p = period << o;
    sum += amp * stb_perlin_noise3(float(x) * p / size, float(y) * p / size, 0.5f, p, p, 0);
    norm += amp;
    amp *= 0.5f;
  }
  return sum / norm;  // about -1..1
}

Bitmap ground(Color base, Color dark, Color dry, int size) {
  Bitmap img(size, size);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const float broad = tilingNoise(x, y, size, 4, 3) * 0.5f + 0.5f;
      const float fine = tilingNoise(x, y, size, 32, 2) * 0.5f + 0.5f;
      // Noise up to 0.1 leaves no dry patch, and from 0.5 the patch is full: (0.5 - 0.1) * 2.5 =
      // 1.
      const float patch = std::clamp((tilingNoise(x, y, size, 2, 2) - 0.1f) * 2.5f, 0.0f, 1.0f);
      Color c;
      const float t = std::clamp(broad * 0.7f + fine * 0.5f - 0.2f, 0.0f, 1.0f);
      c.r = dark.r + (base.r - dark.r) * t;
      c.g = dark.g + (base.g - dark.g) * t;
      c.b = dark.b + (base.b - dark.b) * t;
      c.r += (dry.r - c.r) * patch * 0.6f;
      c.g += (dry.g - c.g) * patch * 0.6f;
      c.b += (dry.b - c.b) * patch * 0.6f;
      c.a = 1;
      img.setPixel(x, y, c);
    }
  return img;
}

}  // namespace

std::optional<Bitmap> builtinTexture(const std::string& name) {
  if (name == "Builtin/White") return Bitmap(1, 1, {1, 1, 1, 1});
  if (name == "Builtin/SoftDot") {
    const int size = 64;
    Bitmap img(size, size);
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        // Sampling at pixel centres keeps the dot symmetric: columns 0 and 63 give -0.984 and
        // 0.984.
        const float dx = (x + 0.5f) / size * 2 - 1, dy = (y + 0.5f) / size * 2 - 1;
        const float r = std::sqrt(dx * dx + dy * dy);
        const float a = std::clamp(1 - r, 0.0f, 1.0f);
        // The smoothstep flattens the fade at centre and rim; corners, where r exceeds 1, stay
        // fully transparent.
        img.setPixel(x, y, {1, 1, 1, a * a * (3 - 2 * a)});
      }
    return img;
  }
  if (name == "Builtin/Grass")
    return ground({0.42f, 0.62f, 0.26f, 1}, {0.24f, 0.42f, 0.16f, 1}, {0.58f, 0.56f, 0.32f, 1}, 256);
  if (name == "Builtin/Dirt")
    return ground({0.55f, 0.45f, 0.32f, 1}, {0.38f, 0.30f, 0.22f, 1}, {0.62f, 0.56f, 0.44f, 1}, 256);
  return std::nullopt;
}

}  // namespace bs

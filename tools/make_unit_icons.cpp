// Draws the roster pictures of the unit kinds (content/Units/Icons/*.png): a coloured badge with
// a simple silhouette of the kind's weapon, 116 × 116 like every roster sprite, in the red side's
// colours; the same pictures for the blue side (content/Units/Icons/Blue/*.png), whose tunics are
// the blue templates' shirt colour and whose frame is blue, for the sandbox's blue cells; and the three lock
// badges of the roster buttons and unlock prompts (content/Battle/Icons/*.png): a padlock, a video
// and a diamond, on transparent ground.
// Usage: make_unit_icons [CONTENT_DIR]   (default: the source tree's content/)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <stb_image_write.h>

#include "platform/app/engine_setup.h"

namespace {

// Shapes are given in 0..1 units, so this is the one place where the pixel size enters. A length
// of 0.03 comes out at about 3.5 pixels.
constexpr int kSize = 116;

// Components run from 0 to 1 and the colour is not premultiplied by alpha; blend does that
// weighting itself.
struct Rgba {
  float r, g, b, a;
};

// Fills are layers: each one lands over what earlier calls left, so the order of calls decides
// what hides what. Nothing clears a canvas, so each picture needs a new one.
class Canvas {
 public:
  // All bytes start at zero, alpha included, so whatever no shape touches stays transparent in the
  // PNG.
  Canvas() : px_(size_t(kSize) * kSize * 4, 0) {}
  // Paints every pixel whose centre (in 0..1 units, y down) passes `inside`.
  void fill(const std::function<bool(float, float)>& inside, Rgba c) {
    // Each fill tests the whole canvas, 116 × 116 × 16 = 215,296 calls of `inside`, however small
    // the shape. Parts of a shape outside 0..1 are simply cropped.
    for (int y = 0; y < kSize; y++)
      for (int x = 0; x < kSize; x++) {
        // 4 × 4 samples a pixel keep the edges smooth.
        int hits = 0;
        for (int sy = 0; sy < 4; sy++)
          for (int sx = 0; sx < 4; sx++)
            if (inside((float(x) + (float(sx) + 0.5f) / 4) / kSize, (float(y) + (float(sy) + 0.5f) / 4) / kSize)) hits++;
        // Coverage is the share of samples that passed: 4 hits of 16 blend at a quarter of the
        // colour's alpha. A pixel with no hits is left untouched.
        if (hits) blend(x, y, c, float(hits) / 16.0f);
      }
  }
  // Rows are packed without padding, hence the stride of kSize * 4 bytes. The folder must exist
  // already; main creates it before drawing.
  bool write(const std::string& file) const {
    return stbi_write_png(file.c_str(), kSize, kSize, 4, px_.data(), kSize * 4) != 0;
  }

 private:
  // Source-over blending on unpremultiplied bytes. An opaque colour at coverage 0.5 on an empty
  // pixel gives a = 0.5 and outA = 0.5, so the colour stays at full strength and only alpha is
  // halved, which keeps dark fringes off the edges.
  void blend(int x, int y, Rgba c, float coverage) {
    uint8_t* p = &px_[(size_t(y) * kSize + size_t(x)) * 4];
    const float a = c.a * coverage;
    const float old = p[3] / 255.0f;
    const float outA = a + old * (1 - a);
    // Weights the new colour by its alpha and the previous one by what still shows through, then
    // divides by the resulting alpha. The 1e-6 floor avoids 0 / 0 when both are transparent, and
    // the clamp keeps rounding from pushing the value past a byte.
    auto mix = [&](uint8_t& channel, float v) {
      const float prev = channel / 255.0f;
      channel = uint8_t(std::lround(std::clamp((v * a + prev * old * (1 - a)) / std::max(outA, 1e-6f), 0.0f, 1.0f) * 255));
    };
    mix(p[0], c.r);
    mix(p[1], c.g);
    mix(p[2], c.b);
    p[3] = uint8_t(std::lround(outA * 255));
  }
  std::vector<uint8_t> px_;
};

using Shape = std::function<bool(float, float)>;

// Like the other shape makers, it captures its numbers by value, because the returned function
// outlives the parameters.
Shape circle(float cx, float cy, float r) {
  return [=](float x, float y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; };
}
Shape box(float x0, float y0, float x1, float y1) {
  return [=](float x, float y) { return x >= x0 && x <= x1 && y >= y0 && y <= y1; };
}
// A bar of half-width w from (ax, ay) to (bx, by).
Shape bar(float ax, float ay, float bx, float by, float w) {
  return [=](float x, float y) {
    const float dx = bx - ax, dy = by - ay;
    // Position of the sample's projection along the bar, clamped to its ends. The clamp gives
    // round caps that reach w beyond both points. The two points must differ, or this divides by
    // zero.
    const float t = std::clamp(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
    const float px = ax + t * dx - x, py = ay + t * dy - y;
    return px * px + py * py <= w * w;
  };
}
// The sample is clamped into the box shrunk by r, then must lie within r of that point, which
// rounds the corners. Both sides must be at least 2r long, since std::clamp needs its lower bound
// not above its upper one.
Shape roundedBox(float x0, float y0, float x1, float y1, float r) {
  return [=](float x, float y) {
    const float cx = std::clamp(x, x0 + r, x1 - r), cy = std::clamp(y, y0 + r, y1 - r);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
  };
}

const Rgba kSteel{0.86f, 0.88f, 0.92f, 1}, kWood{0.55f, 0.36f, 0.18f, 1}, kDark{0.12f, 0.1f, 0.1f, 1},
    kSkin{0.96f, 0.8f, 0.62f, 1};

// A side's colours: the tunic (as the templates dress that side) and the picture's frame.
struct Side {
  const char* folder;  // under Units/Icons; "" for the red side
  Rgba tunic;
  Rgba frame;
};
const Side kRedSide{"", {0.8f, 0.15f, 0.12f, 1}, {0.1f, 0.09f, 0.08f, 1}};
const Side kBlueSide{"Blue", {0.13f, 0.3f, 0.82f, 1}, {0.2f, 0.45f, 1.0f, 1}};

// The head ends at 0.3 + 0.13 = 0.43, exactly where the tunic begins. Kinds call this before
// drawing the weapon, so that the weapon lies over the body.
void head(Canvas& c, const Side& s) {
  c.fill(circle(0.5f, 0.3f, 0.13f), kSkin);
  c.fill(box(0.36f, 0.43f, 0.64f, 0.8f), s.tunic);
}

struct Kind {
  const char* file;
  // Ground colour inside the frame. Only the loop over the unit kinds paints it.
  Rgba badge;
  std::function<void(Canvas&, const Side&)> draw;
};

// A false result makes main stop with exit code 1; pictures written before that stay on disk.
bool writePicture(const Canvas& c, const std::filesystem::path& file) {
  if (!c.write(file.string())) {
    std::fprintf(stderr, "cannot write %s\n", file.string().c_str());
    return false;
  }
  std::printf("%s\n", file.string().c_str());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const auto engine = bs::buildEngine();
  // The default path is joined from adjacent string literals at compile time, so
  // BATTLESIM_SOURCE_DIR has to be defined as a quoted string.
  const std::filesystem::path content = argc > 1 ? argv[1] : BATTLESIM_SOURCE_DIR "/content";
  const std::filesystem::path out = content / "Units" / "Icons";
  std::filesystem::create_directories(out);
  const std::vector<Kind> kinds = {
      {"Clubber", {0.45f, 0.62f, 0.32f, 1}, [](Canvas& c, const Side& s) {
         head(c, s);
         c.fill(bar(0.7f, 0.75f, 0.86f, 0.22f, 0.035f), kWood);
         c.fill(circle(0.86f, 0.22f, 0.08f), kWood);
       }},
      {"Swordsman", {0.3f, 0.45f, 0.75f, 1}, [](Canvas& c, const Side& s) {
         head(c, s);
         c.fill(bar(0.72f, 0.8f, 0.82f, 0.14f, 0.03f), kSteel);
         c.fill(bar(0.64f, 0.66f, 0.84f, 0.7f, 0.025f), kDark);
       }},
      {"Spearman", {0.62f, 0.5f, 0.3f, 1}, [](Canvas& c, const Side& s) {
         head(c, s);
         c.fill(bar(0.78f, 0.92f, 0.78f, 0.18f, 0.022f), kWood);
         // A triangle with its tip at y 0.06, widening to a half-width of 0.14 * 0.45 = 0.063 at y
         // 0.2. It is painted after the shaft and hides its round end.
         c.fill([](float x, float y) { return y >= 0.06f && y <= 0.2f && std::fabs(x - 0.78f) <= (y - 0.06f) * 0.45f; },
                kSteel);
       }},
      {"Shieldbearer", {0.5f, 0.5f, 0.55f, 1}, [](Canvas& c, const Side& s) {
         head(c, s);
         c.fill(roundedBox(0.18f, 0.38f, 0.5f, 0.86f, 0.08f), kSteel);
         // The shield covers part of the tunic, so a stripe down its middle repeats the side's
         // colour.
         c.fill(box(0.31f, 0.42f, 0.37f, 0.82f), s.tunic);
       }},
      {"Brute", {0.55f, 0.25f, 0.2f, 1}, [](Canvas& c, const Side& s) {
         c.fill(circle(0.5f, 0.26f, 0.15f), kSkin);
         c.fill(roundedBox(0.24f, 0.4f, 0.76f, 0.9f, 0.1f), s.tunic);
         c.fill(bar(0.82f, 0.85f, 0.82f, 0.3f, 0.03f), kWood);
         c.fill(roundedBox(0.7f, 0.14f, 0.94f, 0.34f, 0.03f), kSteel);
       }},
      {"Boar", {0.72f, 0.55f, 0.28f, 1}, [](Canvas& c, const Side& s) {
         c.fill(roundedBox(0.16f, 0.36f, 0.78f, 0.72f, 0.16f), Rgba{0.36f, 0.24f, 0.16f, 1});
         c.fill(circle(0.78f, 0.5f, 0.13f), Rgba{0.36f, 0.24f, 0.16f, 1});
         c.fill(bar(0.84f, 0.58f, 0.94f, 0.44f, 0.018f), Rgba{0.95f, 0.93f, 0.85f, 1});
         c.fill(box(0.24f, 0.68f, 0.3f, 0.86f), kDark);
         c.fill(box(0.62f, 0.68f, 0.68f, 0.86f), kDark);
         c.fill(circle(0.8f, 0.45f, 0.02f), kDark);
         // The saddle cloth, in the side's colour as on the templates.
         c.fill(roundedBox(0.3f, 0.34f, 0.6f, 0.5f, 0.04f), s.tunic);
       }},
      {"Bomber", {0.28f, 0.28f, 0.32f, 1}, [](Canvas& c, const Side& s) {
         head(c, s);
         c.fill(circle(0.72f, 0.62f, 0.15f), kDark);
         c.fill(bar(0.8f, 0.48f, 0.88f, 0.36f, 0.015f), kWood);
         c.fill(circle(0.89f, 0.33f, 0.04f), Rgba{1.0f, 0.72f, 0.15f, 1});
       }},
      {"Archer", {0.32f, 0.5f, 0.28f, 1}, [](Canvas& c, const Side& s) {
         head(c, s);
         // The bow: an arc of bars, its string straight, an arrow across.
         for (int i = 0; i < 6; i++) {
           // Six steps of 0.4 rad run from -1.2 to 1.2, and the bars' round caps close the joints
           // between them.
           const float a0 = -1.2f + 0.4f * float(i), a1 = a0 + 0.4f;
           c.fill(bar(0.58f + 0.3f * std::cos(a0), 0.5f + 0.36f * std::sin(a0), 0.58f + 0.3f * std::cos(a1),
                      0.5f + 0.36f * std::sin(a1), 0.025f),
                  kWood);
         }
         // The arc ends at x = 0.58 + 0.3 * cos(1.2) ≈ 0.69 and y ≈ 0.16 and 0.84, so these
         // numbers must follow any change to the arc.
         c.fill(bar(0.69f, 0.16f, 0.69f, 0.84f, 0.008f), Rgba{0.95f, 0.95f, 0.9f, 1});
         c.fill(bar(0.5f, 0.5f, 0.94f, 0.5f, 0.014f), kWood);
         c.fill([](float x, float y) { return x >= 0.88f && x <= 0.95f && std::fabs(y - 0.5f) <= (0.95f - x) * 0.6f; }, kSteel);
       }},
      {"Grenadier", {0.42f, 0.3f, 0.22f, 1}, [](Canvas& c, const Side& s) {
         head(c, s);
         c.fill(box(0.4f, 0.04f, 0.6f, 0.2f), kDark);
         c.fill(circle(0.74f, 0.3f, 0.12f), kDark);
         c.fill(bar(0.8f, 0.2f, 0.86f, 0.12f, 0.014f), kWood);
         for (int i = 0; i < 8; i++) {
           // 0.785 is about a quarter of pi, so the eight rays are spread evenly round the full
           // circle.
           const float a = 0.785f * float(i);
           c.fill(bar(0.88f, 0.1f, 0.88f + 0.06f * std::cos(a), 0.1f + 0.06f * std::sin(a), 0.012f), Rgba{1.0f, 0.72f, 0.15f, 1});
         }
       }},
      {"Mage", {0.3f, 0.24f, 0.55f, 1}, [](Canvas& c, const Side& s) {
         // The hat's cone goes under the head and its brim over it, so the brim hides the line
         // where they meet.
         c.fill([](float x, float y) { return y >= 0.02f && y <= 0.2f && std::fabs(x - 0.5f) <= (y - 0.02f) * 0.9f; },
                Rgba{0.22f, 0.16f, 0.45f, 1});
         head(c, s);
         c.fill(box(0.3f, 0.17f, 0.7f, 0.2f), Rgba{0.22f, 0.16f, 0.45f, 1});
         c.fill(bar(0.78f, 0.9f, 0.78f, 0.3f, 0.022f), kWood);
         // The half-transparent glow comes before the solid core; the other way round it would
         // tint the core.
         c.fill(circle(0.78f, 0.24f, 0.1f), Rgba{0.4f, 0.75f, 1.0f, 0.5f});
         c.fill(circle(0.78f, 0.24f, 0.06f), Rgba{0.6f, 0.9f, 1.0f, 1});
       }},
      {"Duelist", {0.7f, 0.25f, 0.5f, 1}, [](Canvas& c, const Side& s) {
         head(c, s);
         c.fill(bar(0.14f, 0.84f, 0.3f, 0.3f, 0.022f), kSteel);
         c.fill(bar(0.86f, 0.84f, 0.7f, 0.3f, 0.022f), kSteel);
         c.fill(bar(0.1f, 0.7f, 0.26f, 0.74f, 0.02f), kDark);
         c.fill(bar(0.9f, 0.7f, 0.74f, 0.74f, 0.02f), kDark);
       }},
      {"Giant", {0.75f, 0.6f, 0.2f, 1}, [](Canvas& c, const Side& s) {
         // A head and shoulders that fill the badge, crowned, with a club.
         c.fill(roundedBox(0.14f, 0.5f, 0.86f, 0.96f, 0.14f), s.tunic);
         c.fill(circle(0.5f, 0.42f, 0.2f), Rgba{0.55f, 0.62f, 0.45f, 1});
         c.fill(box(0.34f, 0.12f, 0.66f, 0.24f), Rgba{0.95f, 0.78f, 0.2f, 1});
         // The points reach down to 0.13 while the band starts at 0.12, so no gap shows between
         // them.
         for (float x : {0.36f, 0.5f, 0.64f})
           c.fill([x](float px, float py) { return py >= 0.05f && py <= 0.13f && std::fabs(px - x) <= (py - 0.05f) * 0.7f; },
                  Rgba{0.95f, 0.78f, 0.2f, 1});
         c.fill(bar(0.86f, 0.92f, 0.86f, 0.4f, 0.04f), kWood);
         c.fill(circle(0.86f, 0.36f, 0.08f), kWood);
       }},
  };
  const std::vector<Kind> badges = {
      {"Lock", {0, 0, 0, 0}, [](Canvas& c, const Side&) {
         // The shackle is a ring cut off at y 0.46. The body, painted next, starts at 0.44 and
         // hides the cut ends.
         c.fill([](float x, float y) {
           const float d = std::hypot(x - 0.5f, y - 0.42f);
           return y <= 0.46f && d >= 0.16f && d <= 0.25f;
         }, kSteel);
         c.fill(roundedBox(0.2f, 0.44f, 0.8f, 0.9f, 0.08f), Rgba{1.0f, 0.78f, 0.2f, 1});
         c.fill(circle(0.5f, 0.62f, 0.07f), kDark);
         c.fill(box(0.47f, 0.62f, 0.53f, 0.78f), kDark);
       }},
      {"Video", {0, 0, 0, 0}, [](Canvas& c, const Side&) {
         c.fill(roundedBox(0.06f, 0.2f, 0.94f, 0.8f, 0.12f), Rgba{0.85f, 0.2f, 0.3f, 1});
         c.fill([](float x, float y) { return x >= 0.38f && x <= 0.68f && std::fabs(y - 0.5f) <= (0.68f - x) * 0.6f; },
                Rgba{1, 1, 1, 1});
       }},
      {"Diamond", {0, 0, 0, 0}, [](Canvas& c, const Side&) {
         // Scaled distances along the two axes summing to at most 1 give a rhombus, here 0.42 to
         // either side of the centre and 0.4 up and down.
         c.fill([](float x, float y) { return std::fabs(x - 0.5f) / 0.42f + std::fabs(y - 0.52f) / 0.4f <= 1; },
                Rgba{0.3f, 0.85f, 1.0f, 1});
         c.fill([](float x, float y) { return std::fabs(x - 0.42f) / 0.16f + std::fabs(y - 0.4f) / 0.14f <= 1; },
                Rgba{0.85f, 0.98f, 1.0f, 1});
       }},
  };
  const std::filesystem::path badgeOut = content / "Battle" / "Icons";
  std::filesystem::create_directories(badgeOut);
  for (const Kind& k : badges) {
    Canvas c;
    // The badge painters ignore the side; one is passed only because the signature asks for it.
    k.draw(c, kRedSide);
    if (!writePicture(c, badgeOut / (std::string(k.file) + ".png"))) return 1;
  }
  for (const Side& side : {kRedSide, kBlueSide}) {
    const std::filesystem::path folder = out / side.folder;
    std::filesystem::create_directories(folder);
    for (const Kind& k : kinds) {
      Canvas c;
      // The frame is a full plate and the badge a smaller one on top, which leaves a rim of 0.04,
      // about 4.6 pixels. The figure comes last and is not clipped, so a weapon may cross the rim.
      c.fill(roundedBox(0.03f, 0.03f, 0.97f, 0.97f, 0.14f), side.frame);
      c.fill(roundedBox(0.07f, 0.07f, 0.93f, 0.93f, 0.11f), k.badge);
      k.draw(c, side);
      if (!writePicture(c, folder / (std::string(k.file) + ".png"))) return 1;
    }
  }
  return 0;
}

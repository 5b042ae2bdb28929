// Drawing the UI tree into Dear ImGui draw lists.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "platform/core/application.h"
#include "platform/core/log.h"
#include "platform/input/input.h"
#include "platform/render/ui_frame.h"
#include "platform/ui/detail/layout.h"
#include "platform/ui/ui.h"

namespace bs::UI {

namespace {

// Set from other files' static initialisers (app/window_hooks.cpp): a function-local static is
// constructed before its first use, whatever the order of files.
TextureResolver& textureResolver() {
  static TextureResolver resolver;
  return resolver;
}

// Clamping comes before the conversion to a byte, so tints above 1 saturate instead of spilling
// into the neighbouring channel. Adding 0.5 rounds to the nearest step: 0.5 becomes 128.
ImU32 packed(Color c) {
  auto byte = [](float v) { return static_cast<ImU32>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
  return IM_COL32(byte(c.r), byte(c.g), byte(c.b), byte(c.a));
}

// The product is not clamped here. A tint above 1 can still brighten a dark colour, as 0.4 times 2
// gives 0.8, and packed() limits the result at the end.
Color times(Color a, Color b) { return Color{a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

// Our screen rectangles are y-up from the bottom; ImGui's are y-down from the top.
struct Frame {
  ImDrawList& list;
  float height;
  // Flipping y swaps the edges: ImGui's top comes from the rectangle's y plus height. On a 600
  // pixel screen, a rectangle at y 100 with height 50 runs from 450 down to 500.
  ImVec2 topLeft(const Rect& r) const { return ImVec2(r.x, height - (r.y + r.height)); }
  ImVec2 bottomRight(const Rect& r) const { return ImVec2(r.x + r.width, height - r.y); }
  ImVec2 point(Vec2 p) const { return ImVec2(p.x, height - p.y); }
};

Rect moved(Rect r, Vec2 by) { return Rect{r.x + by.x, r.y + by.y, r.width, r.height}; }

// The part of the picture a sprite shows, as ImGui texture coordinates (top-left, bottom-right);
// pictures are uploaded top row first, sprite rectangles count from the bottom.
void spriteUv(const Sprite& s, ImVec2& uv0, ImVec2& uv1) {
  const Picture& p = *s.picture;
  // A picture or sprite rectangle without a size maps to the whole texture, which also keeps the
  // divisions below from dividing by zero.
  if (p.width <= 0 || p.height <= 0 || s.rect.width <= 0 || s.rect.height <= 0) {
    uv0 = ImVec2(0, 0);
    uv1 = ImVec2(1, 1);
    return;
  }
  const float w = static_cast<float>(p.width), h = static_cast<float>(p.height);
  // The v axis is flipped as well. In a picture 100 high, a sprite at y 0 with height 25 gets v
  // from 0.75 to 1, the bottom quarter of the upload.
  uv0 = ImVec2(s.rect.x / w, 1 - (s.rect.y + s.rect.height) / h);
  uv1 = ImVec2((s.rect.x + s.rect.width) / w, 1 - s.rect.y / h);
}

// Shrinks the rectangle to the largest one of the given width-to-height ratio and centres it. 200
// by 100 with aspect 1 becomes 100 by 100, moved right by 50. Sizes or ratios of zero or less
// return the input unchanged.
Rect fitAspect(const Rect& r, float aspect) {
  if (aspect <= 0 || r.width <= 0 || r.height <= 0) return r;
  if (r.width / r.height > aspect) {
    const float w = r.height * aspect;
    return Rect{r.x + (r.width - w) / 2, r.y, w, r.height};
  }
  const float h = r.width / aspect;
  return Rect{r.x, r.y + (r.height - h) / 2, r.width, h};
}

// The boundary of a radial fill: from the centre out to the rectangle's edge, from the origin
// direction sweeping `amount` of a full turn.
std::vector<Vec2> radialOutline(const Rect& r, int origin, float amount, bool clockwise) {
  const float kTau = 6.28318530718f;
  const Vec2 c(r.x + r.width / 2, r.y + r.height / 2);
  const float hw = r.width / 2, hh = r.height / 2;
  const float starts[4] = {-kTau / 4, 0, kTau / 4, kTau / 2};  // bottom, right, top, left
  const float a0 = starts[std::clamp(origin, 0, 3)];
  const float sweep = std::clamp(amount, 0.0f, 1.0f) * kTau;
  // Angles grow counter-clockwise because y points up here, so a clockwise fill subtracts the
  // sweep. From the bottom, a clockwise quarter runs from -90 to -180 degrees and ends at the
  // left.
  const float sign = clockwise ? -1.0f : 1.0f;
  // Sample often enough for a smooth look, and exactly at the corners it passes.
  std::vector<float> steps;
  const int samples = 48;
  // Both ends are included, giving 49 evenly spaced angles measured from the origin direction.
  for (int i = 0; i <= samples; i++) steps.push_back(sweep * static_cast<float>(i) / samples);
  const float cornerAngles[4] = {std::atan2(hh, hw), std::atan2(hh, -hw), std::atan2(-hh, -hw), std::atan2(-hh, hw)};
  for (float corner : cornerAngles) {
    float d = (corner - a0) * sign;
    // Wraps the distance into 0 up to one full turn, whatever its sign; the inner fmod alone could
    // leave it negative. For a square filled clockwise from the bottom, the lower left corner at
    // -135 degrees gives 45, so a quarter fill passes it.
    d = std::fmod(std::fmod(d, kTau) + kTau, kTau);
    // Without the corner points, the straight edge between two samples would cut the rectangle's
    // corners off.
    if (d > 0 && d < sweep) steps.push_back(d);
  }
  // The corners were appended after the samples, and fan() joins neighbouring points, so the
  // angles have to be in sweep order.
  std::sort(steps.begin(), steps.end());
  std::vector<Vec2> out;
  out.reserve(steps.size());
  for (float d : steps) {
    const float a = a0 + sign * d;
    const float cx = std::cos(a), sy = std::sin(a);
    // Distance along the ray to the vertical edges, then to the horizontal ones; the nearer is
    // where it leaves the rectangle. A ray almost parallel to an edge pair gets FLT_MAX, so the
    // other pair decides. With half sizes 50 and 20, the ray to the right stops at 50.
    const float tx = std::abs(cx) > 1e-6f ? hw / std::abs(cx) : FLT_MAX;
    const float ty = std::abs(sy) > 1e-6f ? hh / std::abs(sy) : FLT_MAX;
    const float t = std::min(tx, ty);
    out.push_back(c + Vec2(cx, sy) * t);
  }
  return out;
}

// Draws triangles from the rectangle's centre to each pair of neighbouring rim points. The shape
// is not closed from the last point to the first, so a partial fill stays open. A null texture
// gives a flat colour.
void fan(const Frame& f, const Rect& r, const std::vector<Vec2>& rim, ImU32 col, ImTextureID texture, ImVec2 uv0, ImVec2 uv1) {
  if (rim.size() < 2) return;
  ImDrawList& list = f.list;
  if (texture) list.PushTextureID(texture);
  // Untextured vertices all sample the white pixel of ImGui's font atlas, so only the vertex
  // colour shows.
  const ImVec2 white = list._Data->TexUvWhitePixel;
  auto uvAt = [&](Vec2 p) {
    if (!texture) return white;
    const float u = r.width > 0 ? (p.x - r.x) / r.width : 0;
    // v is measured from the top edge down, matching uv0 as the top-left corner.
    const float v = r.height > 0 ? (r.y + r.height - p.y) / r.height : 0;
    return ImVec2(uv0.x + (uv1.x - uv0.x) * u, uv0.y + (uv1.y - uv0.y) * v);
  };
  const int n = static_cast<int>(rim.size());
  // The reserved counts must equal what is written below: one centre plus n rim vertices, and
  // three indices for each of n - 1 triangles. 49 rim points need 50 vertices and 144 indices.
  list.PrimReserve((n - 1) * 3, n + 1);
  // Read after PrimReserve, which may start a new vertex offset, and before PrimWriteVtx, which
  // advances the index.
  const ImDrawIdx base = static_cast<ImDrawIdx>(list._VtxCurrentIdx);
  const Vec2 centre(r.x + r.width / 2, r.y + r.height / 2);
  list.PrimWriteVtx(f.point(centre), uvAt(centre), col);
  for (const Vec2& p : rim) list.PrimWriteVtx(f.point(p), uvAt(p), col);
  for (int i = 0; i < n - 1; i++) {
    list.PrimWriteIdx(base);
    list.PrimWriteIdx(static_cast<ImDrawIdx>(base + 1 + i));
    list.PrimWriteIdx(static_cast<ImDrawIdx>(base + 2 + i));
  }
  if (texture) list.PopTextureID();
}

void drawImage(const Frame& f, const Image& image, Rect r, Color color) {
  ImTextureID texture = nullptr;
  ImVec2 uv0(0, 0), uv1(1, 1);
  if (image.sprite) {
    // With no resolver set, or a null texture from it, the image is still drawn as a plain
    // rectangle in its colour.
    if (textureResolver()) texture = textureResolver()(*image.sprite.picture);
    spriteUv(image.sprite, uv0, uv1);
    if (image.preserveAspect) {
      const float w = image.sprite.rect.width > 0 ? image.sprite.rect.width : static_cast<float>(image.sprite.picture->width);
      const float h = image.sprite.rect.height > 0 ? image.sprite.rect.height : static_cast<float>(image.sprite.picture->height);
      // Done before any fill is worked out, so a partial fill covers a share of the fitted picture
      // and not of the whole box.
      if (h > 0) r = fitAspect(r, w / h);
    }
  }
  const ImU32 col = packed(color);
  // An empty fill draws nothing. A full radial fill skips the fan below and takes the rectangle
  // path.
  if (image.type == ImageType::filled && image.fillAmount <= 0) return;
  if (image.type == ImageType::filled && image.fillMethod == FillMethod::radial360 && image.fillAmount < 1) {
    fan(f, r, radialOutline(r, image.fillOrigin, image.fillAmount, image.fillClockwise), col, texture, uv0, uv1);
    return;
  }
  const Rect shown = image.filledRect(r);
  if (!texture) {
    f.list.AddRectFilled(f.topLeft(shown), f.bottomRight(shown), col);
    return;
  }
  // The texture coordinates of the shown part, in proportion.
  auto lerp = [](float a, float b, float t) { return a + (b - a) * t; };
  // The shown part as fractions of the full rectangle, which then pick the same share of the
  // sprite's coordinates. If 40 of 100 pixels show from the left and the sprite spans u 0.5 to 1,
  // the right edge samples 0.5 + 0.5 * 0.4 = 0.7.
  const float u0 = r.width > 0 ? (shown.x - r.x) / r.width : 0, u1 = r.width > 0 ? (shown.x + shown.width - r.x) / r.width : 1;
  const float v0 = r.height > 0 ? (r.y + r.height - shown.y - shown.height) / r.height : 0;
  const float v1 = r.height > 0 ? (r.y + r.height - shown.y) / r.height : 1;
  f.list.AddImage(texture, f.topLeft(shown), f.bottomRight(shown), ImVec2(lerp(uv0.x, uv1.x, u0), lerp(uv0.y, uv1.y, v0)),
                  ImVec2(lerp(uv0.x, uv1.x, u1), lerp(uv0.y, uv1.y, v1)), col);
}

struct Line {
  const char* begin;
  const char* end;
};

// Breaks text at newlines and, when wrapWidth is above zero, at word boundaries. The lines point
// into `text`, which must outlive them and stay unchanged.
std::vector<Line> splitLines(ImFont& font, float size, const std::string& text, float wrapWidth) {
  std::vector<Line> lines;
  const char* s = text.data();
  const char* end = s + text.size();
  const float k = size / font.FontSize;
  while (s < end) {
    const char* lineEnd = static_cast<const char*>(std::memchr(s, '\n', static_cast<size_t>(end - s)));
    if (!lineEnd) lineEnd = end;
    if (wrapWidth > 0) {
      const char* wrapAt = font.CalcWordWrapPositionA(k, s, lineEnd, wrapWidth);
      if (wrapAt == s) wrapAt = std::min(lineEnd, s + 1);  // one glyph wider than the box
      if (wrapAt < lineEnd) {
        lines.push_back({s, wrapAt});
        s = wrapAt;
        while (s < lineEnd && *s == ' ') s++;
        continue;
      }
    }
    lines.push_back({s, lineEnd});
    // Steps over the newline. Blank lines in the middle are kept, so "a\n\nb" gives three lines,
    // but a newline at the very end adds none.
    s = lineEnd + 1;
  }
  return lines;
}

void drawText(const Frame& f, const Text& text, const Rect& r, float scale, Color color) {
  ImFont* uiFont = font();
  if (!uiFont || text.text.empty()) return;
  const float size = static_cast<float>(text.fontSize) * scale;
  if (size <= 0) return;
  const std::vector<Line> lines = splitLines(*uiFont, size, text.text, text.wrap ? r.width : 0);
  const int anchor = static_cast<int>(text.alignment);
  // Relies on TextAnchor listing three columns for each row: value 5 is column 2, row 1, the right
  // side at middle height.
  const int column = anchor % 3, row = anchor / 3;  // 0 left/upper, 1 centre/middle, 2 right/lower
  const float blockHeight = size * static_cast<float>(lines.size());
  float top = r.y + r.height;  // y-up
  // The block's top edge when centred: two lines of 20 in a box 100 high at y 0 start at 70 and
  // end at 30.
  if (row == 1) top = r.y + (r.height + blockHeight) / 2;
  if (row == 2) top = r.y + blockHeight;
  const ImU32 col = packed(color);
  for (size_t i = 0; i < lines.size(); i++) {
    // Each line is measured by itself, so centred and right-aligned lines of different lengths
    // each get their own x.
    const float width = uiFont->CalcTextSizeA(size, FLT_MAX, 0, lines[i].begin, lines[i].end).x;
    float x = r.x;
    if (column == 1) x = r.x + (r.width - width) / 2;
    if (column == 2) x = r.x + r.width - width;
    const float lineTop = top - size * static_cast<float>(i);
    f.list.AddText(uiFont, size, f.point(Vec2(x, lineTop)), col, lines[i].begin, lines[i].end);
  }
}

void drawGraphic(const Frame& f, const Graphic& g, const Rect& r, float scale, Color color) {
  // A fully transparent colour adds no geometry, which also skips effects whose alpha was
  // multiplied down to zero.
  if (color.a <= 0) return;
  // uiKind() is what makes the static casts valid; a graphic of another kind draws nothing.
  if (g.uiKind() == UiComponent::Kind::image) drawImage(f, static_cast<const Image&>(g), r, color);
  else if (g.uiKind() == UiComponent::Kind::text) drawText(f, static_cast<const Text&>(g), r, scale, color);
}

void drawNode(const Frame& f, const UiLayout::Node& node) {
  const auto& parts = UiLayout::parts();
  const Graphic* firstGraphic = nullptr;
  // Found once for controls without an explicit target. A disabled graphic still counts as the
  // first, so the tint does not jump to the next one.
  for (uint32_t i = node.partsBegin; i < node.partsEnd && !firstGraphic; i++) {
    if (parts[i]->isGraphic()) firstGraphic = static_cast<const Graphic*>(parts[i]);
  }
  for (uint32_t i = node.partsBegin; i < node.partsEnd; i++) {
    if (!parts[i]->isGraphic()) continue;
    const auto& g = *static_cast<const Graphic*>(parts[i]);
    if (!g.isActiveAndEnabled()) continue;
    // The tint of a control on the same object that targets this graphic.
    Color tint{1, 1, 1, 1};
    for (uint32_t k = node.partsBegin; k < node.partsEnd; k++) {
      if (parts[k]->uiKind() != UiComponent::Kind::selectable) continue;
      const auto& s = *static_cast<const Selectable*>(parts[k]);
      const Graphic* target = s.targetGraphic ? s.targetGraphic.get() : firstGraphic;
      // A disabled control leaves the tint white, so disabledColor appears here only for an
      // enabled control with interactable off. If several controls target one graphic, the last in
      // component order wins.
      if (s.isActiveAndEnabled() && target == &g) tint = s.currentTint();
    }
    const Color color = times(g.color, tint);
    // Effects first, under the graphic.
    for (uint32_t k = node.partsBegin; k < node.partsEnd; k++) {
      if (!parts[k]->isEffect() || !parts[k]->isActiveAndEnabled()) continue;
      const auto& effect = *static_cast<const Shadow*>(parts[k]);
      Color ec = effect.effectColor;
      // Lets the effect fade with its graphic, tint included: an effect alpha of 0.5 under a
      // graphic at 0.5 draws at 0.25.
      if (effect.useGraphicAlpha) ec.a *= color.a;
      // The distance is in canvas units: 2 units at scale 1.5 move the copy by 3 pixels.
      const Vec2 d = effect.effectDistance * node.scale;
      if (effect.uiKind() == UiComponent::Kind::outline) {
        // An outline is four copies of the graphic, shifted to the diagonal corners; the graphic
        // drawn on top leaves just their rims visible.
        for (Vec2 corner : {Vec2(d.x, d.y), Vec2(d.x, -d.y), Vec2(-d.x, d.y), Vec2(-d.x, -d.y)}) {
          drawGraphic(f, g, moved(node.rect, corner), node.scale, ec);
        }
      } else {
        drawGraphic(f, g, moved(node.rect, d), node.scale, ec);
      }
    }
    drawGraphic(f, g, node.rect, node.scale, color);
  }
}

void drawOpenList(const Frame& f, const Dropdown& dropdown) {
  const Rect list = dropdown.listRect();
  if (list.height <= 0) return;
  f.list.AddRectFilled(f.topLeft(list), f.bottomRight(list), packed(dropdown.listColor));
  const float scale = canvasScaleOf(dropdown.object());
  // A local Text that only carries settings to drawText; it is reused for each row with new text.
  Text label;
  label.fontSize = dropdown.itemFontSize;
  label.alignment = TextAnchor::middleLeft;
  label.wrap = false;
  const int under = dropdown.itemAt(Input::mousePosition());
  Color hoverColor = dropdown.highlightColor;
  hoverColor.a *= 0.5f;
  for (int i = 0; i < static_cast<int>(dropdown.options.size()); i++) {
    const Rect row = dropdown.itemRect(i);
    // The selected row keeps its full highlight even under the mouse; other rows get the
    // half-transparent version.
    if (i == dropdown.value()) f.list.AddRectFilled(f.topLeft(row), f.bottomRight(row), packed(dropdown.highlightColor));
    else if (i == under) f.list.AddRectFilled(f.topLeft(row), f.bottomRight(row), packed(hoverColor));
    label.text = dropdown.options[static_cast<size_t>(i)];
    const float pad = 10 * scale;
    drawText(f, label, Rect{row.x + pad, row.y, row.width - 2 * pad, row.height}, scale, dropdown.itemTextColor);
  }
}

}  // namespace

void layout() { UiLayout::run(); }

bool screenRectOf(const Object& object, Rect& out) {
  float scale = 1;
  return UiLayout::rectOf(object, out, scale);
}

// Falls back to 1 when no rectangle can be computed for the object, so callers can multiply by it
// without checking.
float canvasScaleOf(const Object& object) {
  Rect r;
  float scale = 1;
  return UiLayout::rectOf(object, r, scale) ? scale : 1.0f;
}

// Null when UiFrame has no font and no ImGui context exists; drawText then draws nothing.
ImFont* font() {
  ImFont* f = UiFrame::font();
  return f ? f : (ImGui::GetCurrentContext() ? ImGui::GetFont() : nullptr);
}

void ensureImGuiContext() { UiFrame::context(); }

void draw(ImDrawList& list, float screenHeight) {
  // Layout runs right before drawing because the nodes hold raw object pointers that are valid
  // only until the world changes.
  UiLayout::run();
  const Frame f{list, screenHeight};
  for (const UiLayout::Node& node : UiLayout::nodes()) drawNode(f, node);
  // Drawn after every node, so the open list covers controls that come later in the tree.
  if (Dropdown* open = EventSystem::openDropdown()) drawOpenList(f, *open);
}

// The background list lies beneath all ImGui windows, so those stay on top of the game's UI.
void drawImGuiFrame() { draw(*ImGui::GetBackgroundDrawList(), static_cast<float>(Application::screenHeight())); }

void setTextureResolver(TextureResolver resolver) { textureResolver() = std::move(resolver); }

}  // namespace bs::UI

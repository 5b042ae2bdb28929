// What the UI puts into ImGui's draw lists, headless: where each graphic's vertices land.
#include <imgui.h>

#include <cfloat>

#include "ui_fixture.h"

namespace bs {
namespace {

using testing::UiTest;

// Starts inside out, so the first vertex replaces every bound through min and max. With no
// vertices the bounds stay meaningless, so check the count before reading them.
struct Box {
  float x0 = FLT_MAX, y0 = FLT_MAX, x1 = -FLT_MAX, y1 = -FLT_MAX;
  int vertices = 0;
};

class Drawing : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    UI::ensureImGuiContext();
    // NewFrame needs a valid display size, and with no window there is no backend to supply one.
    ImGui::GetIO().DisplaySize = ImVec2(1280, 720);
  }
  // Draws one frame and bounds the vertices of one colour, in ImGui's y-down pixels.
  Box drawnIn(Color color) {
    // A new frame empties the background list, so a test can change the graphic and call drawnIn
    // again without counting old vertices.
    ImGui::NewFrame();
    ImDrawList& list = *ImGui::GetBackgroundDrawList();
    // The height turns the UI's y-up coordinates into ImGui's y-down ones: y 100..200 becomes
    // 520..620.
    UI::draw(list, 720);
    // ImGui stores vertex colours packed into 32 bits, so the wanted colour is packed the same way
    // and compared exactly. Each graphic under test therefore needs a colour of its own.
    const ImU32 wanted = ImGui::ColorConvertFloat4ToU32(ImVec4(color.r, color.g, color.b, color.a));
    Box box;
    for (const ImDrawVert& v : list.VtxBuffer) {
      if (v.col != wanted) continue;
      box.vertices++;
      box.x0 = std::min(box.x0, v.pos.x);
      box.y0 = std::min(box.y0, v.pos.y);
      box.x1 = std::max(box.x1, v.pos.x);
      box.y1 = std::max(box.y1, v.pos.y);
    }
    // Closes the frame so that the next NewFrame is legal. The bounds are already copied out, so
    // nothing has to be rendered.
    ImGui::EndFrame();
    return box;
  }
  // Builds a new canvas on each call, so a test calls it once and then changes the returned image,
  // which its object keeps.
  UiImage& image(Color color) {
    Object* o = panel(canvas(), "Bar", Vec2(100, 100), Vec2(200, 100));
    auto& img = *o->getComponent<UiImage>();
    img.color = color;
    return img;
  }
};

void expectBox(const Box& b, float x0, float y0, float x1, float y1) {
  // A fatal assertion ends only this helper, not the calling test. It stops the checks below from
  // comparing the inside-out bounds of an empty box.
  ASSERT_GT(b.vertices, 0) << "nothing of that colour was drawn";
  EXPECT_NEAR(b.x0, x0, 0.01f);
  EXPECT_NEAR(b.y0, y0, 0.01f);
  EXPECT_NEAR(b.x1, x1, 0.01f);
  EXPECT_NEAR(b.y1, y1, 0.01f);
}

struct FillCase {
  const char* label;
  ImageType type;
  FillMethod method;
  // The side it names depends on the method: horizontal 0 is left and 1 right, vertical 0 is
  // bottom and 1 top, radial 0 is bottom and 2 top.
  int origin;
  float amount;
  bool clockwise;
  float x0, y0, x1, y1;  // ImGui pixels: y down from the top of the 720-pixel screen
};

class Fills : public Drawing, public ::testing::WithParamInterface<FillCase> {};

// The image sits at x 100..300 and y (up) 100..200, which is y 520..620 down from the top.
TEST_P(Fills, DrawOnlyTheFilledPart) {
  const FillCase& c = GetParam();
  const Color red{1, 0, 0, 1};
  UiImage& img = image(red);
  img.type = c.type;
  img.fillMethod = c.method;
  img.fillOrigin = c.origin;
  img.fillAmount = c.amount;
  img.fillClockwise = c.clockwise;
  expectBox(drawnIn(red), c.x0, c.y0, c.x1, c.y1);
}

// A vertical quarter is 25 of 100 pixels: 520..545 from the top or 595..620 from the bottom.
// Radial fills turn about the centre (200, 570), so a clockwise quarter from the bottom covers the
// lower left, and a clockwise half from the top covers the right side.
INSTANTIATE_TEST_SUITE_P(
    Cases, Fills,
    ::testing::Values(FillCase{"simple_ignores_the_amount", ImageType::simple, FillMethod::horizontal, 0, 0.3f, true, 100, 520, 300, 620},
                      FillCase{"half_from_the_left", ImageType::filled, FillMethod::horizontal, 0, 0.5f, true, 100, 520, 200, 620},
                      FillCase{"half_from_the_right", ImageType::filled, FillMethod::horizontal, 1, 0.5f, true, 200, 520, 300, 620},
                      FillCase{"quarter_from_the_top", ImageType::filled, FillMethod::vertical, 1, 0.25f, true, 100, 520, 300, 545},
                      FillCase{"quarter_from_the_bottom", ImageType::filled, FillMethod::vertical, 0, 0.25f, true, 100, 595, 300, 620},
                      FillCase{"radial_quarter_clockwise_from_bottom", ImageType::filled, FillMethod::radial360, 0, 0.25f, true, 100, 570, 200, 620},
                      FillCase{"radial_quarter_counterclockwise_from_bottom", ImageType::filled, FillMethod::radial360, 0, 0.25f, false, 200, 570, 300, 620},
                      FillCase{"radial_half_from_the_top", ImageType::filled, FillMethod::radial360, 2, 0.5f, true, 200, 520, 300, 620}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(Drawing, AnEmptyFillDrawsNothing) {
  const Color red{1, 0, 0, 1};
  UiImage& img = image(red);
  img.type = ImageType::filled;
  img.fillAmount = 0;
  // Only the count is checked, because an empty box has no usable bounds.
  EXPECT_EQ(drawnIn(red).vertices, 0);
}

TEST_F(Drawing, ShadowAndOutlineDrawUnderTheGraphicMovedByTheirDistance) {
  const Color red{1, 0, 0, 1}, black{0, 0, 0, 1}, blue{0, 0, 1, 1};
  UiImage& img = image(red);
  auto& shadow = img.object().addComponent<Shadow>();
  shadow.effectColor = black;
  // The distance is in y-up units, so (3, -3) moves right and down. In ImGui pixels both
  // coordinates grow by 3: 100 becomes 103 and 520 becomes 523.
  shadow.effectDistance = Vec2(3, -3);
  expectBox(drawnIn(black), 103, 523, 303, 623);
  // A disabled effect must add no vertices, though the image itself is still drawn.
  shadow.setEnabled(false);
  EXPECT_EQ(drawnIn(black).vertices, 0);
  auto& outline = img.object().addComponent<Outline>();
  outline.effectColor = blue;
  // An outline spreads to both sides, unlike a shadow. The image's 100..300 by 520..620 grows by 2
  // at every edge, while the red image stays where it was.
  outline.effectDistance = Vec2(2, 2);
  expectBox(drawnIn(blue), 98, 518, 302, 622);
  expectBox(drawnIn(red), 100, 520, 300, 620);
}

TEST_F(Drawing, CanvasScaleAndButtonTintApply) {
  // The scale applies to position and size alike: x 10 and width 50 become 20..120, and y 10 and
  // height 25 become 20..70 upwards, which is 650..700 from the top.
  Object* root = canvas(2);
  Object* o = panel(root, "Scaled", Vec2(10, 10), Vec2(50, 25));
  o->addComponent<Button>().colors.normalColor = Color{0, 1, 0, 1};  // tints the white image green
  expectBox(drawnIn(Color{0, 1, 0, 1}), 20, 720 - 70, 120, 700);
}

struct AlignCase {
  const char* label;
  TextAnchor alignment;
  float expectedLeft, expectedRight;  // -1: no check on that side
  // When both are false the vertical centre is checked instead.
  bool top, bottom;
};

class TextAlignment : public Drawing, public ::testing::WithParamInterface<AlignCase> {};

// A 400 × 200 label at (100, 100): its box runs x 100..500 and y 420..620 from the top.
TEST_P(TextAlignment, PlacesTheWordsInsideTheRectangle) {
  const Color yellow{1, 1, 0, 1};
  Object* o = box(canvas(), "Label", Vec2(0), Vec2(100, 100), Vec2(400, 200), Vec2(0));
  auto& text = o->addComponent<Text>();
  text.text = "Victory";
  text.fontSize = 40;
  text.color = yellow;
  text.alignment = GetParam().alignment;
  const Box b = drawnIn(yellow);
  ASSERT_GT(b.vertices, 0);
  // Glyph quads carry a pixel of atlas padding around the ink, scaled with the text.
  EXPECT_GE(b.x0, 98);
  // The rectangle ends at 500; the 2 extra pixels allow for the glyph padding, as in the other
  // three bounds.
  EXPECT_LE(b.x1, 502);
  EXPECT_GE(b.y0, 418);
  EXPECT_LE(b.y1, 622);
  const AlignCase& c = GetParam();
  if (c.expectedLeft >= 0) {
    // The wider tolerance covers the gap a font leaves between a glyph's edge and its ink.
    EXPECT_NEAR(b.x0, c.expectedLeft, 6);
  }
  if (c.expectedRight >= 0) {
    EXPECT_NEAR(b.x1, c.expectedRight, 6);
  }
  if (c.top) {
    // The rectangle starts at 420, so the ink must begin within 20 pixels of its top; the bottom
    // check mirrors this from 620.
    EXPECT_LT(b.y0, 440);
  }
  if (c.bottom) {
    EXPECT_GT(b.y1, 600);
  }
  if (!c.top && !c.bottom) {
    // 520 is midway between 420 and 620. Ink is rarely centred within its line height, hence the
    // 12 pixels of slack.
    EXPECT_NEAR((b.y0 + b.y1) / 2, 520, 12);
  }
}

// The three rows reach each optional check above at least once: left, right, top, bottom and the
// vertical middle.
INSTANTIATE_TEST_SUITE_P(Cases, TextAlignment,
                         ::testing::Values(AlignCase{"upper_left", TextAnchor::upperLeft, 100, -1, true, false},
                                           AlignCase{"middle_right", TextAnchor::middleRight, -1, 500, false, false},
                                           AlignCase{"lower_left", TextAnchor::lowerLeft, 100, -1, false, true}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(Drawing, CentredTextIsCentredAndLongTextWrapsInsideItsWidth) {
  const Color yellow{1, 1, 0, 1};
  Object* o = box(canvas(), "Label", Vec2(0), Vec2(100, 100), Vec2(400, 200), Vec2(0));
  auto& text = o->addComponent<Text>();
  text.text = "Victory";
  text.fontSize = 40;
  text.color = yellow;
  text.alignment = TextAnchor::middleCenter;
  const Box centred = drawnIn(yellow);
  // Midway between the rectangle's sides at 100 and 500.
  EXPECT_NEAR((centred.x0 + centred.x1) / 2, 300, 4);
  text.text = "The enemy army has fallen and the field is yours";
  text.alignment = TextAnchor::upperLeft;
  const Box wrapped = drawnIn(yellow);
  EXPECT_LE(wrapped.x1, 502);
  // One line at size 40 is too short to span 60 pixels, so this height needs a second line.
  EXPECT_GT(wrapped.y1 - wrapped.y0, 60) << "more than one line";
}

}  // namespace
}  // namespace bs

// Where UI objects land on the screen: anchors and pivots, canvas scaling, nesting, grids.
#include "ui_fixture.h"

namespace bs {
namespace {

using testing::expectRect;
using testing::UiTest;

// One row per case. The size is the anchor span times the parent size plus sizeDelta, and the
// pivot is then set down at anchoredPosition from the same fraction of the anchor span. For
// "stretched_inset" the width is 400 - 20 = 380 and the height 200 - 40 = 160, and the centre
// (300, 150) minus half of that gives the corner (110, 70).
struct AnchorCase {
  const char* label;
  Vec2 anchorMin, anchorMax, pivot, anchoredPosition, sizeDelta;
  Rect expected;  // inside a parent at (100, 50) sized 400 × 200
};

class Anchors : public UiTest, public ::testing::WithParamInterface<AnchorCase> {};

// Checks two routes to the same rectangle: the one stored on the component by the layout pass, and
// the one computed on request for a single object. Both must agree with the row.
TEST_P(Anchors, PlaceTheRectangleInItsParent) {
  const AnchorCase& c = GetParam();
  Object* root = canvas();
  // Anchor and pivot at zero make anchoredPosition the parent's bottom-left corner in pixels,
  // since the canvas scale is 1. The expected rectangles rely on this.
  Object* parent = box(root, "Parent", Vec2(0), Vec2(100, 50), Vec2(400, 200), Vec2(0));
  Object* child = createObject("Child", &parent->transform());
  auto& rt = child->addComponent<RectTransform>();
  rt.anchorMin = c.anchorMin;
  rt.anchorMax = c.anchorMax;
  rt.pivot = c.pivot;
  rt.anchoredPosition = c.anchoredPosition;
  rt.sizeDelta = c.sizeDelta;
  UI::layout();
  expectRect(rt.screenRect(), c.expected, "after layout");
  Rect fresh;
  // An ASSERT, because the rectangle is meaningful only when the call reports success.
  ASSERT_TRUE(UI::screenRectOf(*child, fresh));
  expectRect(fresh, c.expected, "computed on its own");
  // The local rectangle is relative to the pivot.
  EXPECT_NEAR(rt.rect().x, -c.pivot.x * c.expected.width, 1e-3);
  // The expected size is in pixels but serves here as local units, which holds only at canvas
  // scale 1. For "top_right_corner" the pivot (1, 1) and size 60 × 30 give a local corner of (-60,
  // -30).
  EXPECT_NEAR(rt.rect().y, -c.pivot.y * c.expected.height, 1e-3);
}

// With a single anchor point the sum is short. For "centred_moved" the anchor is (100 + 200, 50 +
// 100) = (300, 150), the offset moves it to (330, 130), and half the size taken off gives (280,
// 110). In "stretched_width_only" the x anchors span the parent, so a sizeDelta of 0 keeps the
// full 400, while y has one anchor and takes its 30 from sizeDelta alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, Anchors,
    ::testing::Values(
        AnchorCase{"centred", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 40}, {250, 130, 100, 40}},
        AnchorCase{"centred_moved", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {30, -20}, {100, 40}, {280, 110, 100, 40}},
        AnchorCase{"bottom_left_pivot", {0, 0}, {0, 0}, {0, 0}, {10, 5}, {50, 20}, {110, 55, 50, 20}},
        AnchorCase{"top_right_corner", {1, 1}, {1, 1}, {1, 1}, {-10, -10}, {60, 30}, {430, 210, 60, 30}},
        AnchorCase{"stretched_inset", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-20, -40}, {110, 70, 380, 160}},
        AnchorCase{"stretched_width_only", {0, 0.5f}, {1, 0.5f}, {0.5f, 0}, {0, 10}, {0, 30}, {100, 160, 400, 30}},
        AnchorCase{"quarter_region", {0.5f, 0}, {1, 0.5f}, {0, 0}, {0, 0}, {0, 0}, {300, 50, 200, 100}}),
    [](const auto& info) { return std::string(info.param.label); });

struct ScaleCase {
  const char* label;
  CanvasScaleMode mode;
  Vec2 screen;
  float match;
  float expected;
};

class CanvasScale : public UiTest, public ::testing::WithParamInterface<ScaleCase> {};

// Asks the canvas for its factor directly, so no layout pass or real screen size is involved.
// Every row sets both the reference resolution and the constant scale of 1.5, which shows that
// each mode ignores the setting belonging to the other.
TEST_P(CanvasScale, FollowsTheScreenAgainstTheReferenceResolution) {
  const ScaleCase& c = GetParam();
  Object* o = createObject("Canvas");
  auto& canvas = o->addComponent<Canvas>();
  canvas.scaleMode = c.mode;
  canvas.referenceResolution = Vec2(800, 600);
  canvas.matchWidthOrHeight = c.match;
  canvas.constantScale = 1.5f;
  EXPECT_NEAR(canvas.scaleFactorFor(c.screen), c.expected, 1e-4);
}

// Against 800 × 600, a 1600 × 600 screen has a width ratio of 2 and a height ratio of 1. Match 0
// takes the first, match 1 the second, and 0.5 gives the square root of 2 × 1, about 1.414, where
// a plain average would give 1.5. The 1280 × 720 row is 720 / 600 = 1.2.
INSTANTIATE_TEST_SUITE_P(
    Cases, CanvasScale,
    ::testing::Values(ScaleCase{"twice_the_reference", CanvasScaleMode::scaleWithScreenSize, {1600, 1200}, 0, 2},
                      ScaleCase{"wide_matching_width", CanvasScaleMode::scaleWithScreenSize, {1600, 600}, 0, 2},
                      ScaleCase{"wide_matching_height", CanvasScaleMode::scaleWithScreenSize, {1600, 600}, 1, 1},
                      ScaleCase{"wide_halfway_is_the_geometric_mean", CanvasScaleMode::scaleWithScreenSize, {1600, 600}, 0.5f, 1.41421356f},
                      ScaleCase{"headless_screen_height_match", CanvasScaleMode::scaleWithScreenSize, {1280, 720}, 1, 1.2f},
                      ScaleCase{"constant_pixels_ignore_the_screen", CanvasScaleMode::constantPixelSize, {1600, 1200}, 0, 1.5f}),
    [](const auto& info) { return std::string(info.param.label); });

// Positions and sizes are both multiplied by the factor 2. The parent lands at (20, 20) sized 400
// × 200, so its top-right corner is (420, 220). The child's pivot sits 10 pixels in from there at
// (410, 210), and its 40 × 20 size reaches back to (370, 190).
TEST_F(UiTest, CanvasScaleTurnsCanvasUnitsIntoPixelsDownTheTree) {
  Object* root = canvas(2);
  Object* parent = box(root, "Parent", Vec2(0), Vec2(10, 10), Vec2(200, 100), Vec2(0));
  Object* child = box(parent, "Child", Vec2(1, 1), Vec2(-5, -5), Vec2(20, 10), Vec2(1, 1));
  // Without a RectTransform an object fills its parent.
  Object* filler = createObject("Filler", &child->transform());
  filler->addComponent<Image>();
  UI::layout();
  expectRect(parent->getComponent<RectTransform>()->screenRect(), Rect{20, 20, 400, 200});
  expectRect(child->getComponent<RectTransform>()->screenRect(), Rect{370, 190, 40, 20});
  expectRect(filler->getComponent<Image>()->screenRect(), Rect{370, 190, 40, 20});
  Vec2 local;
  // The conversion has to undo the scale as well as the offset: (370 - 410) / 2 = -20 and (190 -
  // 210) / 2 = -10.
  ASSERT_TRUE(child->getComponent<RectTransform>()->screenPointToLocalPoint(Vec2(370, 190), local));
  EXPECT_NEAR(local.x, -20, 1e-4);  // the bottom-left corner, 20 units left of and below the top-right pivot
  EXPECT_NEAR(local.y, -10, 1e-4);
}

// The pivot is the bottom-left corner, so that corner stays at (100, 100) while the size goes from
// 100 × 50 to 50 × 100. No layout pass runs first, because screenRectOf works the rectangle out
// itself.
TEST_F(UiTest, LocalScaleResizesAroundThePivot) {
  Object* root = canvas();
  Object* o = box(root, "Squished", Vec2(0), Vec2(100, 100), Vec2(100, 50), Vec2(0, 0));
  o->transform().setLocalScale(Vec3(0.5f, 2, 1));
  Rect r;
  ASSERT_TRUE(UI::screenRectOf(*o, r));
  expectRect(r, Rect{100, 100, 50, 100});
}

// Three separate reasons for having no rectangle: no canvas above the object, a canvas in world
// space, and an inactive object. The hidden box sits in a valid screen canvas, so being inactive
// is the one thing that rules it out.
TEST_F(UiTest, ObjectsOutsideAScreenCanvasHaveNoScreenRectangle) {
  Object* loose = createObject("Loose");
  loose->addComponent<RectTransform>();
  Object* world = createObject("WorldCanvas");
  world->addComponent<Canvas>().renderMode = CanvasRenderMode::worldSpace;
  Object* bar = createObject("Bar", &world->transform());
  bar->addComponent<RectTransform>();
  Object* hidden = box(canvas(), "Hidden", Vec2(0), Vec2(0), Vec2(10, 10));
  hidden->setActive(false);
  Rect r;
  EXPECT_FALSE(UI::screenRectOf(*loose, r));
  EXPECT_FALSE(UI::screenRectOf(*bar, r));
  EXPECT_FALSE(UI::screenRectOf(*hidden, r));
}

// The length of expectedCorners is also the expected number of cells. Y grows upwards, so a higher
// row has the larger y.
struct GridCase {
  const char* label;
  GridCorner corner;
  GridAxis axis;
  GridConstraint constraint;
  int constraintCount;
  int children;
  std::vector<Vec2> expectedCorners;  // bottom-left corner of each cell
  bool centerCells = false;
};

class Grid : public ::testing::TestWithParam<GridCase> {};

// An area at (0, 0) sized 340 × 300 with cells 100 × 50, spacing 10 × 5 and padding 5 left, 10
// top: three columns fit (5 + 3 × 100 + 2 × 10 = 325), the first row's cells span y 240..290.
TEST_P(Grid, PlacesChildrenInOrderFromTheStartCorner) {
  const GridCase& c = GetParam();
  // The grid is a plain local object with no owner, as cells() needs just the settings, an area
  // and a child count. That is why this suite does without the engine fixture.
  GridLayoutGroup grid;
  grid.cellSize = Vec2(100, 50);
  grid.spacing = Vec2(10, 5);
  grid.padding.left = 5;
  grid.padding.top = 10;
  grid.startCorner = c.corner;
  grid.startAxis = c.axis;
  grid.constraint = c.constraint;
  grid.constraintCount = c.constraintCount;
  grid.centerCells = c.centerCells;
  const auto cells = grid.cells(Rect{0, 0, 340, 300}, c.children);
  // An ASSERT, since the loop below indexes expectedCorners by the position in cells.
  ASSERT_EQ(cells.size(), c.expectedCorners.size());
  for (size_t i = 0; i < cells.size(); i++) {
    EXPECT_NEAR(cells[i].x, c.expectedCorners[i].x, 1e-3) << "child " << i;
    EXPECT_NEAR(cells[i].y, c.expectedCorners[i].y, 1e-3) << "child " << i;
    EXPECT_EQ(cells[i].width, 100);
    EXPECT_EQ(cells[i].height, 50);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Grid,
    ::testing::Values(
        GridCase{"rows_from_upper_left", GridCorner::upperLeft, GridAxis::horizontal, GridConstraint::flexible, 0, 4,
                 {{5, 240}, {115, 240}, {225, 240}, {5, 185}}},
        GridCase{"rows_from_upper_right", GridCorner::upperRight, GridAxis::horizontal, GridConstraint::flexible, 0, 4,
                 {{225, 240}, {115, 240}, {5, 240}, {225, 185}}},
        GridCase{"rows_from_lower_left", GridCorner::lowerLeft, GridAxis::horizontal, GridConstraint::flexible, 0, 4,
                 {{5, 185}, {115, 185}, {225, 185}, {5, 240}}},
        GridCase{"two_fixed_columns", GridCorner::upperLeft, GridAxis::horizontal, GridConstraint::fixedColumnCount, 2, 3,
                 {{5, 240}, {115, 240}, {5, 185}}},
        GridCase{"columns_first_two_fixed_rows", GridCorner::upperLeft, GridAxis::vertical, GridConstraint::fixedRowCount, 2, 3,
                 {{5, 240}, {5, 185}, {115, 240}}},
        // Two cells (210 × 50 with the gap) in the middle of the 335 × 290 inside of the padding.
        GridCase{"centred_block", GridCorner::upperLeft, GridAxis::horizontal, GridConstraint::flexible, 0, 2,
                 {{67.5f, 120}, {177.5f, 120}}, true},
        GridCase{"no_children", GridCorner::upperLeft, GridAxis::horizontal, GridConstraint::flexible, 0, 0, {}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(UiTest, GridSkipsInactiveChildrenAndRewritesTheChildrensRectTransforms) {
  Object* root = canvas();
  Object* area = box(root, "Cells", Vec2(0), Vec2(0), Vec2(340, 300), Vec2(0));
  auto& grid = area->addComponent<GridLayoutGroup>();
  grid.cellSize = Vec2(100, 50);
  std::vector<Object*> cells;
  // The anchor, position and size are deliberately far from any cell, so a value the grid failed
  // to overwrite would show in the rectangles below.
  for (int i = 0; i < 4; i++) cells.push_back(box(area, "Cell " + std::to_string(i), Vec2(0.5f), Vec2(999, 999), Vec2(1, 1)));
  // Deactivated before the layout pass, so the third child moves up into the second cell and no
  // gap is left.
  cells[1]->setActive(false);
  UI::layout();
  expectRect(cells[0]->getComponent<RectTransform>()->screenRect(), Rect{0, 250, 100, 50}, "first");
  expectRect(cells[2]->getComponent<RectTransform>()->screenRect(), Rect{100, 250, 100, 50}, "third takes the second cell");
  expectRect(cells[3]->getComponent<RectTransform>()->screenRect(), Rect{200, 250, 100, 50}, "fourth");
  const auto* rt = cells[3]->getComponent<RectTransform>();
  // The grid writes its result into the child's own RectTransform: the cell size as sizeDelta, and
  // both coordinates measured from the parent's top-left corner, anchor (0, 1). Anything set there
  // by hand is lost at layout.
  EXPECT_EQ(rt->sizeDelta, Vec2(100, 50));
  EXPECT_EQ(rt->anchorMin, Vec2(0, 1));
  Rect fresh;
  ASSERT_TRUE(UI::screenRectOf(*cells[3], fresh));
  expectRect(fresh, Rect{200, 250, 100, 50}, "computed on its own");
}

}  // namespace
}  // namespace bs

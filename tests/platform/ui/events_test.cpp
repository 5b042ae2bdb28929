// The event system: what counts as over the UI, who gets a press, a click, a drag.
#include "ui_fixture.h"

namespace bs {
namespace {

using testing::UiTest;

struct OverCase {
  const char* label;
  Vec2 point;
  bool over;
};

// A panel at (100, 100) sized 200 × 100; a text there that is not a raycast target at
// (400, 100); a disabled image at (600, 100); an image under an inactive parent at (800, 100);
// an image with alpha 0 at (1000, 100) (still a target: invisible panels block too).
class PointerOverUI : public UiTest, public ::testing::WithParamInterface<OverCase> {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    Object* root = canvas();
    panel(root, "Panel", Vec2(100, 100), Vec2(200, 100));
    Object* label = box(root, "Label", Vec2(0), Vec2(400, 100), Vec2(200, 100), Vec2(0));
    label->addComponent<Text>().raycastTarget = false;
    panel(root, "Off", Vec2(600, 100), Vec2(200, 100))->getComponent<UiImage>()->setEnabled(false);
    // An empty group at the origin, so the child's position is still a screen position.
    Object* group = box(root, "Group", Vec2(0), Vec2(0), Vec2(0), Vec2(0));
    panel(group, "Inside", Vec2(800, 100), Vec2(200, 100));
    // Only the parent is switched off. The child stays active itself, so the hit test has to take
    // its ancestors into account.
    group->setActive(false);
    // Only the alpha changes; the image stays enabled and remains a raycast target.
    panel(root, "Clear", Vec2(1000, 100), Vec2(200, 100))->getComponent<UiImage>()->color.a = 0;
  }
};

TEST_P(PointerOverUI, SeesOnlyActiveRaycastTargets) {
  // Only moves the pointer, so the answer cannot come from a press.
  moveTo(GetParam().point);
  EXPECT_EQ(EventSystem::isPointerOverUI(), GetParam().over);
}

// The panel covers x 100..300 and y 100..200. Its far corner (300, 200) still counts as inside,
// and one unit further right does not. The other points lie inside the rectangle of the object
// they name, so only that object's state decides the result.
INSTANTIATE_TEST_SUITE_P(Cases, PointerOverUI,
                         ::testing::Values(OverCase{"inside_panel", {150, 150}, true},
                                           OverCase{"panel_edge", {300, 200}, true},
                                           OverCase{"just_outside_panel", {301, 150}, false},
                                           OverCase{"empty_screen", {640, 500}, false},
                                           OverCase{"text_not_a_target", {450, 150}, false},
                                           OverCase{"disabled_image", {650, 150}, false},
                                           OverCase{"under_inactive_parent", {850, 150}, false},
                                           OverCase{"transparent_image", {1050, 150}, true}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(UiTest, TouchesDecideThePointerOverUIWhileTheyLast) {
  Object* root = canvas();
  panel(root, "Panel", Vec2(0), Vec2(100, 100));
  // The mouse rests on the panel throughout. A false answer while the finger is down therefore
  // shows that the touch has taken over.
  Input::moveMouse(Vec2(50, 50));
  Input::touchDown(0, Vec2(500, 500));
  step();
  EXPECT_FALSE(EventSystem::isPointerOverUI()) << "the finger is away from the panel";
  Input::touchUp(0, Vec2(500, 500));
  step();
  // The release takes up the first step; this second one is a frame with no finger in it, where
  // the mouse decides again.
  step();
  EXPECT_TRUE(EventSystem::isPointerOverUI()) << "with no finger down the mouse counts again";
}

TEST_F(UiTest, AClickGoesToTheTopmostButtonInDrawOrder) {
  Object* root = canvas();
  Object* under = button(root, "Under", Vec2(100, 100), Vec2(200, 100));
  // Added after "Under", so it is drawn later and lies on top. They overlap in x 150..300 and y
  // 120..200, which holds (200, 150) but not (120, 110).
  Object* over = button(root, "Over", Vec2(150, 120), Vec2(200, 100));
  std::vector<std::string> seen;
  under->getComponent<Button>()->onClick.addListener([&] { seen.push_back("under"); });
  over->getComponent<Button>()->onClick.addListener([&] { seen.push_back("over"); });
  clickAt(Vec2(200, 150));  // both rectangles
  clickAt(Vec2(120, 110));  // only the lower one
  EXPECT_EQ(seen, (std::vector<std::string>{"over", "under"}));
  // A canvas with a higher sorting order covers both, whatever its creation order.
  Object* top = canvas(1, "Popup");
  top->getComponent<Canvas>()->sortingOrder = 5;
  // A plain image with no click handler. It still takes the hit, so covering a button is enough to
  // block it.
  panel(top, "Blocker", Vec2(0), Vec2(1280, 720));
  root->getComponent<Canvas>()->sortingOrder = 1;
  clickAt(Vec2(200, 150));
  // The count is still 2, so neither button heard the third click.
  EXPECT_EQ(seen.size(), 2u);
}

TEST_F(UiTest, AClickNeedsPressAndReleaseOnTheSameInteractableButton) {
  Object* root = canvas();
  Object* a = button(root, "A", Vec2(100, 100), Vec2(100, 100));
  Object* b = button(root, "B", Vec2(300, 100), Vec2(100, 100));
  int clicksA = 0, clicksB = 0;
  a->getComponent<Button>()->onClick.addListener([&] { clicksA++; });
  b->getComponent<Button>()->onClick.addListener([&] { clicksB++; });
  pressAt(Vec2(150, 150));
  // The release is over B, which never saw the press, so neither button may report a click.
  releaseAt(Vec2(350, 150));
  EXPECT_EQ(clicksA + clicksB, 0) << "pressed on A, released on B";
  // Down and up within one frame still click.
  Input::moveMouse(Vec2(150, 150));
  // Press and release both arrive before the single step, so the button state is already up again
  // when the frame runs. The click must come from the recorded changes, not from the state at the
  // end.
  Input::setMouseButton(0, true);
  Input::setMouseButton(0, false);
  step();
  EXPECT_EQ(clicksA, 1);
  a->getComponent<Button>()->interactable = false;
  clickAt(Vec2(150, 150));
  EXPECT_EQ(clicksA, 1) << "a button that is not interactable ignores clicks";
  // lastClicked names the object the click was delivered to, whether or not its button acted on
  // it.
  EXPECT_EQ(EventSystem::lastClicked(), a) << "the click still arrived at it";
}

TEST_F(UiTest, AClickOnAChildTextReachesTheButtonAbove) {
  Object* root = canvas();
  Object* b = button(root, "Play", Vec2(100, 100), Vec2(200, 80));
  Object* label = createObject("Label", &b->transform());
  // The text keeps its default raycast setting instead of being taken out of hit testing.
  label->addComponent<Text>().text = "Play";
  int clicked = 0;
  b->getComponent<Button>()->onClick.addListener([&] { clicked++; });
  clickAt(Vec2(200, 140));
  EXPECT_EQ(clicked, 1);
  // The click is credited to the object that handles it, not to the child text.
  EXPECT_EQ(EventSystem::lastClicked(), b);
}

// The camera joystick's shape: press, drag and release handlers on one image.
class Pad : public Component, public PointerDownHandler, public PointerUpHandler, public DragHandler {
 public:
  // Records the order of the callbacks, which is what the tests below compare.
  std::vector<std::string> events;
  // Overwritten by each event, so after a full gesture it holds the position of the last one.
  Vec2 lastLocal{0};
  void onPointerDown(PointerEventData& e) override { record("down", e); }
  void onBeginDrag(PointerEventData& e) override { record("begin", e); }
  void onDrag(PointerEventData& e) override { record("drag", e); }
  void onEndDrag(PointerEventData& e) override { record("end", e); }
  void onPointerUp(PointerEventData& e) override { record("up", e); }

 private:
  void record(const char* what, PointerEventData& e) {
    events.push_back(what);
    // Converts the screen position into this rectangle's own coordinates, measured from its pivot,
    // and writes it to lastLocal.
    getComponent<RectTransform>()->screenPointToLocalPoint(e.position, lastLocal);
  }
};

TEST_F(UiTest, PressDragAndReleaseReachTheirHandlersInOrder) {
  Object* root = canvas();
  Object* base = panel(root, "Base", Vec2(100, 100), Vec2(200, 200));
  auto& pad = base->addComponent<Pad>();
  pressAt(Vec2(150, 150));
  // A 5-unit move only counts towards the threshold and produces no event.
  moveTo(Vec2(155, 150));  // below the drag threshold
  // Now 100 units from the press, so the drag begins, and the same move also delivers the first
  // "drag".
  moveTo(Vec2(250, 150));
  moveTo(Vec2(400, 150));  // past the base: the drag stays with it
  releaseAt(Vec2(400, 150));
  // On release "up" comes before "end", so a handler that clears its state in onPointerUp does so
  // while its drag is still open.
  EXPECT_EQ(pad.events, (std::vector<std::string>{"down", "begin", "drag", "drag", "up", "end"}));
  // The release at x 400 minus the base's left edge at 100. The result is beyond the base's width
  // of 200, so it is not clamped.
  EXPECT_NEAR(pad.lastLocal.x, 300, 1e-3) << "local to the base's bottom-left pivot";
}

TEST_F(UiTest, TouchesPressAndDragLikeTheMouse) {
  Object* root = canvas();
  auto& pad = panel(root, "Base", Vec2(100, 100), Vec2(200, 200))->addComponent<Pad>();
  Input::touchDown(0, Vec2(150, 150));
  // A step after each touch call gives every stage its own frame. The single 50-unit move passes
  // the threshold, so it yields both "begin" and "drag".
  step();
  Input::touchMove(0, Vec2(200, 150));
  step();
  Input::touchUp(0, Vec2(200, 150));
  step();
  EXPECT_EQ(pad.events, (std::vector<std::string>{"down", "begin", "drag", "up", "end"}));
}

TEST_F(UiTest, ADragHandledAboveTheButtonCancelsItsClick) {
  Object* root = canvas();
  Object* list = panel(root, "List", Vec2(0), Vec2(600, 600));
  // The drag handler is on the list, the click handler on the item inside it, so one gesture
  // concerns both objects.
  auto& scroller = list->addComponent<Pad>();
  Object* item = button(list, "Item", Vec2(100, 100), Vec2(200, 100));
  int clicked = 0;
  item->getComponent<Button>()->onClick.addListener([&] { clicked++; });
  pressAt(Vec2(150, 150));
  // 30 units pass the drag threshold, yet the pointer is still inside the button, which spans x
  // 100..300. Press and release are on the same button, so only the drag can have cancelled the
  // click.
  moveTo(Vec2(180, 150));
  releaseAt(Vec2(180, 150));
  EXPECT_EQ(clicked, 0);
  // The press began on the item, but the list above it still gets the whole sequence, including
  // "down" and "up".
  EXPECT_EQ(scroller.events, (std::vector<std::string>{"down", "begin", "drag", "up", "end"}));
}

TEST_F(UiTest, ButtonTintFollowsHoverPressAndInteractable) {
  Object* root = canvas();
  auto* b = button(root, "B", Vec2(100, 100), Vec2(100, 100))->getComponent<Button>();
  b->colors.highlightedColor = Color{0.9f, 0.9f, 0.9f, 1};
  b->colors.pressedColor = Color{0.5f, 0.5f, 0.5f, 1};
  EXPECT_EQ(b->currentTint(), b->colors.normalColor);
  moveTo(Vec2(150, 150));
  EXPECT_EQ(b->currentTint(), b->colors.highlightedColor);
  pressAt(Vec2(150, 150));
  EXPECT_EQ(b->currentTint(), b->colors.pressedColor);
  // Leaving while held drops the pressed tint, although the mouse button is still down.
  moveTo(Vec2(500, 500));
  EXPECT_EQ(b->currentTint(), b->colors.normalColor) << "pressed but no longer over it";
  // Releases away from the button, so the next check starts with nothing held or hovered.
  releaseAt(Vec2(500, 500));
  b->interactable = false;
  // No frame runs after the change, so the tint has to reflect interactable at once.
  EXPECT_EQ(b->currentTint(), b->colors.disabledColor);
}

}  // namespace
}  // namespace bs

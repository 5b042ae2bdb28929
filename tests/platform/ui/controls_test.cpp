// Buttons with content bindings, sliders and drop-downs.
#include "platform/core/template.h"
#include "platform/render/health_bar.h"
#include "ui_fixture.h"

namespace bs {
namespace {

using testing::UiTest;

// What bound calls land on.
struct Tally : Component {
  // Static, so it outlives one test. Bindings::TearDown resets it, and the first Tally to awake in
  // the next test can then take it.
  static inline Ref<Tally> instance;
  std::vector<std::string> calls;
  void add(int n) { calls.push_back("add " + std::to_string(n)); }
  // std::to_string prints a float with six decimals, so 0.25 is recorded as "volume 0.250000".
  void volume(float v) { calls.push_back("volume " + std::to_string(v)); }
  // Arguments written in the content come first and the passed event value last: args ["quality"]
  // with value 1 gives "pick quality 1".
  void pick(std::string what, int index) { calls.push_back("pick " + what + " " + std::to_string(index)); }
  void awake() override {
    // The first Tally to awake keeps the slot. The click test depends on this: "Main" is listed
    // before "Other", so a call without a target is expected on Main.
    if (!instance) instance = this;
  }
  static void reflect(TypeBuilder<Tally>& t) {
    // The strings are the names content uses after "Tally.". The instance registered here is where
    // a call goes when it names no target.
    t.operation("add", &Tally::add).operation("volume", &Tally::volume).operation("pick", &Tally::pick).instance(&Tally::instance);
  }
};
BS_REFLECT(Tally);

class Bindings : public UiTest {
 protected:
  void TearDown() override {
    // The handle is cleared before the base fixture tears down, because awake never replaces one
    // that is still set.
    Tally::instance.reset();
    UiTest::TearDown();
  }
  // Goes through the same path as real content: write the JSON, load it as a template, instantiate
  // it. Returns null when nothing was loaded, so callers assert on the result before using it. The
  // file name is fixed, so each call overwrites the previous panel.
  Object* load(const std::string& json) {
    writeContent("Panels/Panel.json", json);
    auto t = Resources::load<Template>("Panels/Panel");
    return t ? t->instantiate() : nullptr;
  }
};

TEST_F(Bindings, AClickRunsTheContentCallsOnTheirTargetsThenTheListeners) {
  Object* root = load(R"({"name": "Canvas", "components": [{"type": "Canvas", "scaleMode": "constantPixelSize"}],
    "children": [
      {"name": "Main", "components": [{"type": "Tally"}]},
      {"name": "Other", "components": [{"type": "Tally"}]},
      {"name": "Buy", "components": [
        {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0], "anchoredPosition": [10, 10], "sizeDelta": [100, 40]},
        {"type": "Image", "color": "#3366cc"},
        {"type": "Button", "onClick": [
          {"call": "Tally.add", "args": [1], "target": "Other"},
          {"call": "Tally.add", "args": [2]}]}]}]})");
  ASSERT_NE(root, nullptr);
  auto* main = root->transform().find("Main")->object().getComponent<Tally>();
  auto* other = root->transform().find("Other")->object().getComponent<Tally>();
  std::vector<std::string> order;
  // The listener adds up the calls both tallies hold at the moment it runs. A total of 2 shows
  // that both content calls had already been made; a listener that ran first would report 0.
  root->transform().find("Buy")->object().getComponent<Button>()->onClick.addListener([&] {
    order.push_back("listener saw " + std::to_string(other->calls.size() + main->calls.size()) + " calls");
  });
  // The button's anchors and pivot are zero and the canvas is unscaled, so it covers x 10..110 and
  // y 10..50, and this point is inside it.
  clickAt(Vec2(50, 30));
  EXPECT_EQ(other->calls, (std::vector<std::string>{"add 1"}));
  EXPECT_EQ(main->calls, (std::vector<std::string>{"add 2"})) << "without a target the type's instance";
  EXPECT_EQ(order, (std::vector<std::string>{"listener saw 2 calls"}));
}

TEST_F(Bindings, ValueEventsPassTheNewValueWhenAsked) {
  // The only Tally is on the root. The slider reaches it with target ".", which therefore stands
  // for the template's root and not the slider's own object; the drop-down names no target and
  // reaches it through the registered instance.
  Object* root = load(R"({"name": "Canvas", "components": [{"type": "Canvas"}, {"type": "Tally"}], "children": [
      {"name": "Volume", "components": [{"type": "Slider", "maxValue": 1,
        "onValueChanged": [{"call": "Tally.volume", "passValue": true, "target": "."}]}]},
      {"name": "Quality", "components": [{"type": "Dropdown", "options": ["Low", "High"],
        "onValueChanged": [{"call": "Tally.pick", "args": ["quality"], "passValue": true}]}]}]})");
  ASSERT_NE(root, nullptr);
  root->transform().find("Volume")->object().getComponent<Slider>()->setValue(0.25f);
  // The new value is the option's index, not its text, so choosing "High" passes 1.
  root->transform().find("Quality")->object().getComponent<Dropdown>()->setValue(1);
  EXPECT_EQ(root->getComponent<Tally>()->calls, (std::vector<std::string>{"volume 0.250000", "pick quality 1"}));
}

struct BadBindingCase {
  const char* label;
  // Raw JSON, pasted in unquoted as the value of "onClick", so a case can also supply the wrong
  // kind of value, such as an object where a list belongs.
  const char* onClick;
  // Where in the content the error must point. List positions count from 0, so the first call's
  // arguments are "/onClick/0/args".
  const char* pathInMessage;
  const char* expectedInMessage;
};

class BadBinding : public Bindings, public ::testing::WithParamInterface<BadBindingCase> {};

TEST_P(BadBinding, FailsWhenTheContentLoads) {
  // The tail after the snippet closes, in order, the Button component, B's component list, B, the
  // children and the root. Tally sits on a sibling named "Tally", so B itself has only a Button;
  // the wrong-target case uses that.
  writeContent("Panels/Bad.json", std::string(R"({"name": "Canvas", "children": [{"name": "Tally", "components": [{"type": "Tally"}]},
      {"name": "B", "components": [{"type": "Button", "onClick": )") + GetParam().onClick + "}]}]}");
  try {
    // Nothing is instantiated here: the mistake must be reported by the load alone.
    Resources::load<Template>("Panels/Bad");
    // Reached only when load returns normally. FAIL records the failure and leaves the test
    // without throwing, so the handler below does not see it.
    FAIL() << "a bad binding must not load";
  } catch (const ContentError& e) {
    const std::string message = e.what();
    EXPECT_NE(message.find(GetParam().pathInMessage), std::string::npos) << message;
    EXPECT_NE(message.find(GetParam().expectedInMessage), std::string::npos) << message;
  }
}

// Each row breaks one rule and keeps the rest valid, so the message can be tied to that rule. For
// example, "x" cannot become the int that add takes, and a click carries no value for passValue to
// hand over. The labels become part of the test names, so they must be unique and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadBinding,
    ::testing::Values(BadBindingCase{"not_a_list", R"({"call": "Tally.add"})", "/onClick", "an array of calls"},
                      BadBindingCase{"unknown_type", R"([{"call": "Nobody.add"}])", "/onClick/0/call", "\"Nobody\" is not one"},
                      BadBindingCase{"unknown_operation", R"([{"call": "Tally.fly"}])", "/onClick/0/call", "\"fly\" is not one"},
                      BadBindingCase{"wrong_arguments", R"([{"call": "Tally.add", "args": ["x"]}])", "/onClick/0/args", "1 argument"},
                      BadBindingCase{"target_without_the_type", R"([{"call": "Tally.add", "args": [1], "target": "B"}])", "/onClick/0/target", "\"B\" has none"},
                      BadBindingCase{"no_value_to_pass", R"([{"call": "Tally.add", "passValue": true}])", "/onClick/0/passValue", "no value"},
                      BadBindingCase{"unknown_key", R"([{"call": "Tally.add", "args": [1], "when": "later"}])", "/onClick/0/when", "one of"}),
    [](const auto& info) { return std::string(info.param.label); });

struct SliderCase {
  const char* label;
  float minValue, maxValue;
  bool wholeNumbers;
  float set;
  float expected;
};

class SliderValues : public UiTest, public ::testing::WithParamInterface<SliderCase> {};

TEST_P(SliderValues, AreClampedToTheRangeAndRoundedForWholeNumbers) {
  const SliderCase& c = GetParam();
  auto& slider = createObject("Slider")->addComponent<Slider>();
  // The range and rounding mode are plain fields and must be set before setValue, which applies
  // them to the incoming number.
  slider.minValue = c.minValue;
  slider.maxValue = c.maxValue;
  slider.wholeNumbers = c.wholeNumbers;
  slider.setValue(c.set);
  EXPECT_FLOAT_EQ(slider.value(), c.expected);
}

// 2.5 giving 3 separates rounding half up from rounding to the even neighbour, which would give 2.
// For 9.7 in 1..5 the result is 5 whether rounding or clamping comes first. The negative range
// shows that 0 is not special: it is above -20 and is pulled down to it.
INSTANTIATE_TEST_SUITE_P(Cases, SliderValues,
                         ::testing::Values(SliderCase{"inside", 0, 1, false, 0.3f, 0.3f},
                                           SliderCase{"below", 0, 1, false, -2, 0},
                                           SliderCase{"above", 0, 1, false, 7, 1},
                                           SliderCase{"whole_rounds_half_up", 0, 10, true, 2.5f, 3},
                                           SliderCase{"whole_rounds_down", 0, 10, true, 2.4f, 2},
                                           SliderCase{"whole_above", 1, 5, true, 9.7f, 5},
                                           SliderCase{"negative_range", -100, -20, false, 0, -20}),
                         [](const auto& info) { return std::string(info.param.label); });

// The comparison is made on the clamped value. Setting 0.5, 0.5, 3, 9 stores 0.5, 0.5, 1, 1, so
// only the first and third calls notify.
TEST_F(UiTest, SliderTellsOnlyRealChanges) {
  auto& slider = createObject("Slider")->addComponent<Slider>();
  std::vector<float> seen;
  slider.onValueChanged.addListener([&](float v) { seen.push_back(v); });
  slider.setValue(0.5f);
  slider.setValue(0.5f);
  slider.setValue(3);  // clamps to 1
  slider.setValue(9);  // still 1
  // Stores the value but skips the listeners, which is why 0.2 is missing from the recorded list
  // yet returned by value().
  slider.setValueWithoutNotify(0.2f);
  EXPECT_EQ(seen, (std::vector<float>{0.5f, 1.0f}));
  EXPECT_FLOAT_EQ(slider.value(), 0.2f);
}

TEST_F(UiTest, AHealthSliderDrivesTheWorldBarOnItsObject) {
  Object* o = createObject("Healthbar");
  auto& bar = o->addComponent<HealthBar>();
  // Nothing links the two components explicitly; being on the same object is enough for the slider
  // to drive the bar.
  auto& slider = o->addComponent<Slider>();
  slider.maxValue = 40;  // the unit's lives
  // The bar receives the position within the range, not the raw value: 10 of 40 is 0.25.
  slider.setValue(10);
  EXPECT_FLOAT_EQ(bar.value, 0.25f);
  // Only listeners are skipped by the quiet setter. The bar still has to follow, here to 40 of 40,
  // which is 1.
  slider.setValueWithoutNotify(40);
  EXPECT_FLOAT_EQ(bar.value, 1);
}

TEST_F(UiTest, SliderFollowsPressAndDragAlongItsTrackAndMovesItsFill) {
  Object* root = canvas();
  Object* s = panel(root, "Volume", Vec2(100, 100), Vec2(200, 20));
  // Created with no size; the anchorMax set below then stretches it over the slider, since a zero
  // sizeDelta between anchors 0 and 1 means exactly the parent's size.
  Object* area = box(s, "Fill Area", Vec2(0), Vec2(0), Vec2(0), Vec2(0));
  auto& areaRt = *area->getComponent<RectTransform>();
  areaRt.anchorMax = Vec2(1, 1);  // fills the slider
  Object* fill = box(area, "Fill", Vec2(0), Vec2(0), Vec2(0), Vec2(0));
  fill->addComponent<UiImage>();
  auto& slider = s->addComponent<Slider>();
  slider.maxValue = 10;
  slider.wholeNumbers = true;
  slider.fillRect = fill->getComponent<RectTransform>();
  // The track runs x 100..300, so 150 is (150 - 100) / 200 = 0.25 of the way, or 2.5 on the 0..10
  // range.
  pressAt(Vec2(150, 110));  // a quarter along
  EXPECT_FLOAT_EQ(slider.value(), 3) << "2.5 rounds to 3";
  moveTo(Vec2(250, 110));
  EXPECT_FLOAT_EQ(slider.value(), 8) << "7.5 rounds to 8";
  // This point is far outside the slider. The press began on it, so it keeps following the drag
  // and clamps to the maximum.
  moveTo(Vec2(900, 110));
  EXPECT_FLOAT_EQ(slider.value(), 10) << "dragged past the end";
  releaseAt(Vec2(900, 110));
  slider.setValue(5);
  // No frame is stepped after setValue, so the layout is run by hand before reading the fill. Half
  // the range gives half of the 200-unit width.
  UI::layout();
  testing::expectRect(fill->getComponent<RectTransform>()->screenRect(), Rect{100, 100, 100, 20});
}

class Dropdowns : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    Object* root = canvas();
    Object* d = panel(root, "Quality", Vec2(100, 400), Vec2(200, 30));
    Object* caption = createObject("Label", &d->transform());
    // Keeps the caption out of hit testing, so clicks on it land on the control behind.
    caption->addComponent<Text>().raycastTarget = false;
    dropdown = &d->addComponent<Dropdown>();
    dropdown->options = {"Low", "Medium", "High"};
    dropdown->captionText = caption->getComponent<Text>();
    // Writes the current option into the caption, so it must come after both the options and
    // captionText are set. The listener is added later, so changes starts out empty.
    dropdown->refreshShownValue();
    dropdown->onValueChanged.addListener([this](int v) { changes.push_back(v); });
    label = caption->getComponent<Text>();
  }
  Dropdown* dropdown = nullptr;
  Text* label = nullptr;
  std::vector<int> changes;
};

TEST_F(Dropdowns, AClickOpensTheListAndAClickOnARowPicksIt) {
  EXPECT_EQ(label->text, "Low");
  clickAt(Vec2(200, 415));
  ASSERT_TRUE(dropdown->isExpanded());
  // With y pointing up, the control covers 400..430. Three rows of 30 hang from its lower edge,
  // giving 310..400.
  testing::expectRect(dropdown->listRect(), Rect{100, 310, 200, 90}, "three 30-unit rows below the control");
  // Far from both the control and its rows, so only the open list can make this point count as UI.
  moveTo(Vec2(640, 700));
  EXPECT_TRUE(EventSystem::isPointerOverUI()) << "the open list covers the screen";
  // Rows count from 0, so this is "High". One click has to close the list, store the index, update
  // the caption and notify once.
  clickAt(centre(dropdown->itemRect(2)));
  EXPECT_FALSE(dropdown->isExpanded());
  EXPECT_EQ(dropdown->value(), 2);
  EXPECT_EQ(label->text, "High");
  EXPECT_EQ(changes, (std::vector<int>{2}));
}

TEST_F(Dropdowns, AClickBesideTheOpenListClosesItAndReachesNothingElse) {
  // Placed clear of the control and its rows, so the click at (650, 150) would hit this button if
  // the open list let it through.
  Object* other = button(&dropdown->object().transform().parent()->object(), "Other", Vec2(600, 100), Vec2(100, 100));
  int clicked = 0;
  other->getComponent<Button>()->onClick.addListener([&] { clicked++; });
  clickAt(Vec2(200, 415));
  ASSERT_TRUE(dropdown->isExpanded());
  clickAt(Vec2(650, 150));
  EXPECT_FALSE(dropdown->isExpanded());
  EXPECT_EQ(clicked, 0);
  EXPECT_TRUE(changes.empty());
  // Picking the row already chosen changes nothing.
  clickAt(Vec2(200, 415));
  // Row 0 is already the value, so the list closes without a notification.
  clickAt(centre(dropdown->itemRect(0)));
  EXPECT_TRUE(changes.empty());
}

TEST_F(Dropdowns, TheListOpensAboveWhenTheScreenEndsBelow) {
  auto* rt = dropdown->getComponent<RectTransform>();
  // Only 40 units remain below the control and the rows need 90, so the list starts at its upper
  // edge instead: 40 + 30 = 70. listRect gives the answer without the list being opened.
  rt->anchoredPosition = Vec2(100, 40);
  testing::expectRect(dropdown->listRect(), Rect{100, 70, 200, 90});
  dropdown->setValue(7);
  EXPECT_EQ(dropdown->value(), 2) << "clamped to the last option";
}

}  // namespace
}  // namespace bs

#pragma once
// A headless 1280×720 screen with fresh input and event state, and helpers that build UI trees
// in code.
#include "platform/core/application.h"
#include "platform/input/input.h"
#include "platform/ui/ui.h"
#include "support/engine_fixture.h"

namespace bs::testing {

class UiTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    Application::setScreenSize(1280, 720);
  }

  // A screen canvas at a fixed scale (pixels per canvas unit).
  Object* canvas(float scale = 1, std::string name = "Canvas") {
    Object* o = createObject(std::move(name));
    auto& c = o->addComponent<Canvas>();
    c.scaleMode = CanvasScaleMode::constantPixelSize;
    c.constantScale = scale;
    return o;
  }

  // A child with a RectTransform anchored at one point of the parent (min = max).
  Object* box(Object* parent, std::string name, Vec2 anchor, Vec2 position, Vec2 size, Vec2 pivot = Vec2(0.5f)) {
    Object* o = createObject(std::move(name), &parent->transform());
    auto& rt = o->addComponent<RectTransform>();
    rt.anchorMin = rt.anchorMax = anchor;
    rt.anchoredPosition = position;
    rt.sizeDelta = size;
    rt.pivot = pivot;
    return o;
  }

  // A box with a raycast-target image: a panel.
  Object* panel(Object* parent, std::string name, Vec2 position, Vec2 size) {
    Object* o = box(parent, std::move(name), Vec2(0), position, size, Vec2(0));
    o->addComponent<Image>();
    return o;
  }

  Object* button(Object* parent, std::string name, Vec2 position, Vec2 size) {
    Object* o = panel(parent, std::move(name), position, size);
    o->addComponent<Button>();
    return o;
  }

  // The pointer to a screen point and the primary button down or up, applied at the next frame.
  void pressAt(Vec2 p) {
    Input::moveMouse(p);
    Input::setMouseButton(0, true);
    step();
  }
  void releaseAt(Vec2 p) {
    Input::moveMouse(p);
    Input::setMouseButton(0, false);
    step();
  }
  void moveTo(Vec2 p) {
    Input::moveMouse(p);
    step();
  }
  void clickAt(Vec2 p) {
    pressAt(p);
    releaseAt(p);
  }
  static Vec2 centre(const Rect& r) { return Vec2(r.x + r.width / 2, r.y + r.height / 2); }
  static Vec2 centreOf(const Object& o) {
    Rect r;
    EXPECT_TRUE(UI::screenRectOf(o, r)) << o.path();
    return centre(r);
  }
};

inline void expectRect(const Rect& actual, const Rect& expected, const std::string& what = "") {
  EXPECT_NEAR(actual.x, expected.x, 1e-3) << what;
  EXPECT_NEAR(actual.y, expected.y, 1e-3) << what;
  EXPECT_NEAR(actual.width, expected.width, 1e-3) << what;
  EXPECT_NEAR(actual.height, expected.height, 1e-3) << what;
}

}  // namespace bs::testing

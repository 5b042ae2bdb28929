// The shipped sandbox scene as the player sees it: the grid view laid out like the field under the
// sandbox camera, the blue square's cells in blue pictures, the side hint readable on its plate.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "combat/Unit.h"
#include "platform/core/picture.h"
#include "platform/core/scene_manager.h"
#include "platform/core/template.h"
#include "platform/input/input.h"
#include "platform/render/camera_component.h"
#include "platform/store/store.h"
#include "platform/ui/graphic.h"
#include "platform/ui/rect_transform.h"
#include "platform/ui/text.h"
#include "sandbox/CharacterPlacement_SB.h"
#include "support/engine_fixture.h"

namespace bs {
namespace {

class ShippedSandbox : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    engine().system<KeyValueStore>().close();  // a fresh in-memory store
    Input::reset();
    SceneManager::loadNow("Sandbox");
    step();
    controller = CharacterPlacement_SB::instance.get();
    ASSERT_NE(controller, nullptr);
  }
  void TearDown() override {
    Input::reset();
    EngineTest::TearDown();
  }

  Object* redCells() const { return controller->field().parts.gridPanel.get(); }
  // The picture objects of a panel's cells that show a unit now.
  static std::vector<Object*> shownPictures(Object* panel) {
    std::vector<Object*> shown;
    for (int i = 0; i < panel->transform().childCount(); i++) {
      Transform& cell = panel->transform().child(i);
      if (cell.childCount() > 0 && cell.child(0).object().activeSelf()) shown.push_back(&cell.child(0).object());
    }
    return shown;
  }
  // Places one unit of the chosen entry through a cell, returns the picture the grid view shows
  // for it: the one picture object that is shown now and was not before.
  Object* placeAndFindItsCell(Vec3 at) {
    Object* panel = at.x > 0 ? redCells() : controller->blueCells();
    const auto before = shownPictures(panel);
    controller->placeUnit(at, true, at.x > 0);
    step();
    for (Object* picture : shownPictures(panel))
      if (std::find(before.begin(), before.end(), picture) == before.end()) return picture;
    return nullptr;
  }

  CharacterPlacement_SB* controller = nullptr;
};

// Cell points near the four corners of each side's square (the squares span x = ±20..±40 and
// z = -10..10 with the shipped catalog).
const Vec3 kCorners[] = {{21, 0, -9}, {39, 0, -9}, {21, 0, 9}, {39, 0, 7}, {-21, 0, -9}, {-39, 0, -9}, {-23, 0, 9}, {-39, 0, 9}};

TEST_F(ShippedSandbox, TheGridViewShowsEveryUnitWhereTheCameraShowsItOnTheField) {
  ASSERT_TRUE(controller->level().grid) << "the shipped sandbox places through its grid";
  controller->showGrid();
  step(2 * 60);  // the grid view has slid in
  struct Seen {
    Vec3 at;
    Vec2 onField;  // screen point of the unit's spot
    Vec2 inGrid;   // screen centre of the cell that shows it
  };
  std::vector<Seen> seen;
  for (const Vec3 at : kCorners) {
    Object* picture = placeAndFindItsCell(at);
    ASSERT_NE(picture, nullptr) << "no cell shows the unit at x " << at.x << ", z " << at.z;
    step(2);  // the layout of the shown picture
    const Rect cell = picture->transform().parent()->object().getComponent<RectTransform>()->screenRect();
    seen.push_back({at, Vec2(Camera::main()->worldToScreenPoint(at)), Vec2(cell.x + cell.width / 2, cell.y + cell.height / 2)});
  }
  // Left of, right of, above and below: of two units in different columns (rows) of the grid view,
  // the one further left (up) there is further left (up) on the field. Units of one column may
  // lean apart on the field, as the camera sees the square in perspective.
  constexpr float kSameLine = 1;  // pixels
  for (const Seen& a : seen)
    for (const Seen& b : seen) {
      const auto where = [&] { return "units at x " + std::to_string(a.at.x) + ", z " + std::to_string(a.at.z) + " and x " +
                                      std::to_string(b.at.x) + ", z " + std::to_string(b.at.z); };
      if (std::fabs(a.inGrid.x - b.inGrid.x) > kSameLine) {
        EXPECT_EQ(a.onField.x < b.onField.x, a.inGrid.x < b.inGrid.x) << where();
      }
      if (std::fabs(a.inGrid.y - b.inGrid.y) > kSameLine) {
        EXPECT_EQ(a.onField.y < b.onField.y, a.inGrid.y < b.inGrid.y) << where();
      }
    }
}

// Pixels of a picture where one colour channel plainly leads the other.
struct Leaning {
  int red = 0, blue = 0;
};
Leaning leaningOf(const Picture& picture) {
  constexpr int kLead = 80;  // of 255
  Leaning l;
  for (size_t i = 0; i + 3 < picture.rgba.size(); i += 4) {
    const int r = picture.rgba[i], b = picture.rgba[i + 2];
    if (picture.rgba[i + 3] < 128) continue;
    if (r > b + kLead) l.red++;
    if (b > r + kLead) l.blue++;
  }
  return l;
}

TEST_F(ShippedSandbox, BlueCellsShowEveryEntryInBluePicturesAndRedCellsInRedOnes) {
  const auto& roster = controller->sandboxRoster();
  ASSERT_FALSE(roster.empty());
  for (int entry = 0; entry < int(roster.size()); entry++) {
    controller->selectTroop(entry);
    Object* red = placeAndFindItsCell(kCorners[0]);
    Object* blue = placeAndFindItsCell(kCorners[4]);
    ASSERT_TRUE(red && blue) << "entry " << entry;
    const Sprite& redPicture = red->getComponent<Image>()->sprite;
    const Sprite& bluePicture = blue->getComponent<Image>()->sprite;
    ASSERT_TRUE(redPicture && bluePicture) << "entry " << entry;
    EXPECT_EQ(redPicture, roster[size_t(entry)].buttonImage) << "a red cell shows the roster's picture";
    const Leaning r = leaningOf(*redPicture.picture), b = leaningOf(*bluePicture.picture);
    EXPECT_GT(b.blue, r.blue) << "entry " << entry << ": " << bluePicture.picture->resourcePath();
    EXPECT_LT(b.red, r.red) << "entry " << entry << ": " << bluePicture.picture->resourcePath();
    controller->eraseUnit(kCorners[0], false, true);
    controller->eraseUnit(kCorners[4], false, true);
    step();
  }
}

// Relative luminance and contrast ratio of two colours, as for text on a background.
float luminance(Color c) {
  const auto channel = [](float v) { return v <= 0.03928f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f); };
  return 0.2126f * channel(c.r) + 0.7152f * channel(c.g) + 0.0722f * channel(c.b);
}
float contrast(Color a, Color b) {
  const float la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}
Color over(Color top, Color under) {
  return {top.r * top.a + under.r * (1 - top.a), top.g * top.a + under.g * (1 - top.a), top.b * top.a + under.b * (1 - top.a), 1};
}

TEST_F(ShippedSandbox, TheSideHintReadsOnItsPlateOverAnySkyOrGround) {
  constexpr float kReadable = 4.5f;  // the usual least contrast for body text
  Text* hint = world().find("Side Hint")->getComponent<Text>();
  ASSERT_NE(hint, nullptr);
  const struct {
    const char* name;
    Vec3 pointed;
    bool erasing;
  } kCases[] = {{"red half", {30, 0, 0}, false}, {"blue half", {-30, 0, 0}, false}, {"erasing", {30, 0, 0}, true}};
  for (const auto& c : kCases) {
    if (c.erasing) controller->erasingMode();
    Input::moveMouse(Vec2(Camera::main()->worldToScreenPoint(c.pointed)));
    step();
    ASSERT_FALSE(hint->text.empty()) << c.name;
    const Image* plate = hint->getComponent<Image>();
    ASSERT_TRUE(plate && plate->enabled()) << c.name << ": the hint has a plate of its own";
    // Whatever lies behind the plate, from black to white.
    for (Color behind : {Color{0, 0, 0, 1}, Color{1, 1, 1, 1}, Color{0.55f, 0.7f, 1, 1}})
      EXPECT_GE(contrast(over(hint->color, over(plate->color, behind)), over(plate->color, behind)), kReadable)
          << c.name << " (\"" << hint->text << "\")";
  }
  controller->erasingMode();
  controller->placeUnit(kCorners[0], true, true);
  controller->startBattle();
  step(2);
  EXPECT_FALSE(hint->getComponent<Image>()->enabled()) << "no empty plate once the battle runs";
}

class ShippedSandboxOnTouch : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    setTouchDevice(true);
    engine().system<KeyValueStore>().close();
    SceneManager::loadNow("Sandbox");
    step(30);
  }
  void TearDown() override {
    setTouchDevice(false);
    EngineTest::TearDown();
  }
};

TEST_F(ShippedSandboxOnTouch, ShowsNoEmptyHintPlate) {
  // No pointer hovers on a touch screen, so the side hint has nothing to say and no plate to show.
  const Object* hint = world().find("Side Hint");
  ASSERT_NE(hint, nullptr);
  const Image* plate = hint->getComponent<Image>();
  const std::string said = hint->getComponent<Text>()->text;
  EXPECT_EQ(plate && plate->enabled(), !said.empty()) << "\"" << said << "\"";
}

TEST_F(ShippedSandbox, EraseModeSaysItTakesTheUnitsOfEitherSide) {
  controller->erasingMode();
  step();
  const std::string said = world().find("Message")->getComponent<Text>()->text;
  EXPECT_NE(said.find("either side"), std::string::npos) << said;
  EXPECT_EQ(said.find("your units"), std::string::npos) << said << ": the sandbox has no side of its own";
}

TEST_F(ShippedSandbox, TheBattleCameraKeepsBothArmiesInThePictureAsTheyMarch) {
  for (const Vec3 at : kCorners) controller->placeUnit(at, true, at.x > 0);
  controller->startBattle();
  step(60);  // the battle camera glides in from the red square
  for (int second = 2; second <= 5; second++) {
    step(60);
    const Camera* camera = Camera::main();
    ASSERT_NE(camera, nullptr);
    for (const Unit* unit : world().findObjectsOfType<Unit>()) {
      if (!unit->enabled() || !(unit->object().compareTag("Knight") || unit->object().compareTag("Enemy"))) continue;
      const Vec3 s = camera->worldToScreenPoint(unit->transform().position());
      EXPECT_TRUE(s.z > 0 && s.x >= 0 && s.x <= camera->view().screenSize.x && s.y >= 0 && s.y <= camera->view().screenSize.y)
          << "second " << second << ": a " << unit->object().tag() << " unit at x " << unit->transform().position().x << " is off screen";
    }
  }
}

}  // namespace
}  // namespace bs

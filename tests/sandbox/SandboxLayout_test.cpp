// Layouts in one process: the field as a layout and back, through the store and through files;
// what a layout that the budget cannot pay leaves out; every kind of bad layout refused whole.
#include "sandbox/SandboxLayout.h"

#include <gtest/gtest.h>

#include <fstream>

#include "data/GLOBAL_VALUE.h"
#include "platform/core/log.h"
#include "sandbox/sandbox_fixture.h"
#include "support/process.h"

namespace bs {
namespace {

using testing::Sandbox;

// Compares the sandbox field with its layout form inside one process. Units are put down by
// pointer clicks, read back as a Layout, and sent through the key-value store or a JSON file and
// back again. The checks compare whole Layout values and the coins left, so they see both what
// stands and what was paid. Save and load calls answer with an error string that is empty on
// success, and a refused load must leave field and coins as they were.
class SandboxLayouts : public Sandbox {
 protected:
  // A red and a blue clubber and a blue giant, placed by pointer.
  void placeThree() {
    readyToPlace();
    clickAt({25, 0, 3});
    clickAt({-25, 0, 3});
    // The clicks above use the entry selected at the start, 01_Clubber; entry 1 is 02_Giant_P.
    // Positive x gives a red unit, negative x a blue one.
    controller->selectTroop(1);
    readyToPlace();
    clickAt({-27, 0, -5});
    // A failed ASSERT leaves only this helper; the calling test runs on into its own checks.
    ASSERT_EQ(controller->field().placed().size(), 3u);
  }
  // Quiet ends as false whatever it was before, so a nested call would end the outer one's silence
  // early.
  std::string quietly(const std::function<std::string()>& act) {
    Log::setQuiet(true);
    std::string error = act();
    Log::setQuiet(false);
    return error;
  }
  static std::string fileWith(const std::string& name, const std::string& text) {
    const std::string path = bs::testing::tempPath(name);
    // The temporary stream dies at the end of this statement, which flushes and closes the file
    // before anyone reads the path.
    std::ofstream(path) << text;
    return path;
  }
};

TEST_F(SandboxLayouts, ASavedLayoutComesBackWithItsSidesKindsPointsAndPrice) {
  placeThree();
  const Layout placed = controller->currentLayout();
  ASSERT_EQ(placed.units.size(), 3u);
  // Units come in the order they were placed. The numbers are x and z of the clicked point {25, 0,
  // 3}, and true stands for red.
  EXPECT_EQ(placed.units[0], (LayoutUnit{"01_Clubber", true, 25, 3}));
  EXPECT_EQ(placed.units[2], (LayoutUnit{"02_Giant_P", false, -27, -5})) << "a blue unit is named by its red twin";
  ASSERT_EQ(controller->saveLayout("Layout 1"), "");
  const std::string file = bs::testing::tempPath("three.json");
  ASSERT_EQ(controller->saveLayoutFile(file), "");

  openSandbox();  // a new match: an empty field
  ASSERT_EQ(controller->loadLayout("Layout 1"), "");
  EXPECT_EQ(controller->currentLayout(), placed);
  EXPECT_EQ(controller->roster().coins(), 460 - 30 - 30 - 50) << "paid like placing by hand";
  EXPECT_EQ(world().countWithTag("Enemy"), 2);

  ASSERT_EQ(controller->loadLayoutFile(file), "") << "loading again replaces what stands";
  EXPECT_EQ(controller->currentLayout(), placed);
  // Charging another 110 on top of the first load would leave 240; 350 shows that the replaced
  // units were paid back.
  EXPECT_EQ(controller->roster().coins(), 350);
  EXPECT_EQ(GLOBAL_VALUE::coins_SB(), 460) << "loading never changes the stored budget";
}

TEST_F(SandboxLayouts, WhatTheBudgetCannotPayIsLeftOutAndSaid) {
  Layout giants;
  // Red and blue alternate, and each pair shares a z: i = 0 and 1 stand at z -5, i = 10 and 11 at
  // z 5. All twelve would cost 600.
  for (int i = 0; i < 12; i++) giants.units.push_back({"02_Giant_P", i % 2 == 0, i % 2 == 0 ? 25.0f : -25.0f, float(2 * (i / 2) - 5)});
  std::string warned;
  // The listener still receives the warning while quietly has the log silenced. It keeps the last
  // one only.
  const int listener = Log::addListener([&](LogLevel level, std::string_view line) {
    if (level == LogLevel::warning) warned = std::string(line);
  });
  const std::string error = quietly([&] { return controller->placeLayout(giants, "giants.json"); });
  // The listener holds warned by reference, so it has to go before the test can return.
  Log::removeListener(listener);
  // Too few coins is no error: the shortfall is told by the warning alone.
  ASSERT_EQ(error, "");
  EXPECT_EQ(controller->field().placed().size(), 9u) << "460 pays nine giants at 50";
  EXPECT_EQ(controller->roster().coins(), 10);
  EXPECT_EQ(warned, "giants.json: Layout placed: 9 of 12 units; 3 left out (not enough coins)");
}

struct BadLayout {
  const char* name;
  std::string text;
  const char* says;  // part of the one error, after the file's name
};

class BadLayouts : public SandboxLayouts, public ::testing::WithParamInterface<BadLayout> {};

TEST_P(BadLayouts, AreRefusedWholeNamingTheFileAndEntryAndLoseNothing) {
  placeThree();
  ASSERT_EQ(controller->saveLayout("Layout 1"), "");
  const Layout before = controller->currentLayout();
  const std::string path = fileWith(std::string(GetParam().name) + ".json", GetParam().text);
  const std::string error = quietly([&] { return controller->loadLayoutFile(path); });
  // Searching backwards from position 0 can only match at 0, so this tests for a prefix.
  EXPECT_EQ(error.rfind(path + ": ", 0), 0u) << error;
  EXPECT_NE(error.find(GetParam().says), std::string::npos) << error;
  // In the UnknownKind row the first entry is good. A loader that placed units while still reading
  // would have changed the field by the time it met the second.
  EXPECT_EQ(controller->currentLayout(), before) << "nothing placed, nothing erased";
  EXPECT_EQ(controller->roster().coins(), 350);
  const auto kept = SandboxLayout::stored(engine().system<KeyValueStore>(), "Layout 1", {"01_Clubber", "02_Giant_P"});
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(*kept, before);
}

// Repeats one valid entry count times at the same point, with a comma before each but the first.
std::string unitsText(size_t count) {
  std::string text = R"({"layout": 1, "units": [)";
  for (size_t i = 0; i < count; i++) text += std::string(i ? "," : "") + R"({"kind": "01_Clubber", "side": "red", "at": [25, 3]})";
  return text + "]}";
}

// 1e300 is proper JSON but far beyond a float, so it is refused at its entry and not by the
// parser. AMillionUnits writes 10,000 entries and then kMaxFileBytes spaces, which puts the file
// over the byte limit whatever the entries take up.
const BadLayout kBadLayouts[] = {
    {"NotJson", "{\"layout\": 1, \"units\": [", "not JSON"},
    {"NaNIsNoJson", R"({"layout": 1, "units": [{"kind": "01_Clubber", "side": "red", "at": [NaN, 3]}]})", "not JSON"},
    {"HugeNumber", R"({"layout": 1, "units": [{"kind": "01_Clubber", "side": "red", "at": [1e300, 3]}]})", "units[0].at"},
    {"UnknownKind", R"({"layout": 1, "units": [{"kind": "01_Clubber", "side": "red", "at": [25, 3]},
                                             {"kind": "99_Dragon", "side": "red", "at": [25, 7]}]})", "units[1]: unknown kind \"99_Dragon\""},
    {"RedOnTheBlueHalf", R"({"layout": 1, "units": [{"kind": "01_Clubber", "side": "red", "at": [-25, 3]}]})", "units[0]: a red unit"},
    {"BlueOnTheRedHalf", R"({"layout": 1, "units": [{"kind": "01_Clubber", "side": "blue", "at": [25, 3]}]})", "units[0]: a blue unit"},
    {"BetweenTheSquares", R"({"layout": 1, "units": [{"kind": "01_Clubber", "side": "blue", "at": [-15, 3]}]})", "units[0]: outside"},
    {"OffTheGround", R"({"layout": 1, "units": [{"kind": "01_Clubber", "side": "red", "at": [39, 200]}]})", "units[0]: outside"},
    {"NoSide", R"({"layout": 1, "units": [{"kind": "01_Clubber", "at": [25, 3]}]})", "units[0].side"},
    {"OtherFormat", R"({"layout": 2, "units": []})", "layout: expected 1"},
    {"TooManyUnits", unitsText(SandboxLayout::kMaxUnits + 1), "units: 401 units"},
    {"AMillionUnits", unitsText(1'000'000 / 100) + std::string(SandboxLayout::kMaxFileBytes, ' '), "at most"},
};
// Each test is called after its row, so row names must be unique and made of letters, digits or
// underscores. They also name the temporary files.
INSTANTIATE_TEST_SUITE_P(Files, BadLayouts, ::testing::ValuesIn(kBadLayouts), [](const auto& info) { return std::string(info.param.name); });

TEST_F(SandboxLayouts, ADamagedStoredLayoutIsOneErrorAndPlacesNothing) {
  placeThree();
  ASSERT_EQ(controller->saveLayout("Layout 1"), "");
  const Layout before = controller->currentLayout();
  const struct {
    const char* key;
    int value;
    const char* says;
  } kDamage[] = {{"layout/Layout 1/count", -3, "count"}, {"layout/Layout 1/1/kind", 7, "unit 1: kind 7"}};
  for (const auto& damage : kDamage) {
    // Saving again repairs the damage of the round before; otherwise the count of -3 would still
    // be there and could hide the bad kind.
    ASSERT_EQ(controller->saveLayout("Layout 1"), "");
    engine().system<KeyValueStore>().setInt(damage.key, damage.value);
    const std::string error = quietly([&] { return controller->loadLayout("Layout 1"); });
    EXPECT_EQ(error.rfind("stored layout \"Layout 1\": ", 0), 0u) << error;
    EXPECT_NE(error.find(damage.says), std::string::npos) << error;
    EXPECT_EQ(controller->currentLayout(), before);
  }
  EXPECT_NE(controller->loadLayout("Never saved"), "");
  // Store keys use the slash as separator, as in layout/Layout 1/count, so a slash in a name would
  // add a level.
  EXPECT_NE(controller->saveLayout("a/b"), "") << "a name is one key part";
}

}  // namespace
}  // namespace bs

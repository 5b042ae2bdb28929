/*
 * Writes small catalogs into a content folder, loads them with LevelData::load and checks the
 * result: the active game, the list each selector returns, the shared instance, empty formation
 * cells and the error for each broken catalog. Content has to be written before load is called.
 * The Catalog fixture does this for a valid catalog, and Selectors and BadCatalog extend it to run
 * one test body over a table of cases. Loading changes the static ActiveGame, so the fixture sets
 * it back after each test.
 */
#include "data/LevelData.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/engine_fixture.h"

namespace bs {
namespace {

// A formation of n × n copies of one enemy.
std::string formation(int n) {
  // For n = 2 the loop runs four times and gives a JSON array of four "Enemies/E" entries. The
  // separator is left out only at i = 0, because JSON allows no leading comma.
  std::string units = "[";
  for (int i = 0; i < n * n; i++) units += std::string(i ? ", " : "") + "\"Enemies/E\"";
  return units + "]";
}

class Catalog : public testing::EngineTest {
 protected:
  // The levels differ in grid size and coins, and each units list has gridSize × gridSize entries,
  // the number of cells the loader demands. chosenGame is spliced into the JSON text as it is, so
  // it must not contain quotes.
  std::shared_ptr<LevelData> loadCatalog(const std::string& chosenGame) {
    // The formations name Enemies/E, so that resource is written before the catalog that refers to
    // it.
    writeContent("Enemies/E.json", "{}");
    writeContent("Level data.json", R"({"asset": "LevelData", "chosenGame": ")" + chosenGame + R"(", "list_charCosts": [10],
      "game1": [{"gridSize": 1, "playerCoins": 10, "units": )" + formation(1) + R"(}],
      "game3": [{"gridSize": 2, "playerCoins": 30, "units": )" + formation(2) + R"(}, {"gridSize": 3, "playerCoins": 31, "units": )" + formation(3) + R"(}],
      "game9": [{"gridSize": 4, "playerCoins": 90, "units": )" + formation(4) + R"(}],
      "list_Enable1": [true], "list_Enable9": [false, true],
      "list_Enable_LV1": [true], "list_Enable_LV9": [true, true],
      "list_localShopCost1": [0], "list_localShopCost9": [999, -3]})");
    return LevelData::load();
  }
  void TearDown() override {
    // ActiveGame is static and outlives the test. Without the reset, a test that loaded "G_3"
    // would leave 3 behind for the next test in the process.
    LevelData::ActiveGame = 1;
    EngineTest::TearDown();
  }
};

TEST_F(Catalog, LoadingDerivesTheActiveGameItsLevelsAndTheColumnNames) {
  auto catalog = loadCatalog("G_3");
  ASSERT_TRUE(catalog);
  EXPECT_EQ(LevelData::ActiveGame, 3);
  EXPECT_EQ(&catalog->levels(), &catalog->game3) << "the very list, not a copy";
  // The index of a name equals its game number: "Setting" fills slot 0, so strGameName[3] is
  // "G_3".
  EXPECT_EQ(catalog->strGameName,
            (std::vector<std::string>{"Setting", "G_1", "G_2", "G_3", "G_4", "G_5", "G_6", "G_7", "G_8", "G_9"}));
}

TEST_F(Catalog, IsOneSharedInstanceAcrossScenes) {
  auto first = loadCatalog("G_1");
  // The change is made through the first pointer and read through another load() call. Parsing the
  // file again would give a different object and lose it.
  first->grid = true;
  EXPECT_EQ(LevelData::load(), first);
  EXPECT_TRUE(LevelData::load()->grid);
}

// index is what the four selectors receive, game is the number of the list they must answer with.
struct SelectorCase {
  int index;
  int game;  // 0: the empty list
};

// Loading and teardown come from Catalog and the case from WithParamInterface, gtest's way to add
// parameters to an existing fixture.
class Selectors : public Catalog, public ::testing::WithParamInterface<SelectorCase> {};

TEST_P(Selectors, MapIndicesToGamesAndZeroToAnEmptyList) {
  auto c = loadCatalog("G_1");
  const int i = GetParam().index;
  // Slot 0 is null so that a game number indexes its own list directly. The case with game 0
  // returns before it reads a table.
  std::vector<EnemyArmyLevel>* games[] = {nullptr, &c->game1, &c->game2, &c->game3, &c->game4, &c->game5,
                                          &c->game6, &c->game7, &c->game8, &c->game9};
  std::vector<bool>* enables[] = {nullptr, &c->list_Enable1, &c->list_Enable2, &c->list_Enable3, &c->list_Enable4,
                                  &c->list_Enable5, &c->list_Enable6, &c->list_Enable7, &c->list_Enable8, &c->list_Enable9};
  std::vector<bool>* levelEnables[] = {nullptr, &c->list_Enable_LV1, &c->list_Enable_LV2, &c->list_Enable_LV3,
                                       &c->list_Enable_LV4, &c->list_Enable_LV5, &c->list_Enable_LV6,
                                       &c->list_Enable_LV7, &c->list_Enable_LV8, &c->list_Enable_LV9};
  std::vector<int>* costs[] = {nullptr, &c->list_localShopCost1, &c->list_localShopCost2, &c->list_localShopCost3,
                               &c->list_localShopCost4, &c->list_localShopCost5, &c->list_localShopCost6,
                               &c->list_localShopCost7, &c->list_localShopCost8, &c->list_localShopCost9};
  // Index 0 belongs to no game, so there is no member to compare addresses with and only emptiness
  // is checked.
  if (GetParam().game == 0) {
    EXPECT_TRUE(c->game_select(i).empty());
    EXPECT_TRUE(c->listEnable_Select(i).empty());
    EXPECT_TRUE(c->listEnable_LV_Select(i).empty());
    EXPECT_TRUE(c->list_localShopCost_Select(i).empty());
    return;
  }
  const int g = GetParam().game;
  // Addresses are compared, not contents. The catalog sets neither game2 nor game5, so a
  // comparison by content could not tell one unset list from the other.
  EXPECT_EQ(&c->game_select(i), games[g]);
  EXPECT_EQ(&c->listEnable_Select(i), enables[g]);
  EXPECT_EQ(&c->listEnable_LV_Select(i), levelEnables[g]);
  EXPECT_EQ(&c->list_localShopCost_Select(i), costs[g]);
}

// An index outside 0 to 9 falls back to game 1; -4, 10 and 12 sample this, with 10 just past the
// last game.
INSTANTIATE_TEST_SUITE_P(Indices, Selectors,
                         ::testing::Values(SelectorCase{0, 0}, SelectorCase{1, 1}, SelectorCase{-4, 1},
                                           SelectorCase{12, 1}, SelectorCase{10, 1}, SelectorCase{2, 2},
                                           SelectorCase{5, 5}, SelectorCase{9, 9}));

TEST_F(Catalog, AnEmptyFormationEntryIsNullAndTheCatalogSpritesAreCut) {
  writeContent("Knights/01_A.json", "{}");
  // The two nulls must keep their places, so the list still has 2 × 2 = 4 entries and the knights
  // stay at cells 0 and 3. No chosenGame is given, so levels() has to work with game 1 as the
  // active one.
  writeContent("Level data.json", R"({"asset": "LevelData", "list_charCosts": [10], "game1": [{"gridSize": 2, "units": ["Knights/01_A", null, null, "Knights/01_A"]}]})");
  auto c = LevelData::load();
  const auto& units = c->levels()[0].units;
  ASSERT_EQ(units.size(), 4u);
  EXPECT_TRUE(units[0]);
  EXPECT_FALSE(units[1]);
  const Sprite s = catalogSprite(nullptr);
  EXPECT_EQ(s.rect, (Rect{0, 0, 116, 116}));
  EXPECT_EQ(s.pivot, Vec2(0.5f, 0.5f));
}

// The catalog check: every change below breaks what the battle, the menu or placement relies on,
// and fails loading at its JSON path.
struct BadCatalogCase {
  // Used as the gtest case name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* label;
  const char* pointer;  // where the change goes in a valid catalog
  nlohmann::json value;  // null removes the key
  // Matched as a piece of the error text right after "Level data.json: at ", so it starts with the
  // JSON path and may stop early, as "/list_charCosts/1: expected" does.
  const char* message;
};

class BadCatalog : public Catalog, public ::testing::WithParamInterface<BadCatalogCase> {};

TEST_P(BadCatalog, FailsLoadingAtItsJsonPath) {
  writeContent("Enemies/E.json", "{}");
  nlohmann::json catalog = nlohmann::json::parse(R"({"asset": "LevelData", "chosenGame": "G_1", "gridSize": 5, "list_charCosts": [10, 20],
    "game1": [{"gridSize": 2, "playerCoins": 60, "units": ["Enemies/E", null, null, "Enemies/E"]}]})");
  const nlohmann::json::json_pointer at(GetParam().pointer);
  // For "/game1" the parent is the root and back() is "game1", so the key itself goes; assigning
  // null would leave it present. Any other value is assigned, which also adds a key the catalog
  // lacks, such as rotationStep.
  if (GetParam().value.is_null()) catalog[at.parent_pointer()].erase(at.back());
  else catalog[at] = GetParam().value;
  writeContent("Level data.json", catalog.dump());
  try {
    LevelData::load();
    FAIL() << "the catalog loaded";
  } catch (const ContentError& e) {
    EXPECT_NE(std::string(e.what()).find(std::string("Level data.json: at ") + GetParam().message), std::string::npos) << e.what();
  }
}

// 4294967296 is 2 to the power of 32 and would become 0 if cut to 32 bits, a valid number of
// coins, so the range has to be checked on the wide value. A gridSize of 3 asks for 9 cells where
// the catalog has 4.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadCatalog,
    ::testing::Values(
        BadCatalogCase{"placement_grid_huge", "/gridSize", 1000000, "/gridSize: expected a whole number from 1 to 50"},
        BadCatalogCase{"placement_grid_negative", "/gridSize", -5, "/gridSize: expected a whole number from 1 to 50"},
        BadCatalogCase{"formation_huge", "/game1/0/gridSize", 1000000, "/game1/0/gridSize: expected a whole number from 1 to 20"},
        BadCatalogCase{"formation_negative", "/game1/0/gridSize", -5, "/game1/0/gridSize: expected"},
        BadCatalogCase{"formation_cells_missing", "/game1/0/gridSize", 3, "/game1/0/units: expected 9 cells"},
        BadCatalogCase{"formation_all_empty", "/game1/0/units", nlohmann::json::parse("[null, null, null, null]"), "/game1/0/units: expected at least one enemy"},
        BadCatalogCase{"negative_coins", "/game1/0/playerCoins", -1, "/game1/0/playerCoins: expected a whole number 0 or more"},
        BadCatalogCase{"coins_that_wrap", "/game1/0/playerCoins", 4294967296, "/game1/0/playerCoins: expected a whole number from"},
        BadCatalogCase{"game1_missing", "/game1", nullptr, "/game1: expected at least one level"},
        BadCatalogCase{"game1_empty", "/game1", nlohmann::json::array(), "/game1: expected at least one level"},
        BadCatalogCase{"chosen_game_without_levels", "/chosenGame", "G_5", "/game5: expected at least one level"},
        BadCatalogCase{"no_unit_costs", "/list_charCosts", nlohmann::json::array(), "/list_charCosts: expected a cost per unit"},
        BadCatalogCase{"negative_unit_cost", "/list_charCosts/1", -20, "/list_charCosts/1: expected"},
        BadCatalogCase{"no_rotation_step", "/rotationStep", 0, "/rotationStep: expected a whole number from 1 to 360"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(Catalog, AContentFolderWithoutTheCatalogFailsTheContentCheck) {
  writeContent("Enemies/E.json", "{}");
  try {
    // The whole content folder is checked here instead of one asset. With no catalog file there is
    // no place inside it to name, so the error carries the root path "/".
    Resources::loadEverything();
    FAIL() << "the check passed without a catalog";
  } catch (const ContentError& e) {
    EXPECT_NE(std::string(e.what()).find("Level data.json: at /: expected an existing resource path"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace bs

#include "data/LevelData.h"

#include <gtest/gtest.h>

#include "support/engine_fixture.h"

namespace bs {
namespace {

class Catalog : public testing::EngineTest {
 protected:
  std::shared_ptr<LevelData> loadCatalog(const std::string& chosenGame) {
    writeContent("Level data.json", R"({"asset": "LevelData", "chosenGame": ")" + chosenGame + R"(",
      "game1": [{"gridSize": 1, "playerCoins": 10}],
      "game3": [{"gridSize": 2, "playerCoins": 30}, {"gridSize": 3, "playerCoins": 31}],
      "game9": [{"gridSize": 4, "playerCoins": 90}],
      "list_Enable1": [true], "list_Enable9": [false, true],
      "list_Enable_LV1": [true], "list_Enable_LV9": [true, true],
      "list_localShopCost1": [0], "list_localShopCost9": [999, -3]})");
    return LevelData::load();
  }
  void TearDown() override {
    LevelData::ActiveGame = 1;
    EngineTest::TearDown();
  }
};

TEST_F(Catalog, LoadingDerivesTheActiveGameItsLevelsAndTheColumnNames) {
  auto catalog = loadCatalog("G_3");
  ASSERT_TRUE(catalog);
  EXPECT_EQ(LevelData::ActiveGame, 3);
  EXPECT_EQ(&catalog->levels(), &catalog->game3) << "the very list, not a copy";
  EXPECT_EQ(catalog->strGameName,
            (std::vector<std::string>{"Setting", "G_1", "G_2", "G_3", "G_4", "G_5", "G_6", "G_7", "G_8", "G_9"}));
}

TEST_F(Catalog, IsOneSharedInstanceAcrossScenes) {
  auto first = loadCatalog("G_1");
  first->grid = true;
  EXPECT_EQ(LevelData::load(), first);
  EXPECT_TRUE(LevelData::load()->grid);
}

struct SelectorCase {
  int index;
  int game;  // 0: the empty list
};

class Selectors : public Catalog, public ::testing::WithParamInterface<SelectorCase> {};

TEST_P(Selectors, MapIndicesToGamesAndZeroToAnEmptyList) {
  auto c = loadCatalog("G_1");
  const int i = GetParam().index;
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
  if (GetParam().game == 0) {
    EXPECT_TRUE(c->game_select(i).empty());
    EXPECT_TRUE(c->listEnable_Select(i).empty());
    EXPECT_TRUE(c->listEnable_LV_Select(i).empty());
    EXPECT_TRUE(c->list_localShopCost_Select(i).empty());
    return;
  }
  const int g = GetParam().game;
  EXPECT_EQ(&c->game_select(i), games[g]);
  EXPECT_EQ(&c->listEnable_Select(i), enables[g]);
  EXPECT_EQ(&c->listEnable_LV_Select(i), levelEnables[g]);
  EXPECT_EQ(&c->list_localShopCost_Select(i), costs[g]);
}

INSTANTIATE_TEST_SUITE_P(Indices, Selectors,
                         ::testing::Values(SelectorCase{0, 0}, SelectorCase{1, 1}, SelectorCase{-4, 1},
                                           SelectorCase{12, 1}, SelectorCase{10, 1}, SelectorCase{2, 2},
                                           SelectorCase{5, 5}, SelectorCase{9, 9}));

TEST_F(Catalog, AnEmptyFormationEntryIsNullAndTheCatalogSpritesAreCut) {
  writeContent("Knights/01_A.json", "{}");
  writeContent("Level data.json", R"({"asset": "LevelData", "game1": [{"gridSize": 2, "units": ["Knights/01_A", null, null, "Knights/01_A"]}]})");
  auto c = LevelData::load();
  const auto& units = c->levels()[0].units;
  ASSERT_EQ(units.size(), 4u);
  EXPECT_TRUE(units[0]);
  EXPECT_FALSE(units[1]);
  const Sprite s = catalogSprite(nullptr);
  EXPECT_EQ(s.rect, (Rect{0, 0, 116, 116}));
  EXPECT_EQ(s.pivot, Vec2(0.5f, 0.5f));
}

}  // namespace
}  // namespace bs

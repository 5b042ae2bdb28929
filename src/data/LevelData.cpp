/*
 * Checks the catalog of levels and unit costs and serves it game by game. Static initialisers
 * register the enum names and a content check, and reflection ties the authored keys to fields.
 * check() refuses values out of range, while onLoad() derives the active game, the game names and
 * the pointer to that game's levels. The selectors hand out the per-game lists by a number from 1
 * to 9, one above the zero-based GameName value.
 */
#include "data/LevelData.h"

#include <algorithm>
#include <limits>

namespace bs {

namespace {
// The constant exists for its initialiser, which registers the names before main() uses them. The
// lists hold names without values, so their order has to follow the enumerators.
const bool enumsRegistered = [] {
  registerEnum<GameName>({"G_1", "G_2", "G_3", "G_4", "G_5", "G_6", "G_7", "G_8", "G_9"});
  registerEnum<UnitTabs>({"Basic", "Archer", "Gun", "Tanker", "Fighter", "Animal", "Magic", "Boss"});
  registerEnum<SceneName>({"m01_Grass", "m02_Sand", "m03_Winter", "m04_BridgeJapan", "m05_Rock", "m06_Hell",
                           "m07_RockBrown", "m08_KOV_WJ", "m09_KOV_Capital", "m10_KOV_Damo", "m11_KOV_JJ",
                           "m12_KOV_luoyang", "m13_KOV_luoyang2", "m14_RTS_Ice", "m15_RTS_Sand", "m16_RTS_Grass",
                           "m17_VYK_MatPhang", "m18_VYK_doc2dau", "m19_VYK_8loVuong", "m20_VYK_chu_I",
                           "m21_VYK_chu_H"});
  return true;
}();

// The game cannot start without its catalog.
const bool catalogRequired = [] {
  // Only the function is stored here. The content root is asked for when the check runs, not
  // during static initialisation, where the order between source files is not fixed.
  Resources::registerContentCheck([] {
    CompileContext ctx;
    ctx.file = (Resources::contentRoot() / "Level data.json").string();
    Resources::loadChecked<LevelData>("Level data", ctx, "LevelData");
  });
  return true;
}();

// Side of the placement grid in half-cells: 2 * gridSize cells of 2 units, so 50 spans 200 units.
constexpr int kMaxPlacementGrid = 50;
// Side of an enemy formation: 20 gives 400 enemies, beyond any battle the game can run.
constexpr int kMaxFormationSide = 20;
constexpr int kFullTurnDegrees = 360;

// Both bounds are inclusive. An upper bound equal to the type's maximum means no upper limit and
// changes the wording: a gridSize of 0 fails with "a whole number from 1 to 20 (not 0)",
// playerCoins of -5 with "a whole number 0 or more (not -5)".
template <class T>
void requireRange(CompileContext& ctx, const char* field, T value, T lo, T hi) {
  if (value >= lo && value <= hi) return;
  const std::string range = hi == std::numeric_limits<T>::max() ? std::to_string(lo) + " or more" : "from " + std::to_string(lo) + " to " + std::to_string(hi);
  ctx.at(field, [&] { ctx.fail("a whole number " + range + " (not " + std::to_string(value) + ")"); });
}

// The test is written as "passes if 0 or more", so a NaN, which compares false with everything, is
// refused as well.
void requireNotNegative(CompileContext& ctx, const char* field, float value) {
  if (value >= 0) return;
  // The lambda promises an int but has no return statement; this relies on fail() not returning.
  ctx.at(field, [&]() -> int { ctx.fail("a number of 0 or more"); });
}

// The order matters: gridSize is bounded before it is squared, so the product is at most 400, and
// the cell count is settled before the cells are searched.
void checkLevel(const EnemyArmyLevel& level, CompileContext& ctx) {
  requireRange(ctx, "gridSize", level.gridSize, 1, kMaxFormationSide);
  const size_t cells = static_cast<size_t>(level.gridSize) * static_cast<size_t>(level.gridSize);
  // A null entry is an empty cell and still counts: gridSize 3 needs nine entries even if only two
  // hold an enemy.
  if (level.units.size() != cells) {
    ctx.at("units", [&]() -> int { ctx.fail(std::to_string(cells) + " cells (gridSize squared), not " + std::to_string(level.units.size())); });
  }
  if (std::none_of(level.units.begin(), level.units.end(), [](const auto& unit) { return unit != nullptr; })) {
    ctx.at("units", [&]() -> int { ctx.fail("at least one enemy"); });
  }
  requireRange(ctx, "playerCoins", level.playerCoins, 0, std::numeric_limits<int>::max());
}
}  // namespace

void LevelData::check(CompileContext& ctx) const {
  requireRange(ctx, "gridSize", gridSize, 1, kMaxPlacementGrid);
  requireRange(ctx, "rotationStep", rotationStep, 1, kFullTurnDegrees);
  requireRange(ctx, "placeRange", placeRange, 1, std::numeric_limits<int>::max());
  requireNotNegative(ctx, "checkRange", checkRange);
  requireNotNegative(ctx, "spawnDelay", spawnDelay);
  requireNotNegative(ctx, "buttonEffectTime", buttonEffectTime);
  // An empty list would pass the loop below without a single test, so it is refused first.
  if (list_charCosts.empty()) ctx.at("list_charCosts", [&]() -> int { ctx.fail("a cost per unit (the list is empty)"); });
  for (size_t i = 0; i < list_charCosts.size(); i++) {
    // The index becomes part of the error's path, so a bad third cost is reported under
    // list_charCosts and then 2. The temporary string behind c_str() lives until requireRange
    // returns.
    ctx.at("list_charCosts", [&] { requireRange(ctx, std::to_string(i).c_str(), list_charCosts[i], 0, std::numeric_limits<int>::max()); return 0; });
  }
  const std::vector<EnemyArmyLevel>* games[] = {&game1, &game2, &game3, &game4, &game5, &game6, &game7, &game8, &game9};
  // The array above must have at least kGameNameCount entries; a new game needs its list added
  // there, in enum order.
  for (int g = 0; g < kGameNameCount; g++) {
    const std::string name = "game" + std::to_string(g + 1);
    const auto& levels = *games[g];
    // Game 1 stands in for any game without levels of its own, and the chosen game is played.
    if (levels.empty() && (g == 0 || g == static_cast<int>(chosenGame))) {
      // With G_4 chosen, g is 3, so an empty game1 or game4 fails here, while an empty game2
      // passes.
      ctx.at(name, [&]() -> int { ctx.fail("at least one level"); });
    }
    for (size_t i = 0; i < levels.size(); i++) {
      ctx.at(name + "/" + std::to_string(i), [&] { checkLevel(levels[i], ctx); return 0; });
    }
  }
}

// The strings are the names the authored data is matched by. A member may be renamed freely as
// long as its string stays.
void Knight_Class::reflect(TypeBuilder<Knight_Class>& t) {
  t.field("name_prefab", &Knight_Class::name_prefab)
      .field("isEnable", &Knight_Class::isEnable)
      .field("Image", &Knight_Class::Image)
      .field("cost", &Knight_Class::cost);
}
BS_REFLECT(Knight_Class);

void EnemyArmyLevel::reflect(TypeBuilder<EnemyArmyLevel>& t) {
  t.field("gridSize", &EnemyArmyLevel::gridSize)
      .field("units", &EnemyArmyLevel::units)
      .field("playerCoins", &EnemyArmyLevel::playerCoins)
      .field("Scene2Load", &EnemyArmyLevel::Scene2Load)
      .field("scene", &EnemyArmyLevel::scene)
      .field("knights", &EnemyArmyLevel::knights)
      .field("list_knightEnable", &EnemyArmyLevel::list_knightEnable)
      .field("list_knight_Class", &EnemyArmyLevel::list_knight_Class);
}
BS_REFLECT(EnemyArmyLevel);

void EnemyArmyLevel_Group::reflect(TypeBuilder<EnemyArmyLevel_Group>& t) {
  t.field("levels", &EnemyArmyLevel_Group::levels).field("isEnable", &EnemyArmyLevel_Group::isEnable);
}
BS_REFLECT(EnemyArmyLevel_Group);

// check() spells several of these names again in its error paths, so a name changed here has to
// change there too. Values worked out by onLoad(), such as strGameName and levels_, are left out
// because they are rebuilt from the fields.
void LevelData::reflect(TypeBuilder<LevelData>& t) {
  t.field("chosenGame", &LevelData::chosenGame)
      .field("Index_GameCurrent", &LevelData::Index_GameCurrent)
      .field("levels_Group", &LevelData::levels_Group)
      .field("list_Comments", &LevelData::list_Comments)
      .field("list_UnitLevel_Sandbox", &LevelData::list_UnitLevel_Sandbox)
      .field("list_TabsEnable", &LevelData::list_TabsEnable)
      .field("list_LocalShopCostEnable", &LevelData::list_LocalShopCostEnable)
      .field("game1", &LevelData::game1)
      .field("game2", &LevelData::game2)
      .field("game3", &LevelData::game3)
      .field("game4", &LevelData::game4)
      .field("game5", &LevelData::game5)
      .field("game6", &LevelData::game6)
      .field("game7", &LevelData::game7)
      .field("game8", &LevelData::game8)
      .field("game9", &LevelData::game9)
      .field("armyToEdit", &LevelData::armyToEdit)
      .field("list_CharacterImages", &LevelData::list_CharacterImages)
      .field("list_charCosts", &LevelData::list_charCosts)
      .field("list_ShopCosts", &LevelData::list_ShopCosts)
      .field("list_Enable1", &LevelData::list_Enable1)
      .field("list_Enable2", &LevelData::list_Enable2)
      .field("list_Enable3", &LevelData::list_Enable3)
      .field("list_Enable4", &LevelData::list_Enable4)
      .field("list_Enable5", &LevelData::list_Enable5)
      .field("list_Enable6", &LevelData::list_Enable6)
      .field("list_Enable7", &LevelData::list_Enable7)
      .field("list_Enable8", &LevelData::list_Enable8)
      .field("list_Enable9", &LevelData::list_Enable9)
      .field("list_Enable_LV1", &LevelData::list_Enable_LV1)
      .field("list_Enable_LV2", &LevelData::list_Enable_LV2)
      .field("list_Enable_LV3", &LevelData::list_Enable_LV3)
      .field("list_Enable_LV4", &LevelData::list_Enable_LV4)
      .field("list_Enable_LV5", &LevelData::list_Enable_LV5)
      .field("list_Enable_LV6", &LevelData::list_Enable_LV6)
      .field("list_Enable_LV7", &LevelData::list_Enable_LV7)
      .field("list_Enable_LV8", &LevelData::list_Enable_LV8)
      .field("list_Enable_LV9", &LevelData::list_Enable_LV9)
      .field("list_localShopCost1", &LevelData::list_localShopCost1)
      .field("list_localShopCost2", &LevelData::list_localShopCost2)
      .field("list_localShopCost3", &LevelData::list_localShopCost3)
      .field("list_localShopCost4", &LevelData::list_localShopCost4)
      .field("list_localShopCost5", &LevelData::list_localShopCost5)
      .field("list_localShopCost6", &LevelData::list_localShopCost6)
      .field("list_localShopCost7", &LevelData::list_localShopCost7)
      .field("list_localShopCost8", &LevelData::list_localShopCost8)
      .field("list_localShopCost9", &LevelData::list_localShopCost9)
      .field("list_unitTabs", &LevelData::list_unitTabs)
      .field("list_unitTabsImage", &LevelData::list_unitTabsImage)
      .field("customImages", &LevelData::customImages)
      .field("spawnDelay", &LevelData::spawnDelay)
      .field("grid", &LevelData::grid)
      .field("buttonHighlight", &LevelData::buttonHighlight)
      .field("tileColor", &LevelData::tileColor)
      .field("invalidPosition", &LevelData::invalidPosition)
      .field("removeColor", &LevelData::removeColor)
      .field("eraseButtonColor", &LevelData::eraseButtonColor)
      .field("selectedPanelColor", &LevelData::selectedPanelColor)
      .field("borderColor", &LevelData::borderColor)
      .field("demoCharacterAlpha", &LevelData::demoCharacterAlpha)
      .field("buttonEffectTime", &LevelData::buttonEffectTime)
      .field("checkRange", &LevelData::checkRange)
      .field("rotationStep", &LevelData::rotationStep)
      .field("placeRange", &LevelData::placeRange)
      .field("gridSize", &LevelData::gridSize)
      .field("snappingKey", &LevelData::snappingKey)
      .field("spreadUnits", &LevelData::spreadUnits);
}
BS_REFLECT(LevelData);

// ActiveGame is set first because XacDinh_Levels() reads it. It is static, so loading a catalog
// also moves the progress keys of GLOBAL_VALUE to the chosen game: G_4 has value 3 and gives
// ActiveGame 4.
void LevelData::onLoad() {
  ActiveGame = static_cast<int>(chosenGame) + 1;
  XacDinh_StrGameName();
  XacDinh_Levels();
}

// Slot 0 is taken by "Setting", so the list is indexed by the one-based game number: slot 4 holds
// "G_4". assign() replaces old contents, so a repeated call does not lengthen it.
void LevelData::XacDinh_StrGameName() {
  strGameName.assign(kGameNameCount + 1, std::string());
  strGameName[0] = "Setting";
  for (int k = 0; k < kGameNameCount; k++) strGameName[static_cast<size_t>(k) + 1] = enumName(static_cast<GameName>(k));
}

// Has to run again after ActiveGame changes, or levels_ keeps pointing at the former game. It
// points into this object's own lists and is valid only as long as the object; a number outside 1
// to 9 leaves it null.
void LevelData::XacDinh_Levels() {
  noLevels_.clear();
  levels_ = nullptr;
  if (ActiveGame >= 1 && ActiveGame <= 9) levels_ = &game_select(ActiveGame);
}

// Numbers 2 to 9 pick their own list, 0 an empty one, and everything else, negative numbers
// included, falls back to game1: 4 gives games[3], which is game4, and 12 gives game1. The result
// is a reference to the catalog's own list, so a change through it changes the loaded catalog. A
// list without levels is returned as it is.
std::vector<EnemyArmyLevel>& LevelData::game_select(int index) {
  std::vector<EnemyArmyLevel>* games[] = {&game1, &game2, &game3, &game4, &game5, &game6, &game7, &game8, &game9};
  if (index == 0) {
    // Cleared on each request, so anything a caller put into the list returned for 0 is gone at
    // the next one.
    emptyLevels_.clear();
    return emptyLevels_;
  }
  return index >= 2 && index <= 9 ? *games[index - 1] : game1;
}

// Follows the numbering of game_select(), with list_Enable1 as the fallback.
std::vector<bool>& LevelData::listEnable_Select(int index) {
  std::vector<bool>* lists[] = {&list_Enable1, &list_Enable2, &list_Enable3, &list_Enable4, &list_Enable5,
                                &list_Enable6, &list_Enable7, &list_Enable8, &list_Enable9};
  if (index == 0) {
    emptyBools_.clear();
    return emptyBools_;
  }
  return index >= 2 && index <= 9 ? *lists[index - 1] : list_Enable1;
}

std::vector<bool>& LevelData::listEnable_LV_Select(int index) {
  std::vector<bool>* lists[] = {&list_Enable_LV1, &list_Enable_LV2, &list_Enable_LV3, &list_Enable_LV4, &list_Enable_LV5,
                                &list_Enable_LV6, &list_Enable_LV7, &list_Enable_LV8, &list_Enable_LV9};
  if (index == 0) {
    // The same scratch list serves listEnable_Select(0), so a request through either selector
    // empties what the other handed out.
    emptyBools_.clear();
    return emptyBools_;
  }
  return index >= 2 && index <= 9 ? *lists[index - 1] : list_Enable_LV1;
}

// Numbered like the other selectors, with list_localShopCost1 as the fallback; its list for 0 is
// separate because it holds ints.
std::vector<int>& LevelData::list_localShopCost_Select(int index) {
  std::vector<int>* lists[] = {&list_localShopCost1, &list_localShopCost2, &list_localShopCost3,
                               &list_localShopCost4, &list_localShopCost5, &list_localShopCost6,
                               &list_localShopCost7, &list_localShopCost8, &list_localShopCost9};
  if (index == 0) {
    emptyInts_.clear();
    return emptyInts_;
  }
  return index >= 2 && index <= 9 ? *lists[index - 1] : list_localShopCost1;
}

// The resource name is the file name without ".json". The content check above names the same
// resource, so the two have to change together.
std::shared_ptr<LevelData> LevelData::load() { return Resources::load<LevelData>("Level data"); }

// The rectangle is a fixed 116 by 116 from the origin, whatever the picture's own size, so catalog
// pictures have to be drawn for it. A null picture is passed on and gives a sprite without one.
Sprite catalogSprite(const std::shared_ptr<Picture>& picture) {
  Sprite s;
  s.picture = picture;
  s.rect = {0, 0, 116, 116};
  s.pivot = {0.5f, 0.5f};
  return s;
}

}  // namespace bs

#include "data/LevelData.h"

namespace bs {

namespace {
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
}  // namespace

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

void LevelData::onLoad() {
  ActiveGame = static_cast<int>(chosenGame) + 1;
  XacDinh_StrGameName();
  XacDinh_Levels();
}

void LevelData::XacDinh_StrGameName() {
  strGameName.assign(kGameNameCount + 1, std::string());
  strGameName[0] = "Setting";
  for (int k = 0; k < kGameNameCount; k++) strGameName[static_cast<size_t>(k) + 1] = enumName(static_cast<GameName>(k));
}

void LevelData::XacDinh_Levels() {
  noLevels_.clear();
  levels_ = nullptr;
  if (ActiveGame >= 1 && ActiveGame <= 9) levels_ = &game_select(ActiveGame);
}

std::vector<EnemyArmyLevel>& LevelData::game_select(int index) {
  std::vector<EnemyArmyLevel>* games[] = {&game1, &game2, &game3, &game4, &game5, &game6, &game7, &game8, &game9};
  if (index == 0) {
    emptyLevels_.clear();
    return emptyLevels_;
  }
  return index >= 2 && index <= 9 ? *games[index - 1] : game1;
}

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
    emptyBools_.clear();
    return emptyBools_;
  }
  return index >= 2 && index <= 9 ? *lists[index - 1] : list_Enable_LV1;
}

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

std::shared_ptr<LevelData> LevelData::load() { return Resources::load<LevelData>("Level data"); }

Sprite catalogSprite(const std::shared_ptr<Picture>& picture) {
  Sprite s;
  s.picture = picture;
  s.rect = {0, 0, 116, 116};
  s.pivot = {0.5f, 0.5f};
  return s;
}

}  // namespace bs

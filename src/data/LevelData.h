#pragma once
// The level catalog "Level data": nine level sets (games), the per-unit tables indexed by a
// template's position in the "Knights" folder, per-game switches and the placement tunables.
#include <memory>
#include <string>
#include <vector>

#include "platform/core/picture.h"
#include "platform/core/reflection.h"
#include "platform/core/template.h"

namespace bs {

enum class GameName { G_1, G_2, G_3, G_4, G_5, G_6, G_7, G_8, G_9 };
inline constexpr int kGameNameCount = 9;

enum class UnitTabs { Basic, Archer, Gun, Tanker, Fighter, Animal, Magic, Boss };

// The battle map scenes; a value's name is the name of the scene it loads.
enum class SceneName {
  m01_Grass, m02_Sand, m03_Winter, m04_BridgeJapan, m05_Rock, m06_Hell, m07_RockBrown,
  m08_KOV_WJ, m09_KOV_Capital, m10_KOV_Damo, m11_KOV_JJ, m12_KOV_luoyang, m13_KOV_luoyang2,
  m14_RTS_Ice, m15_RTS_Sand, m16_RTS_Grass, m17_VYK_MatPhang, m18_VYK_doc2dau, m19_VYK_8loVuong,
  m20_VYK_chu_I, m21_VYK_chu_H
};
inline constexpr int kSceneNameCount = 21;

// Authoring roster entry; not read at run time.
struct Knight_Class {
  std::string name_prefab;
  bool isEnable = false;
  std::shared_ptr<Picture> Image;
  int cost = 0;
  static void reflect(TypeBuilder<Knight_Class>& t);
};

// One campaign level.
struct EnemyArmyLevel {
  // Side length n, in cells, of the enemy formation.
  int gridSize = 0;
  // n * n entries; entry x * n + z is formation row x, column z; null leaves the cell empty.
  std::vector<std::shared_ptr<Template>> units;
  int playerCoins = 0;
  SceneName Scene2Load = SceneName::m01_Grass;
  // Display name of the map (level caption; the menu starts a new page when it changes).
  std::string scene;
  std::vector<std::shared_ptr<Template>> knights;
  // The level's flat roster, per unit index.
  std::vector<bool> list_knightEnable;
  std::vector<Knight_Class> list_knight_Class;
  static void reflect(TypeBuilder<EnemyArmyLevel>& t);
};

// Authoring grouping of levels; not read at run time.
struct EnemyArmyLevel_Group {
  std::vector<EnemyArmyLevel> levels;
  bool isEnable = false;
  static void reflect(TypeBuilder<EnemyArmyLevel_Group>& t);
};

// One entry of the campaign roster (built by the battle controller).
struct Troop {
  bool isEnable = false;
  std::shared_ptr<Template> deployableTroops;
  int shopCosts = 0;   // unlock code: 0 free, 999 rewarded video, -L level L, else diamonds
  int troopCosts = 0;  // coins per placed unit, refunded per erased unit
  Sprite buttonImage;
  UnitTabs unitTabs = UnitTabs::Basic;
  Ref<Object> button;
};

// One entry of the sandbox roster: a template for each side.
struct TroopSB {
  bool isEnable = false;
  std::shared_ptr<Template> deployableKnights;
  std::shared_ptr<Template> deployableEnemies;
  int shopCosts = 0;
  int troopCosts = 0;
  Sprite buttonImage;
  UnitTabs unitTabs = UnitTabs::Basic;
  Ref<Object> button;
};

class LevelData : public DataAsset {
 public:
  // The active game number, 1 to 9; 1 until a catalog is loaded, then chosenGame + 1.
  static inline int ActiveGame = 1;

  GameName chosenGame = GameName::G_1;
  std::vector<std::string> strGameName;  // derived on load: "Setting", "G_1" … "G_9"
  int Index_GameCurrent = 0;
  std::vector<EnemyArmyLevel_Group> levels_Group;
  std::vector<std::string> list_Comments;
  // By game number (entry 0 is the "Setting" column and never read).
  std::vector<bool> list_UnitLevel_Sandbox;
  std::vector<bool> list_TabsEnable;
  std::vector<bool> list_LocalShopCostEnable;

  std::vector<EnemyArmyLevel> game1, game2, game3, game4, game5, game6, game7, game8, game9;
  int armyToEdit = 0;

  // Per unit index.
  std::vector<std::shared_ptr<Picture>> list_CharacterImages;
  std::vector<int> list_charCosts;
  std::vector<int> list_ShopCosts;
  std::vector<bool> list_Enable1, list_Enable2, list_Enable3, list_Enable4, list_Enable5, list_Enable6,
      list_Enable7, list_Enable8, list_Enable9;
  std::vector<bool> list_Enable_LV1, list_Enable_LV2, list_Enable_LV3, list_Enable_LV4, list_Enable_LV5,
      list_Enable_LV6, list_Enable_LV7, list_Enable_LV8, list_Enable_LV9;
  std::vector<int> list_localShopCost1, list_localShopCost2, list_localShopCost3, list_localShopCost4,
      list_localShopCost5, list_localShopCost6, list_localShopCost7, list_localShopCost8, list_localShopCost9;
  std::vector<UnitTabs> list_unitTabs;
  // Per category: tab pictures; its length is the number of categories that get tab buttons.
  std::vector<std::shared_ptr<Picture>> list_unitTabsImage;

  bool customImages = false;
  float spawnDelay = 0.05f;  // seconds after each enemy spawned
  // Grid mode; forced on for the rest of the run on touch devices.
  bool grid = false;
  Color buttonHighlight{1, 0.85f, 0.2f, 1};
  Color tileColor{1, 1, 1, 0.3f};
  Color invalidPosition{1, 0, 0, 0.5f};
  Color removeColor{1, 0.3f, 0.3f, 0.5f};
  Color eraseButtonColor{1, 0.4f, 0.4f, 1};
  Color selectedPanelColor{1, 0.8f, 0.2f, 1};
  Color borderColor{1, 1, 1, 0.8f};
  float demoCharacterAlpha = 0.5f;
  float buttonEffectTime = 0.5f;  // seconds over which the flat roster's buttons appear
  float checkRange = 0.9f;        // world units: a spot is taken when a unit stands closer
  int rotationStep = 45;
  int placeRange = 200;  // world units from the camera that a pointer click may place at
  int gridSize = 8;      // the placement grid has 2 * gridSize cells per side, 2 units each
  std::string snappingKey = "left shift";
  bool spreadUnits = false;

  // The active game's levels: the very list gameN for N = ActiveGame, or an empty list.
  std::vector<EnemyArmyLevel>& levels() { return levels_ ? *levels_ : noLevels_; }

  // Per-game selectors: 0 gives a new empty list, 2..9 that game's list, anything else game 1's.
  std::vector<EnemyArmyLevel>& game_select(int index);
  std::vector<bool>& listEnable_Select(int index);
  std::vector<bool>& listEnable_LV_Select(int index);
  std::vector<int>& list_localShopCost_Select(int index);

  // The catalog's shape and ranges: what the battle, the menu and placement rely on.
  void check(CompileContext& ctx) const override;
  // The loading step: runs each time the catalog is loaded.
  void onLoad() override;

  // The shared catalog (loaded once per run).
  static std::shared_ptr<LevelData> load();
  static void reflect(TypeBuilder<LevelData>& t);

 private:
  void XacDinh_StrGameName();
  void XacDinh_Levels();
  std::vector<EnemyArmyLevel>* levels_ = nullptr;
  std::vector<EnemyArmyLevel> noLevels_;
  std::vector<EnemyArmyLevel> emptyLevels_;
  std::vector<bool> emptyBools_;
  std::vector<int> emptyInts_;
};

// The sprite a roster or tab button cuts from a catalog picture: x 0, y 0, 116 × 116, centred pivot.
Sprite catalogSprite(const std::shared_ptr<Picture>& picture);

}  // namespace bs

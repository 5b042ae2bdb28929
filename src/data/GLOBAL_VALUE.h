#pragma once
// Stored progress and wallet: typed accessors over the key-value store (every call reads or
// writes the store at once; nothing is cached here) and the reward tunables shared by the result
// screens, the sandbox and the ads controller.
#include <string>

namespace bs {

class GLOBAL_VALUE {
 public:
  GLOBAL_VALUE() = delete;

  // Keys. g is LevelData::ActiveGame at the moment of the call.
  static std::string currentLevelKey();         // "level" + g
  static std::string levelReachedKey();         // "level_max" + g
  static std::string unlockLevelKey(int level);  // "level" + g + level
  static std::string boughtKey(const std::string& item);  // "bought" + item

  static int Diamond();  // "diamond", default 10
  static void setDiamond(int value);
  static int CurrentLevel();  // "level" + g, default 0
  static void setCurrentLevel(int value);
  static int LevelReached();  // "level_max" + g, default 0
  static void setLevelReached(int value);
  static void UnlockLevel(int level);
  static bool isLevelUnlocked(int level);
  static int coins_SB();  // "coins_SB", default coins_SB_Default
  static void setCoins_SB(int value);
  static int ChooseReward();  // "ChooseReward", default 1
  static void setChooseReward(int value);
  static bool isBought(const std::string& item);  // true only when the stored value is exactly 1
  static void Bought(const std::string& item);
  static float Volume_Music();  // "volumeMusic", default 0.5
  static void setVolume_Music(float value);
  static float Volume_Voice();  // "volumeVoice", default 1.0
  static void setVolume_Voice(float value);
  static int PickedUnit();  // "PickedUnit", default 1
  static void setPickedUnit(int value);
  static bool DontShowTutorialAgain();  // stored as 1 or 0; true only for exactly 1
  static void setDontShowTutorialAgain(bool value);

  // Tunables, initialised once per program run.
  static inline bool isBlood = true;
  static inline int goldReward = 150;
  static inline int diamondReward = 10;
  // Every victory overwrites it with bonus / 2 + 8.
  static inline int diamondReward_Victory = 20;
  static inline int goldReward_SB = 100;
  static inline int coins_SB_Default = 460;
  // Roster index of the entry last selected.
  static inline int Select_Unit = 0;

  static inline const std::string Points = "Points";
  static inline const std::string Character = "Character";
  static inline bool isSound = true;
  static inline bool isMusic = true;
};

}  // namespace bs

/*
 * Turns each stored value into a getter and setter pair over one key, with the default living in
 * the getter. Progress keys carry the active game's number, so the same call reads another game's
 * progress once LevelData::ActiveGame changes. Wallet, purchase, volume and tutorial keys are
 * shared by all games.
 */
#include "data/GLOBAL_VALUE.h"

#include "data/LevelData.h"
#include "platform/store/store.h"

namespace bs {

namespace {
// Needs a running engine; it is looked up anew on every call, so no reference outlives it.
KeyValueStore& store() { return Engine::running().system<KeyValueStore>(); }
std::string game() { return std::to_string(LevelData::ActiveGame); }
}  // namespace

std::string GLOBAL_VALUE::currentLevelKey() { return "level" + game(); }
std::string GLOBAL_VALUE::levelReachedKey() { return "level_max" + game(); }
// In game 3, level 12 gives "level312", while the current level is under "level3". Games stay
// apart as long as their number has one digit: game 10 would share "level10" with level 0 of game
// 1.
std::string GLOBAL_VALUE::unlockLevelKey(int level) { return "level" + game() + std::to_string(level); }
std::string GLOBAL_VALUE::boughtKey(const std::string& item) { return "bought" + item; }

int GLOBAL_VALUE::Diamond() { return store().getInt("diamond", 10); }
// Writes the whole balance, not a change: to add a reward, read Diamond(), add, and write the sum.
void GLOBAL_VALUE::setDiamond(int value) { store().setInt("diamond", value); }
int GLOBAL_VALUE::CurrentLevel() { return store().getInt(currentLevelKey(), 0); }
void GLOBAL_VALUE::setCurrentLevel(int value) { store().setInt(currentLevelKey(), value); }
int GLOBAL_VALUE::LevelReached() { return store().getInt(levelReachedKey(), 0); }
void GLOBAL_VALUE::setLevelReached(int value) { store().setInt(levelReachedKey(), value); }
void GLOBAL_VALUE::UnlockLevel(int level) { store().setInt(unlockLevelKey(level), 1); }
bool GLOBAL_VALUE::isLevelUnlocked(int level) { return store().getInt(unlockLevelKey(level), 0) == 1; }
// The default is read at the call, so until a balance is first stored, changing coins_SB_Default
// changes the result.
int GLOBAL_VALUE::coins_SB() { return store().getInt("coins_SB", coins_SB_Default); }
void GLOBAL_VALUE::setCoins_SB(int value) { store().setInt("coins_SB", value); }
int GLOBAL_VALUE::ChooseReward() { return store().getInt("ChooseReward", 1); }
void GLOBAL_VALUE::setChooseReward(int value) { store().setInt("ChooseReward", value); }
bool GLOBAL_VALUE::isBought(const std::string& item) { return store().getInt(boughtKey(item), 0) == 1; }
void GLOBAL_VALUE::Bought(const std::string& item) { store().setInt(boughtKey(item), 1); }
float GLOBAL_VALUE::Volume_Music() { return store().getFloat("volumeMusic", 0.5f); }
void GLOBAL_VALUE::setVolume_Music(float value) { store().setFloat("volumeMusic", value); }
float GLOBAL_VALUE::Volume_Voice() { return store().getFloat("volumeVoice", 1.0f); }
void GLOBAL_VALUE::setVolume_Voice(float value) { store().setFloat("volumeVoice", value); }
int GLOBAL_VALUE::PickedUnit() { return store().getInt("PickedUnit", 1); }
void GLOBAL_VALUE::setPickedUnit(int value) { store().setInt("PickedUnit", value); }
bool GLOBAL_VALUE::DontShowTutorialAgain() { return store().getInt("DontShowTutorialAgain", 0) == 1; }
void GLOBAL_VALUE::setDontShowTutorialAgain(bool value) { store().setInt("DontShowTutorialAgain", value ? 1 : 0); }

}  // namespace bs

// Game actions that store several keys, performed by a child process against a real store file
// and killed at random moments: the file must hold every key of an action or none of them.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <ostream>
#include <random>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "data/GLOBAL_VALUE.h"
#include "data/LevelData.h"
#include "platform/core/engine.h"
#include "platform/core/world.h"
#include "platform/store/store.h"
#include "sandbox/Ozo_MenuManager_SB.h"
#include "screens/Ozo_MenuManager.h"
#include "screens/Panel_Fly_Controler.h"
#include "screens/battle_doubles.h"
#include "platform/store/store_test_support.h"

namespace bs {
namespace {

using Stored = std::map<std::string, KeyValueStore::Value>;

// One row: what the store holds before the first action, one action in a fresh scene, and whether
// a file's contents are what a whole number of actions leaves (empty) or not (why not).
struct StoredAction {
  std::string name;
  Stored before;
  std::function<void()> act;
  std::function<std::string(const Stored&)> whole;
};

void PrintTo(const StoredAction& action, std::ostream* out) { *out << action.name; }

int intOf(const Stored& stored, const std::string& key, int absent) {
  auto it = stored.find(key);
  return it == stored.end() ? absent : std::get<int>(it->second);
}

std::string describe(const Stored& stored) {
  std::string text = "{";
  for (const auto& [key, value] : stored) text += " " + key + ": " + std::to_string(std::get<int>(value));
  return text + " }";
}

// A victory on level set 1 moves "level1" on by one, unlocks the new level, raises "level_max1"
// and pays the old level + 2 diamonds over the default 10.
Stored afterVictories(int wins) {
  Stored expected;
  if (wins == 0) return expected;
  int diamonds = 10;
  for (int level = 0; level < wins; ++level) {
    diamonds += level + 2;
    expected["level1" + std::to_string(level + 1)] = 1;
  }
  expected["diamond"] = diamonds;
  expected["level1"] = wins;
  expected["level_max1"] = wins;
  return expected;
}

std::string wholeVictories(const Stored& stored) {
  const int wins = intOf(stored, "level1", 0);
  const Stored expected = afterVictories(wins);
  return stored == expected ? "" : describe(stored) + " is not " + std::to_string(wins) + " whole victories";
}

void win() {
  Object* screens = createObject("Menu Manager");
  screens->addComponent<Ozo_MenuManager>().Victory();
}

constexpr int kPurchaseStartDiamonds = 1000000;

void buyCoins() {
  createObject("Character Placement")->addComponent<testing::FakeCampaign>();
  createObject("Menu Manager")->addComponent<Ozo_MenuManager>().btnUse_Gem();
}

std::string wholePurchases(const Stored& stored) {
  const int spent = kPurchaseStartDiamonds - intOf(stored, "diamond", kPurchaseStartDiamonds);
  const bool whole = stored.size() == 1 && spent >= 0 && spent % Ozo_MenuManager().gemAmount() == 0;
  return whole ? "" : describe(stored) + " is not a whole number of purchases";
}

void buySandboxCoins() { createObject("Menu Manager")->addComponent<Ozo_MenuManager_SB>().btnUse_Gem(); }

// Each sandbox purchase spends its diamonds and raises the stored budget (460 by default) by 100.
std::string wholeSandboxPurchases(const Stored& stored) {
  const int spent = kPurchaseStartDiamonds - intOf(stored, "diamond", kPurchaseStartDiamonds);
  const int purchases = spent / Ozo_MenuManager_SB().gemAmount();
  const bool whole = spent % Ozo_MenuManager_SB().gemAmount() == 0 &&
                     (purchases == 0 ? stored.size() == 1 : intOf(stored, "coins_SB", -1) == 460 + 100 * purchases);
  return whole ? "" : describe(stored) + " is not a whole number of sandbox purchases";
}

// A campaign roster whose every entry costs kUnlockPrice diamonds; an unlock stores its "bought" key.
constexpr int kUnlockPrice = 7;

class PricedRoster : public testing::FakeCampaign, public RosterUnlocks {
 public:
  void Unlock_Selected_ButtonCharacter() override { GLOBAL_VALUE::Bought(std::to_string(GLOBAL_VALUE::Select_Unit)); }
  std::optional<int> shopCostOf(int) const override { return kUnlockPrice; }
  void selectTroop(int) override {}
  void rearmPlacementClick() override {}
};

int unlockedCount() {
  int count = 0;
  for (const auto& [key, value] : Engine::running().system<KeyValueStore>().entries()) count += key.rfind("bought", 0) == 0;
  return count;
}

// Each action buys the next unit with diamonds from the prompt, so unit n is "bought<n>".
void unlockWithDiamonds() {
  createObject("Character Placement")->addComponent<PricedRoster>();
  GLOBAL_VALUE::Select_Unit = unlockedCount();
  createObject("Fly Panels")->addComponent<Panel_Fly_Controler>().btnCharDiamond_unlock();
}

std::string wholeUnlocks(const Stored& stored) {
  const int unlocks = int(stored.size()) - 1;
  bool whole = kPurchaseStartDiamonds - intOf(stored, "diamond", kPurchaseStartDiamonds) == unlocks * kUnlockPrice;
  for (int unit = 0; unit < unlocks; ++unit) whole = whole && intOf(stored, "bought" + std::to_string(unit), 0) == 1;
  return whole ? "" : describe(stored) + " is not a whole number of unlocks";
}

const StoredAction kActions[] = {
    {"DiamondUnlock", {{"diamond", kPurchaseStartDiamonds}}, unlockWithDiamonds, wholeUnlocks},
    {"Victory", {}, win, wholeVictories},
    {"CoinPurchase", {{"diamond", kPurchaseStartDiamonds}}, buyCoins, wholePurchases},
    {"SandboxCoinPurchase", {{"diamond", kPurchaseStartDiamonds}}, buySandboxCoins, wholeSandboxPurchases},
};

// Kills per action; each lands after a random number of finished actions, a random spin later.
constexpr int kKills = 40;
constexpr int kMostActionsBeforeKill = 6;
constexpr int kMostSpinsBeforeKill = 400000;

class StoredActionKills : public ::testing::TestWithParam<StoredAction> {
 protected:
  void SetUp() override {
    KeyValueStore seed;
    ASSERT_TRUE(seed.open(path));
    for (const auto& [key, value] : GetParam().before) seed.setInt(key, std::get<int>(value));
  }

  // The child: acts again and again, one byte down the pipe after each action.
  [[noreturn]] void actForever(int progress) {
    Log::setQuiet(true);
    Engine::running().reset();
    LevelData::ActiveGame = 1;
    if (!Engine::running().system<KeyValueStore>().open(path)) _exit(1);
    for (;;) {
      GetParam().act();
      Engine::running().reset();
      if (::write(progress, "x", 1) != 1) _exit(2);
    }
  }

  // Starts a child, lets it finish `actions` actions, spins, kills it; false when it died first.
  bool actThenKill(int actions, int spins) {
    int ends[2];
    if (pipe(ends) != 0) return false;
    const pid_t child = fork();
    if (child == 0) {
      ::close(ends[0]);
      actForever(ends[1]);
    }
    ::close(ends[1]);
    bool alive = true;
    char byte;
    for (int i = 0; i < actions && alive; ++i) alive = ::read(ends[0], &byte, 1) == 1;
    for (volatile int i = 0; i < spins;) {
      i = i + 1;
    }
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ::close(ends[0]);
    return alive && WIFSIGNALED(status);
  }

  Stored stored() const {
    KeyValueStore reader;
    if (!reader.open(path)) return {{"(the store did not open)", 0}};
    const auto entries = reader.entries();
    return {entries.begin(), entries.end()};
  }

  testing_store::TempFolder folder;
  std::string path = folder.file("store.sqlite");
};

TEST_P(StoredActionKills, AKillAtAnyMomentLeavesAllOfAnActionOrNone) {
  std::mt19937 random(20261224);
  std::uniform_int_distribution<int> actions(1, kMostActionsBeforeKill);
  std::uniform_int_distribution<int> spins(0, kMostSpinsBeforeKill);
  std::set<std::string> states;
  for (int kill = 0; kill < kKills; ++kill) {
    ASSERT_TRUE(actThenKill(actions(random), spins(random))) << "the child died before it was killed";
    const Stored now = stored();
    const std::string fault = GetParam().whole(now);
    ASSERT_EQ(fault, "") << "after kill " << kill + 1;
    states.insert(describe(now));
  }
  EXPECT_GT(states.size(), 1u) << "every kill found the same file: the child never got to act";
}

INSTANTIATE_TEST_SUITE_P(Actions, StoredActionKills, ::testing::ValuesIn(kActions),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace bs

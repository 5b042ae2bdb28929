// Locks of the tabbed roster: the decision from the unlock code and the level reached, the
// prompts a locked button opens, the diamond unlock at the edge of the wallet, and an unlock that
// is still there after the store file was closed and opened again.
#include "placement/CharacterSelector_SB.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>

#include "ads/AdsManager.h"
#include "data/GLOBAL_VALUE.h"
#include "data/LevelData.h"
#include "data/Ozo_Diamond.h"
#include "placement/CharacterPlacement.h"
#include "placement/Character_Tabs_Selector_SB.h"
#include "platform/ads/local_ads.h"
#include "platform/core/scene_manager.h"
#include "platform/core/world.h"
#include "platform/store/store.h"
#include "screens/Panel_Fly_Controler.h"
#include "support/engine_fixture.h"
#include "support/process.h"

namespace bs {
namespace {

using Lock = CharacterSelector_SB::LockStatus;

// A roster button as the template builds it: the lock container with its three badges.
class LockDisplay : public testing::EngineTest {
 protected:
  // The store is closed before the button exists, so the cases start with no store file open. The
  // whole lock tree is built here by hand, without a scene, so a case can call ShowLock() on its
  // own and read the result from the objects.
  void SetUp() override {
    EngineTest::SetUp();
    engine().system<KeyValueStore>().close();
    // The object's name is the roster index. The unlock of this button is therefore kept under
    // "bought4", the key the cases below write and read.
    Object* b = createObject("4");
    button = &b->addComponent<CharacterSelector_SB>();
    Object* lock = createObject("Lock", &b->transform());
    // The container and its badges start hidden, so whatever is visible after ShowLock() was
    // switched on by that call.
    lock->setActive(false);
    button->Lock_parent = lock;
    button->Lock_Level = badge("Level", *lock, button->txtLock_Level);
    // The badge helper gives this one a Text as well, but the button has no field for it, so the
    // reference goes to unused_.
    button->Lock_Ads = badge("Ads", *lock, unused_);
    button->Lock_Diamonds = badge("Diamonds", *lock, button->txtLock_Diamonds);
  }
  // Builds one hidden badge with a Text child, binds that Text to the reference passed in and
  // returns the badge for the caller to store on the button.
  static Object* badge(const char* name, Object& lock, Ref<Text>& text) {
    Object* o = createObject(name, &lock.transform());
    o->setActive(false);
    text = &createObject("Text", &o->transform())->addComponent<Text>();
    return o;
  }
  // Asks for activity in the hierarchy, not of the object alone: a badge that is switched on
  // inside a hidden container does not count as shown.
  bool shown(const Ref<Object>& o) const { return o->activeInHierarchy(); }

  CharacterSelector_SB* button = nullptr;

 private:
  Ref<Text> unused_;
};

// One row gives the inputs (unlock code, level reached, stored value) and everything that must be
// visible or stored afterwards.
struct LockCase {
  const char* name;
  int shopCost;
  int levelReached;
  int storedBought;  // under "bought4"; -1 for none
  Lock status;
  const char* badge;  // "Level", "Ads", "Diamonds" or "" for no lock shown
  const char* text;   // of the badge, when it has one
  bool boughtAfter;
};

class LockDecision : public LockDisplay, public ::testing::WithParamInterface<LockCase> {};

// Sets the level and the stored unlock first, because ShowLock() reads both while it decides. It
// then compares the status, the three badges and the store, so that a right status with a wrong
// badge still fails.
TEST_P(LockDecision, FollowsTheUnlockCodeTheLevelReachedAndTheStoredUnlock) {
  const LockCase& c = GetParam();
  GLOBAL_VALUE::setLevelReached(c.levelReached);
  // With -1 the key is not written at all, which differs from storing 0: the last check of this
  // test needs a key that was never there.
  if (c.storedBought >= 0) engine().system<KeyValueStore>().setInt("bought4", c.storedBought);
  button->ShowLock(c.shopCost);
  EXPECT_EQ(button->lockStatus, c.status);
  // The first character of an empty string is its terminator, so this expects the container to be
  // visible exactly when the case names a badge.
  EXPECT_EQ(shown(button->Lock_parent), *c.badge != 0);
  EXPECT_EQ(shown(button->Lock_Level), std::string(c.badge) == "Level");
  EXPECT_EQ(shown(button->Lock_Ads), std::string(c.badge) == "Ads");
  EXPECT_EQ(shown(button->Lock_Diamonds), std::string(c.badge) == "Diamonds");
  // The label is compared only when its badge is the expected one; what a hidden label holds is
  // left open.
  if (std::string(c.badge) == "Level") { EXPECT_EQ(button->txtLock_Level->text, c.text); }
  if (std::string(c.badge) == "Diamonds") { EXPECT_EQ(button->txtLock_Diamonds->text, c.text); }
  EXPECT_EQ(GLOBAL_VALUE::isBought("4"), c.boughtAfter);
  // Looking at a locked or a free button must leave no key behind. Cases that start with a stored
  // value or end up bought are exempt, since there the key rightly exists.
  if (c.storedBought < 0 && !c.boughtAfter) { EXPECT_FALSE(engine().system<KeyValueStore>().hasKey("bought4")) << "nothing stored"; }
}

// A code of 0 is free, 999 is a video, another positive code is a price and a negative one is a
// level. The level must be passed, not just reached: code -6 stays locked at 6 and is lifted at 7.
// INT_MIN has no positive counterpart in int, so its label "Level 2147483648" requires the
// negation to be done in a wider type.
INSTANTIATE_TEST_SUITE_P(
    Cases, LockDecision,
    ::testing::Values(LockCase{"freeShowsNoLockAndStoresNothing", 0, 0, -1, Lock::noLock, "", "", false},
                      LockCase{"code999IsAVideoNeverAPrice", 999, 0, -1, Lock::Lock_Ads, "Ads", "", false},
                      LockCase{"aPriceInDiamonds", 12, 0, -1, Lock::Lock_Diamonds, "Diamonds", "12", false},
                      LockCase{"levelSixWithSixReachedStaysLocked", -6, 6, -1, Lock::Lock_level, "Level", "Level 6", false},
                      LockCase{"levelSixWithSevenReachedIsLiftedAndStored", -6, 7, -1, Lock::noLock, "", "", true},
                      LockCase{"aStoredUnlockBeatsAnyCode", 999, 0, 1, Lock::noLock, "", "", true},
                      LockCase{"onlyExactlyOneCountsAsBought", 12, 0, 2, Lock::Lock_Diamonds, "Diamonds", "12", false},
                      LockCase{"theLowestIntIsALevelNobodyReaches", INT_MIN, 1000, -1, Lock::Lock_level, "Level",
                               "Level 2147483648", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Unlocks through the button itself, then asks for the decision again with a different code. The
// stored 1 must win over the price of 12, as it does over 999 in the table above.
TEST_F(LockDisplay, UnlockingStoresTheButtonsRosterIndexAndHidesTheLock) {
  button->ShowLock(999);
  button->Unclock_me();
  EXPECT_EQ(button->lockStatus, Lock::noLock);
  EXPECT_FALSE(shown(button->Lock_parent));
  EXPECT_EQ(engine().system<KeyValueStore>().getInt("bought4", 0), 1);
  button->ShowLock(12);  // the code changed later: the unlock holds
  EXPECT_EQ(button->lockStatus, Lock::noLock);
}

// Game 2's campaign battle: its roster is tabbed, with a diamond price on the shieldbearer
// (roster index 3), a level on the brute (4), a video on the boar (5) and a price on the bomber (6).
class TabbedBattle : public testing::EngineTest {
 public:
  static constexpr int kShieldbearer = 3, kBrute = 4, kBoar = 5;
  // These constants are public because the wallet cases are built at namespace scope, outside the
  // class.
  static constexpr int kShieldbearerPrice = 5;

 protected:
  // The catalog is switched before a test opens the battle, since the roster is made from the game
  // chosen at that time.
  void SetUp() override {
    EngineTest::SetUp();
    engine().system<KeyValueStore>().close();
    chooseTheTabbedGame();
  }
  // The catalog is the engine's resource: a reset loads it afresh, with the default game.
  void chooseTheTabbedGame() {
    // The pointer is kept so that TearDown() can restore the same catalog. After an engine reset
    // this must run again, or catalog_ would still point at the old one.
    catalog_ = LevelData::load();
    catalog_->chosenGame = GameName::G_2;
    catalog_->onLoad();
  }
  // The choice of game lives in a shared resource, so it is put back before the engine is torn
  // down; otherwise a later test could start with game 2.
  void TearDown() override {
    catalog_->chosenGame = GameName::G_1;
    catalog_->onLoad();
    EngineTest::TearDown();
  }
  // Loads the scene and lets two frames run before the roster is examined. A failed ASSERT leaves
  // only this helper, so the calling test carries on after it.
  void openBattle() {
    SceneManager::loadNow("m05_Rock");
    step(2);
    ASSERT_TRUE(CharacterPlacement::instance && CharacterPlacement::instance->roster().tabbed());
  }
  // Opens the tab of the entry's category and answers the entry's button.
  CharacterSelector_SB* openTabOf(int index) {
    CharacterPlacement& c = *CharacterPlacement::instance;
    // Tabs are named after the number of their category: an entry whose unitTabs is 2 is looked up
    // under "Tab 2".
    const std::string tab = "Tab " + std::to_string(int(c.roster().entries()[size_t(index)].unitTabs));
    Transform* t = c.roster().parts.characterPanel->transform().find(tab);
    // ASSERT cannot be used in a function that returns a value, so a missing tab is recorded with
    // EXPECT and answered with null. Callers check the pointer before they use the button.
    EXPECT_NE(t, nullptr) << tab;
    if (!t) return nullptr;
    t->object().getComponent<Character_Tabs_Selector_SB>()->btnSelect();
    // The buttons of the tab are looked up only after two more frames, by their roster index as
    // the object name.
    step(2);
    Transform* b = c.roster().parts.CharacterPanel2->transform().find(std::to_string(index));
    EXPECT_NE(b, nullptr) << "button " << index;
    return b ? b->object().getComponent<CharacterSelector_SB>() : nullptr;
  }
  // Dereferences the scene's controller without a check, so it may be called only once
  // openBattle() has succeeded.
  Panel_Fly_Controler& prompts() { return *Panel_Fly_Controler::instance; }

 private:
  std::shared_ptr<LevelData> catalog_;
};

// Goes through the three kinds of lock in one battle. Each round opens a tab, presses a locked
// button, checks its prompt and closes it again, so the next round starts with no prompt on
// screen.
TEST_F(TabbedBattle, EachLockedButtonOpensItsPromptAndAFreeOneSelects) {
  openBattle();
  struct Case {
    int index;
    // Pointers to members let one loop check a different panel and label in each round; a null
    // text marks the video prompt, whose label is not compared.
    Ref<Object> Panel_Fly_Controler::*panel;
    Ref<Text> Panel_Fly_Controler::*text;
    const char* shown;
  };
  for (const Case& c : {Case{kBrute, &Panel_Fly_Controler::Panel_CharLevel, &Panel_Fly_Controler::txtPanel_CharLevel, "Level 6"},
                        Case{kShieldbearer, &Panel_Fly_Controler::Panel_CharDiamond, &Panel_Fly_Controler::txtPanel_CharDiamond, "5"},
                        Case{kBoar, &Panel_Fly_Controler::Panel_CharAds, nullptr, ""}}) {
    CharacterSelector_SB* b = openTabOf(c.index);
    ASSERT_NE(b, nullptr);
    b->Select();
    // Select_Unit is set even for a locked unit, because the prompt's unlock has to know which
    // entry it is for. The roster's own selection must not move.
    EXPECT_EQ(GLOBAL_VALUE::Select_Unit, c.index);
    EXPECT_TRUE((prompts().*c.panel)->activeInHierarchy()) << c.index;
    EXPECT_TRUE(prompts().Panel_Background->activeInHierarchy());
    if (c.text) { EXPECT_EQ((prompts().*c.text)->text, c.shown); }
    EXPECT_NE(CharacterPlacement::instance->roster().selected(), c.index) << "a locked unit is not selected";
    prompts().btnExit();
    // The exit is animated, so the panel is tested for being hidden only after half a second has
    // passed.
    engine().advance(0.5);
    EXPECT_FALSE((prompts().*c.panel)->activeInHierarchy()) << "hidden once it has flown out";
    EXPECT_FALSE(prompts().Panel_Background->activeInHierarchy());
  }
  // Entry 1 carries no lock, so the same press goes straight to the roster's selection.
  CharacterSelector_SB* swordsman = openTabOf(1);
  ASSERT_NE(swordsman, nullptr);
  swordsman->Select();
  EXPECT_EQ(CharacterPlacement::instance->roster().selected(), 1);
}

// One wallet before the attempt, whether the unlock goes through, and the diamonds left
// afterwards.
struct WalletCase {
  const char* name;
  int held;
  bool unlocked;
  int left;
};

class DiamondUnlock : public TabbedBattle, public ::testing::WithParamInterface<WalletCase> {};

// Walks the whole path of a purchase: wallet, tab, prompt, unlock button. It then checks the
// wallet, the stored unlock, the button and the diamond count on screen, which must all agree on
// the same outcome.
TEST_P(DiamondUnlock, PaysThePriceOnlyWhenTheWalletHoldsIt) {
  const WalletCase& c = GetParam();
  GLOBAL_VALUE::setDiamond(c.held);
  openBattle();
  CharacterSelector_SB* b = openTabOf(kShieldbearer);
  ASSERT_NE(b, nullptr);
  b->Select();
  prompts().btnCharDiamond_unlock();
  EXPECT_EQ(GLOBAL_VALUE::Diamond(), c.left);
  EXPECT_EQ(GLOBAL_VALUE::isBought(std::to_string(kShieldbearer)), c.unlocked);
  EXPECT_EQ(b->lockStatus, c.unlocked ? Lock::noLock : Lock::Lock_Diamonds);
  ASSERT_TRUE(Ozo_Diamond::instance);
  EXPECT_EQ(Ozo_Diamond::instance->txtDiamond->text, ": " + std::to_string(c.left)) << "the battle's count follows";
  engine().advance(0.5);
  // The half second gives a successful purchase time to fly its prompt out; after a refusal the
  // same wait must leave the prompt visible.
  EXPECT_EQ(prompts().Panel_CharDiamond->activeInHierarchy(), !c.unlocked) << "a refusal leaves the prompt up";
}

// The price is 5, so the cases sit around that edge: 6 leaves 1, 5 leaves 0 and still buys, and 4
// buys nothing and stays 4.
INSTANTIATE_TEST_SUITE_P(Cases, DiamondUnlock,
                         ::testing::Values(WalletCase{"enough", TabbedBattle::kShieldbearerPrice + 1, true, 1},
                                           WalletCase{"exactlyEnough", TabbedBattle::kShieldbearerPrice, true, 0},
                                           WalletCase{"tooFewSpendsNothing", TabbedBattle::kShieldbearerPrice - 1, false,
                                                      TabbedBattle::kShieldbearerPrice - 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TabbedBattle, AnUnlockAndItsPriceAreInTheStoreFileAndHoldAfterARestart) {
  const std::string file = testing::tempPath("unlock-restart.sqlite");
  // A file left behind by an interrupted run would already hold the unlock, so it is deleted
  // before the store opens it.
  std::filesystem::remove(file);
  ASSERT_TRUE(engine().system<KeyValueStore>().open(file));
  // With 8 diamonds and a price of 5 the file must end up holding 3.
  GLOBAL_VALUE::setDiamond(8);
  openBattle();
  openTabOf(kShieldbearer)->Select();
  prompts().btnCharDiamond_unlock();
  // Closed before the file is read from outside, so that the check sees what was written to disk
  // and not what the running store remembers.
  engine().system<KeyValueStore>().close();
  EXPECT_EQ(testing::storedInt(file, "bought3"), 1);
  EXPECT_EQ(testing::storedInt(file, "diamond"), 3);

  // Stands for the restart: the engine is reset, the tabbed game is chosen again on the fresh
  // catalog, and only the file carries the unlock over.
  engine().reset();
  chooseTheTabbedGame();
  ASSERT_TRUE(engine().system<KeyValueStore>().open(file));
  openBattle();
  CharacterSelector_SB* b = openTabOf(kShieldbearer);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->lockStatus, Lock::noLock);
  EXPECT_FALSE(b->Lock_parent->activeSelf());
  engine().system<KeyValueStore>().close();
  std::filesystem::remove(file);
}

// Closing the tab takes the button away while its index is still the selected unit. The unlock
// must then go to the store by that index, without a button to update.
TEST_F(TabbedBattle, AnUnlockWhoseButtonIsGoneIsStoredAllTheSame) {
  openBattle();
  openTabOf(kBoar);
  GLOBAL_VALUE::Select_Unit = kBoar;
  CharacterPlacement::instance->roster().closeTab();
  step();
  CharacterPlacement::instance->Unlock_Selected_ButtonCharacter();
  EXPECT_TRUE(GLOBAL_VALUE::isBought(std::to_string(kBoar)));
}

TEST_F(TabbedBattle, ThePauseShowsTheStoredVolumesFreezesLaterAndAQuickResumeWins) {
  // Set before the battle opens and different from the 0.5 expected for music, so mixed-up sliders
  // would show.
  GLOBAL_VALUE::setVolume_Voice(0.25f);
  openBattle();
  prompts().btnPause_Game();
  EXPECT_TRUE(prompts().Panel_Pause->activeInHierarchy());
  EXPECT_FLOAT_EQ(prompts().sliderVolume_Music->value(), 0.5f) << "the default music volume";
  EXPECT_FLOAT_EQ(prompts().sliderVolume_Voice->value(), 0.25f);
  EXPECT_EQ(Time::timeScale(), 1) << "the panel drops in first";
  // The freeze follows the panel's drop with a delay: time still runs right after the press and
  // stands still 0.7 seconds later.
  engine().advance(0.7);
  EXPECT_EQ(Time::timeScale(), 0);

  prompts().sliderVolume_Music->setValue(0.8f);  // the slider's own change event stores it
  EXPECT_FLOAT_EQ(GLOBAL_VALUE::Volume_Music(), 0.8f);

  prompts().btnResume();
  EXPECT_EQ(Time::timeScale(), 1);
  engine().advance(0.5);
  EXPECT_FALSE(prompts().Panel_Pause->activeInHierarchy());

  // Resumes after 0.3 seconds, while the freeze is still pending. The full second that follows
  // covers the moment it would have struck, so a freeze that was not cancelled would leave the
  // time scale at 0.
  prompts().btnPause_Game();
  engine().advance(0.3);
  prompts().btnResume();
  engine().advance(1);
  EXPECT_EQ(Time::timeScale(), 1) << "the pending freeze of the pause is cancelled";
}

// Follows a reward from the prompt through the ads manager and the local ads back to the roster,
// with the advertisement scripted to finish one second after it starts.
TEST_F(TabbedBattle, AWatchedVideoUnlocksTheSelectedUnitOfTheCampaignRoster) {
  LocalAds& ads = *engine().subsystem<LocalAds>();
  ads.reset();
  LocalAds::Behaviour b;
  b.outcome = LocalAds::Outcome::finished;
  b.after = 1.0f;
  ads.setBehaviour(b);
  // The manager is created before the battle is loaded, and the assertion after the load proves
  // that it outlived the change of scene.
  createObject("AdsManager")->addComponent<AdsManager>();
  step();
  openBattle();  // the controller came with the menu and stays
  ASSERT_TRUE(AdsManager::instance);

  CharacterSelector_SB* boar = openTabOf(kBoar);
  ASSERT_NE(boar, nullptr);
  boar->Select();
  prompts().btnCharAds_unlock();
  EXPECT_EQ(GLOBAL_VALUE::ChooseReward(), 5);
  EXPECT_TRUE(ads.isShowing());
  // Stops 0.1 seconds short of the video's one second plus the reward delay, where nothing may be
  // unlocked yet. The next 0.2 seconds carry it 0.1 past that point.
  engine().advance(1.0 + AdsManager::kRewardDelay - 0.1);
  EXPECT_FALSE(GLOBAL_VALUE::isBought(std::to_string(kBoar)));
  engine().advance(0.2);
  EXPECT_TRUE(GLOBAL_VALUE::isBought(std::to_string(kBoar)));
  EXPECT_EQ(boar->lockStatus, Lock::noLock);
  // The ads subsystem outlives this test, so its scripted behaviour is cleared for the next one.
  ads.reset();
}

}  // namespace
}  // namespace bs

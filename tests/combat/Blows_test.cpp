// What the attack animation calls: the blow relay, the event relays and the balance switch.
#include <gtest/gtest.h>

#include "combat/Archer.h"
#include "combat/Archer_Ozo.h"
#include "combat/OnSlapHit.h"
#include "combat/OnSlap_Event.h"
#include "combat/Puppet_Ani_Controller.h"
#include "audio/SoundManager.h"
#include "combat/unit_fixture.h"
#include "platform/audio/audio_source.h"

namespace bs {
namespace {

// Counts the callbacks that reach it.
struct CallCounter : Component {
  int calls = 0;
  void Count() { calls++; }
  // The name given here is the part after the dot in the "CallCounter.Count" strings of the unit
  // files below, so the two have to be renamed together.
  static void reflect(TypeBuilder<CallCounter>& t) { t.operation("Count", &CallCounter::Count); }
};
BS_REFLECT(CallCounter);

class Blows : public testing::UnitFixture {
 protected:
  // A red unit facing a blue one, with the blow relay and event relay on the unit object.
  Unit& fighter(const std::string& extra = "") {
    // The text in extra is pasted straight behind the last component, so a value that is not empty
    // has to begin with a comma to keep the JSON valid. Both relays call the same Counter child,
    // so a count alone does not tell which of them ran.
    writeContent("Units/Slapper.json", R"({"base": "Units/Single", "components": [
        {"type": "OnSlapHit", "SlapEvent": [{"target": "Counter", "call": "CallCounter.Count"}]},
        {"type": "OnSlap_Event", "SlapEvenAuto_Distance": 3,
         "SlapEvenAuto": [{"target": "Counter", "call": "CallCounter.Count"}]})" + extra + R"(],
        "children": [{"name": "Counter", "components": [{"type": "CallCounter"}]}]})");
    return spawn("Slapper", Vec3(0));
  }
  // Follows the child by name without a check, so it only works on a unit whose file has a
  // "Counter" child carrying a CallCounter.
  static int counted(Unit& u) { return u.transform().find("Counter")->object().getComponent<CallCounter>()->calls; }
};

struct SlapCase {
  const char* name;
  const char* archer;  // "", "bow" (Archer) or "thrower" (Archer_Ozo)
  // Copied into the relay's isHitTarget. It only makes a difference on an archer: the melee cases
  // leave it false and still land.
  bool landsOnArcher;
  bool withClips;
  // Whether the blue unit loses any lives at all; the amount is not looked at.
  bool lands;
  // The single entry expected from soundsPlayed(): "slap" while the relay has no clips of its own,
  // "thud" once SoundHits holds that clip.
  const char* sound;
};

class SlapHit : public Blows, public ::testing::WithParamInterface<SlapCase> {};

TEST_P(SlapHit, PlaysASoundLandsTheBlowUnlessAnArcherAndRunsTheCallbacks) {
  const SlapCase& c = GetParam();
  Unit& red = fighter();
  Unit& blue = spawn("SingleBlue", Vec3(0, 0, 1));
  // The bow and the thrower are separate component types, so each needs its own case to show that
  // the relay recognises both as archers.
  if (std::string_view(c.archer) == "bow") red.object().addComponent<Archer>();
  if (std::string_view(c.archer) == "thrower") red.object().addComponent<Archer_Ozo>();
  auto* relay = red.getComponent<OnSlapHit>();
  relay->isHitTarget = c.landsOnArcher;
  if (c.withClips) relay->SoundHits = {clip("thud")};
  fixedSteps();
  relay->SlapHit_Go();
  // Relies on the blue unit having 100 lives before the blow: anything below that counts as
  // landed.
  EXPECT_EQ(blue.lives < 100, c.lands);
  EXPECT_EQ(soundsPlayed(), std::vector<std::string>{c.sound});
  // The callbacks run even when the blow itself is withheld from an archer. Exactly 1 also leaves
  // no room for a call from the auto event, although blue stands 1 unit away, inside its distance
  // of 3.
  EXPECT_EQ(counted(red), 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, SlapHit,
                         ::testing::Values(SlapCase{"Melee", "", false, false, true, "kill:slap"},
                                           SlapCase{"MeleeWithOwnClips", "", false, true, true, "kill:thud"},
                                           SlapCase{"Archer", "bow", false, false, false, "kill:slap"},
                                           SlapCase{"ArcherToldToLand", "bow", true, false, true, "kill:slap"},
                                           SlapCase{"Thrower", "thrower", false, false, false, "kill:slap"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Blows, WithoutASoundManagerTheBlowStillLands) {
  Unit& red = fighter();
  Unit& blue = spawn("SingleBlue", Vec3(0, 0, 1));
  // The manager goes before any step is run, so the units have had steps and a frame without it by
  // the time the blow is struck.
  destroy(&sounds->object());
  fixedSteps();
  step();
  red.getComponent<OnSlapHit>()->SlapHit_Go();
  EXPECT_LT(blue.lives, 100);
}

TEST_F(Blows, ABlowsShortLivedChildPlayerIsGoneASecondLater) {
  Unit& red = fighter();
  spawn("SingleBlue", Vec3(0, 0, 1));
  fixedSteps();
  auto* relay = red.getComponent<OnSlapHit>();
  relay->SoundHits = {clip("thud")};
  relay->SlapHit_Go();
  ASSERT_EQ(soundsPlayed(), std::vector<std::string>{"kill:thud"});
  // 1.1 s is just past the one second of the test's name. The list has to be empty again, so
  // soundsPlayed() follows the players that still exist and is no history of what was heard.
  Engine::running().advance(1.1);
  EXPECT_EQ(soundsPlayed(), std::vector<std::string>{});
}

struct AutoEventCase {
  const char* name;
  float distance;  // to the target, 0: not measured yet
  bool fires;
};

class AutoEvent : public Blows, public ::testing::WithParamInterface<AutoEventCase> {};

TEST_P(AutoEvent, RunsOnceWhenTheUnitFirstComesStrictlyCloserThanItsDistance) {
  Unit& red = fighter();
  fixedSteps();
  // No enemy is spawned here, so the test writes the distance itself. The event's limit is 3: 2.9
  // fires, exactly 3 does not, and 0 does not either, because it means "not measured" and not
  // "very close".
  red.DistanceToTarget = GetParam().distance;
  step(2);
  EXPECT_EQ(counted(red), GetParam().fires ? 1 : 0);
  // Now every case is inside the limit. The three that had not fired go from 0 to 1, while
  // "Closer", which fired at 2.9, has to stay at 1.
  red.DistanceToTarget = 1;
  step(2);
  EXPECT_EQ(counted(red), 1) << "at most once, and always once it comes close";
}

INSTANTIATE_TEST_SUITE_P(Distances, AutoEvent,
                         ::testing::Values(AutoEventCase{"NotMeasured", 0, false}, AutoEventCase{"Exactly", 3, false},
                                           AutoEventCase{"Closer", 2.9f, true}, AutoEventCase{"Farther", 7, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Blows, EventRelaysRunTheirListsAndFreeObjectsKeepingTheirPose) {
  writeContent("Units/Thrower.json", R"({"base": "Units/Single", "components": [
      {"type": "OnSlap_Event", "SlapEvent2": [{"target": "Counter", "call": "CallCounter.Count"}]}],
      "children": [{"name": "Counter", "components": [{"type": "CallCounter"}]},
                   {"name": "Spear", "position": [0, 1, 1]}]})");
  Unit& u = spawn("Thrower", Vec3(5, 0, 0));
  auto* relay = u.getComponent<OnSlap_Event>();
  // The file fills only SlapEvent2, so this first relay finds nothing to call. The count of 0
  // shows that the two events keep separate lists.
  relay->SlapHit_Event();
  EXPECT_EQ(counted(u), 0);
  relay->SlapHit_Event2();
  EXPECT_EQ(counted(u), 1);
  Object& spear = u.transform().find("Spear")->object();
  relay->Make_it_Free_Path("Spear");
  EXPECT_EQ(spear.transform().parent(), nullptr);
  // The unit stands at (5, 0, 0) and the spear at (0, 1, 1) within it, which makes (5, 1, 1) in
  // the world. Had the detached spear kept its local numbers instead, it would have jumped to (0,
  // 1, 1).
  EXPECT_EQ(spear.transform().position(), Vec3(5, 1, 1));
}

TEST_F(Blows, TheBalanceSwitchSetsTheUnitsLostBalanceFlag) {
  writeContent("Units/Balanced.json", R"({"base": "Units/Puppet", "children": [
      {"name": "Ragdoll", "components": [{"type": "Puppet_Ani_Controller"}]}]})");
  Unit& u = spawn("Balanced", Vec3(0));
  fixedSteps();
  // The file hangs "Ragdoll" under its root object, so the search starts from the root and not
  // from the unit.
  auto* balance = u.transform().root()->find("Ragdoll")->object().getComponent<Puppet_Ani_Controller>();
  // Nothing in the test sets this link: the controller has found its unit by itself during the
  // steps. The flag checks below depend on it.
  ASSERT_EQ(balance->unit.get(), &u);
  // The flag is the opposite of the argument: not attacking means balance lost, attacking means
  // balance kept.
  balance->Ani_SetAttacking(false);
  EXPECT_TRUE(u.isPuppet_LoseBalance);
  balance->Ani_SetAttacking(true);
  EXPECT_FALSE(u.isPuppet_LoseBalance);
}

}  // namespace
}  // namespace bs

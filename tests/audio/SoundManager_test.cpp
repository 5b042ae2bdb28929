/*
 * Exercises the sound manager in two ways: most tests use the null audio backend and read clips,
 * volumes and child players, while the last ones mix real samples through a loopback device and
 * measure them. Managers are built bare with test clips or from the game's template. Volumes
 * stored before a manager's first frame apply in that frame; later changes need a raised flag,
 * found through the global sceneVolumeFlags hook. That hook often refers to a test's locals, so
 * both fixtures clear it before anything else is torn down.
 */
#include "audio/SoundManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "audio/VolumeChangeFlags.h"
#include "data/GLOBAL_VALUE.h"
#include "platform/audio/audio.h"
#include "platform/core/random.h"
#include "platform/core/template.h"
#include "platform/store/store.h"
#include "support/engine_fixture.h"
#include "support/listening.h"

namespace bs {
namespace {

// A sine at half of full scale with 44100 samples a second; two seconds give 88200 samples.
std::vector<float> tone(float hz, float seconds) {
  std::vector<float> out(size_t(seconds * 44100));
  for (size_t i = 0; i < out.size(); ++i) out[i] = 0.5f * std::sin(6.2831853f * hz * float(i) / 44100.0f);
  return out;
}

// Two seconds outlast a child player's one second, so a sound that stops with its child was cut
// off and did not simply run out.
ClipRef toneClip(const std::string& name) { return AudioClip::fromSamples(name, tone(440, 2.0f)); }

// An empty reference becomes "(none)", so a missing clip shows up in a failed comparison instead
// of being dereferenced.
std::vector<std::string> namesOf(const std::vector<ClipRef>& clips) {
  std::vector<std::string> names;
  for (const ClipRef& clip : clips) names.push_back(clip ? clip->name() : "(none)");
  return names;
}

// Direct children only, in sibling order, so tests can compare which sounds were accepted and in
// what order.
std::vector<std::string> childNames(const Transform& parent) {
  std::vector<std::string> names;
  for (int i = 0; i < parent.childCount(); ++i) names.push_back(parent.child(i).object().name());
  return names;
}

// The scene's game manager as far as the sound manager sees it: it owns the flags by deriving
// from them, and answers the lookup while it lives.
struct FlagsOwningManager : Component, VolumeChangeFlags {
  // The reference empties when the component is destroyed, so a lookup through it then yields null
  // and not a dead pointer.
  static inline Ref<FlagsOwningManager> instance;
  void awake() override { instance = this; }
  // Registers the inherited flags as fields of this type, which lets a template set them by name.
  static void reflect(TypeBuilder<FlagsOwningManager>& t) {
    t.field("isVolumeMusic_Change", &FlagsOwningManager::isVolumeMusic_Change)
        .field("isVolumeVoice_Change", &FlagsOwningManager::isVolumeVoice_Change);
  }
};
// Needed so that the template written in a test can name this type as a component.
BS_REFLECT(FlagsOwningManager);

class SoundManagerTest : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // These tests read the state of the players and never the mixed sound, so the null backend is
    // enough.
    ASSERT_TRUE(Audio::open({Audio::Backend::null}));
    engine().system<KeyValueStore>().close();  // a fresh in-memory store
    // With no lookup set, a manager runs as in a scene without a game manager; tests that need
    // flags install their own.
    sceneVolumeFlags = nullptr;
  }
  void TearDown() override {
    // Comes first because the flags a test's lookup points to were locals of the test body and are
    // already gone.
    sceneVolumeFlags = nullptr;
    EngineTest::TearDown();
    engine().system<KeyValueStore>().close();
    Audio::close();
    AudioClip::clearCache();
  }

  // A manager with its effects player, as the content template makes it, started.
  SoundManager& makeManager(const std::string& name = "SoundManager") {
    Object* o = createObject(name);
    // The player is added before the manager, so it is already on the object when the manager
    // wakes and starts.
    o->addComponent<AudioSource>().setPlayOnAwake(false);
    auto& manager = o->addComponent<SoundManager>();
    step();
    return manager;
  }
  // The manager of the game's own template, started.
  SoundManager& contentManager() {
    Object* o = instantiate(Resources::load<Template>("SoundManager"), {0, 0, 0}, Quat(1, 0, 0, 0));
    // EXPECT is used because ASSERT works only in functions that return void. If the template is
    // missing, the lines below still run.
    EXPECT_TRUE(o);
    step();
    return *o->getComponent<SoundManager>();
  }
  // Lets the game clock run past the children's lifetime.
  void outliveChildren() { engine().advance(SoundManager::kChildLifetime + 0.1); }

  // The names matter: a child player is named after its clip, and the cap on similar sounds is
  // tested with them.
  ClipRef hit = toneClip("hit");
  ClipRef clang = toneClip("clang");
  ClipRef thud = toneClip("thud");
};

// ---- the named sounds ---------------------------------------------------------------------------

struct NamedSoundCase {
  // The name under which the operation is reflected, spelled exactly as registered; it also names
  // the test case.
  const char* operation;
  const char* clip;  // the file of content/audio the game's template plays for it
};

class NamedSounds : public SoundManagerTest, public ::testing::WithParamInterface<NamedSoundCase> {};

// Calls go through reflection by name, so an operation that is missing from the registration fails
// here even if the method exists.
TEST_P(NamedSounds, EachPlaysItsClipOnceOnTheEffectsPlayer) {
  SoundManager& manager = contentManager();
  ASSERT_TRUE(manager.AuSource);
  ASSERT_TRUE(callOperation(manager, GetParam().operation));
  EXPECT_EQ(namesOf(manager.AuSource->oneShotClips()), std::vector<std::string>{GetParam().clip});
  EXPECT_EQ(manager.transform().childCount(), 0) << "named sounds need no child players";
}

INSTANTIATE_TEST_SUITE_P(GameTemplate, NamedSounds,
                         ::testing::Values(NamedSoundCase{"soundHitBlue", "reward_chime"},
                                           NamedSoundCase{"soundClick", "click"},
                                           NamedSoundCase{"soundDoubeClick", "place_pop"},
                                           NamedSoundCase{"soundVictory", "victory"},
                                           NamedSoundCase{"soundLose", "defeat"},
                                           NamedSoundCase{"soundTada", "tada"},
                                           NamedSoundCase{"soundNotEnoughCoin", "not_enough_coins"},
                                           NamedSoundCase{"soundMenuBeep", "menu_beep"},
                                           NamedSoundCase{"soundSquish", "squish"},
                                           NamedSoundCase{"soundHello", "greeting_1"}),
                         [](const auto& info) { return std::string(info.param.operation); });

// The music volume of 0.5 is the default of a fresh store, so this check depends on the store that
// SetUp closed and emptied.
TEST_F(SoundManagerTest, TheMenuHasAManagerThatFindsAndLevelsItsMusic) {
  engine().loadSceneNow("Menu");
  step();
  SoundManager* manager = SoundManager::instance.get();
  ASSERT_TRUE(manager);
  ASSERT_TRUE(manager->AuSoundThemes);
  EXPECT_EQ(manager->AuSoundThemes->object().name(), "Sound Themes");
  EXPECT_TRUE(manager->AuSoundThemes->isPlaying());
  EXPECT_TRUE(manager->AuSoundThemes->loop());
  EXPECT_FLOAT_EQ(manager->AuSoundThemes->volume(), 0.5f);
  EXPECT_EQ(manager->myClips.size(), 10u);
}

// The list holds three entries with the middle one empty. soundClick meets the empty entry and
// soundHello one past the end, and both stay silent; sound() plays the clip it is given without
// using the list. Four of the six calls are therefore heard, in call order.
TEST_F(SoundManagerTest, OneShotsOverlapAndMissingClipsPlayNothing) {
  SoundManager& manager = makeManager();
  manager.myClips = {hit, nullptr, clang};  // the rest of the ten are missing
  manager.soundHitBlue();
  manager.soundClick();
  manager.soundDoubeClick();
  manager.soundHitBlue();
  manager.soundHello();
  manager.sound(thud);
  EXPECT_EQ(namesOf(manager.AuSource->oneShotClips()), (std::vector<std::string>{"hit", "clang", "hit", "thud"}));
}

// When the second manager goes, the slot becomes empty; it does not fall back to the first, which
// is still alive.
TEST_F(SoundManagerTest, TheManagerThatWokeLastIsTheInstance) {
  SoundManager& first = makeManager("First");
  EXPECT_EQ(SoundManager::instance.get(), &first);
  SoundManager& second = makeManager("Second");
  EXPECT_EQ(SoundManager::instance.get(), &second);
  destroy(&second.object());
  step();
  EXPECT_FALSE(SoundManager::instance) << "a manager gone leaves no dangling slot";
}

// ---- volumes ------------------------------------------------------------------------------------

TEST_F(SoundManagerTest, AFreshStoreGivesMusicHalfAndEffectsFullAndSoundThemesIsFoundByName) {
  // Must exist before makeManager(), which runs the manager's first frame; by the end of that
  // frame the music player has been found.
  Object* themes = createObject("Sound Themes");
  auto& music = themes->addComponent<AudioSource>();
  SoundManager& manager = makeManager();
  EXPECT_EQ(manager.AuSoundThemes.get(), &music);
  EXPECT_FLOAT_EQ(music.volume(), 0.5f);
  EXPECT_FLOAT_EQ(manager.AuSource->volume(), 1.0f);
}

TEST_F(SoundManagerTest, ASetMusicPlayerWinsOverSoundThemesAndStoredVolumesApplyAtTheFirstFrame) {
  GLOBAL_VALUE::setVolume_Music(0.3f);
  GLOBAL_VALUE::setVolume_Voice(0.7f);
  auto& byName = createObject("Sound Themes")->addComponent<AudioSource>();
  auto& chosen = createObject("Battle music")->addComponent<AudioSource>();
  Object* o = createObject("SoundManager");
  o->addComponent<AudioSource>();
  auto& manager = o->addComponent<SoundManager>();
  // Set after the component is added but before its first frame, as a scene's own reference would
  // be, so the search by name has to respect it.
  manager.AuSoundThemes = &chosen;
  step();
  EXPECT_FLOAT_EQ(chosen.volume(), 0.3f);
  // A player's volume is 1 until something sets it, which shows that the manager never touched
  // this one.
  EXPECT_FLOAT_EQ(byName.volume(), 1.0f) << "left alone";
  EXPECT_FLOAT_EQ(manager.AuSource->volume(), 0.7f);
}

TEST_F(SoundManagerTest, RaisedFlagsApplyTheStoredVolumesOnTheNextFrameAndAreCleared) {
  // Declared before the manager and read through the lookup on each later frame, so it has to
  // outlive the last step of the test.
  VolumeChangeFlags flags;
  sceneVolumeFlags = [&] { return &flags; };
  auto& music = createObject("Sound Themes")->addComponent<AudioSource>();
  SoundManager& manager = makeManager();
  EXPECT_FALSE(flags.isVolumeMusic_Change) << "both start raised and are taken in the first frame";
  EXPECT_FALSE(flags.isVolumeVoice_Change);

  // The pause panel: stored first, flag raised after; the time scale is 0 while it is open.
  Time::setTimeScale(0);
  GLOBAL_VALUE::setVolume_Voice(0.25f);
  flags.isVolumeVoice_Change = true;
  GLOBAL_VALUE::setVolume_Music(0.1f);  // stored, but its flag stays down
  EXPECT_FLOAT_EQ(manager.AuSource->volume(), 1.0f) << "not at once";
  step();
  EXPECT_FLOAT_EQ(manager.AuSource->volume(), 0.25f);
  EXPECT_FALSE(flags.isVolumeVoice_Change);
  // The stored music volume is already 0.1, but the player keeps 0.5 until the music flag goes up
  // as well.
  EXPECT_FLOAT_EQ(music.volume(), 0.5f) << "no flag, no change";

  flags.isVolumeMusic_Change = true;
  step();
  EXPECT_FLOAT_EQ(music.volume(), 0.1f);
  EXPECT_FALSE(flags.isVolumeMusic_Change);
}

// First there is no lookup at all, then one whose flag is down. In both cases the stored 0.4 must
// not reach the player.
TEST_F(SoundManagerTest, WithoutAGameManagerStoredChangesAreNotWatched) {
  SoundManager& manager = makeManager();
  GLOBAL_VALUE::setVolume_Voice(0.4f);
  step(3);
  EXPECT_FLOAT_EQ(manager.AuSource->volume(), 1.0f);

  VolumeChangeFlags flags;
  // A new flags object starts with both flags raised, so this one has to be lowered by hand.
  flags.isVolumeVoice_Change = false;
  sceneVolumeFlags = [&] { return &flags; };
  step();
  EXPECT_FLOAT_EQ(manager.AuSource->volume(), 1.0f) << "a game manager with its flag down changes nothing either";
}

TEST_F(SoundManagerTest, AManagerDerivingTheFlagsIsWatchedWhileItLives) {
  sceneVolumeFlags = []() -> VolumeChangeFlags* { return FlagsOwningManager::instance.get(); };
  // Both volumes differ from the defaults of 0.5 and 1, so the later checks can tell a stored
  // value from a default.
  GLOBAL_VALUE::setVolume_Music(0.2f);
  GLOBAL_VALUE::setVolume_Voice(0.3f);
  // Only the music flag is written, so the checks below can show both a value set by content and
  // one left at its raised default.
  writeContent("GameManager.json", R"({"components": [{"type": "FlagsOwningManager", "isVolumeMusic_Change": false}]})");
  Object* gameManager = instantiate(Resources::load<Template>("GameManager"), {0, 0, 0}, Quat(1, 0, 0, 0));
  ASSERT_TRUE(gameManager);
  auto& flags = *gameManager->getComponent<FlagsOwningManager>();
  EXPECT_FALSE(flags.isVolumeMusic_Change) << "content sets the inherited flags";
  EXPECT_TRUE(flags.isVolumeVoice_Change);
  auto& music = createObject("Sound Themes")->addComponent<AudioSource>();
  SoundManager& manager = makeManager();
  EXPECT_FALSE(flags.isVolumeVoice_Change);

  GLOBAL_VALUE::setVolume_Voice(0.9f);
  flags.isVolumeVoice_Change = true;
  step();
  EXPECT_FLOAT_EQ(manager.AuSource->volume(), 0.9f);

  // The music flag was down from the start, so this 0.2 was applied by the manager's first frame
  // and not through a flag.
  EXPECT_FLOAT_EQ(music.volume(), 0.2f);

  // Gone with its flags: the manager must not keep reading them (the sanitizer build would say so).
  destroy(gameManager);
  // Several frames, so the manager also runs after the destruction has taken effect.
  step(3);
  EXPECT_FLOAT_EQ(manager.AuSource->volume(), 0.9f);
}

// The children are separate players, so silence has to reach them too: a new child takes over the
// effects volume, here 0.
TEST_F(SoundManagerTest, EffectsVolumeZeroSilencesNamedSoundsAndChildPlayers) {
  VolumeChangeFlags flags;
  sceneVolumeFlags = [&] { return &flags; };
  SoundManager& manager = makeManager();
  manager.myClips = {hit};
  GLOBAL_VALUE::setVolume_Voice(0.0f);
  flags.isVolumeVoice_Change = true;
  step();
  manager.sound_and_kill(clang);
  ASSERT_EQ(manager.transform().childCount(), 1);
  EXPECT_FLOAT_EQ(manager.transform().child(0).object().getComponent<AudioSource>()->volume(), 0.0f);
  EXPECT_FLOAT_EQ(manager.AuSource->volume(), 0.0f);
}

// The child's position decides and not its name, so "Music" has to be created before "Other".
TEST_F(SoundManagerTest, MuteDisablesTheFirstChildsPlayerOnly) {
  SoundManager& manager = makeManager();
  Object* music = createObject("Music", &manager.transform());
  auto& musicPlayer = music->addComponent<AudioSource>();
  musicPlayer.setClip(toneClip("theme"));
  musicPlayer.setLoop(true);
  musicPlayer.play();
  auto& second = createObject("Other", &manager.transform())->addComponent<AudioSource>();

  manager.Onclick_Mute(true);
  EXPECT_FALSE(musicPlayer.enabled());
  EXPECT_FALSE(musicPlayer.isPlaying());
  EXPECT_TRUE(second.enabled());
  EXPECT_TRUE(manager.AuSource->enabled()) << "the effects player is not muted";
  // Unmuting goes through the reflected operation with a JSON argument, which also checks that the
  // boolean arrives as false.
  ASSERT_TRUE(callOperation(manager, "Onclick_Mute", Json::array({false})));
  EXPECT_TRUE(musicPlayer.enabled());
}

// ---- capped child players -----------------------------------------------------------------------

TEST_F(SoundManagerTest, AChildPlayerIsNamedLikeItsClipPlaysItAtTheEffectsVolumeAndLivesOneSecond) {
  GLOBAL_VALUE::setVolume_Voice(0.6f);
  SoundManager& manager = makeManager();
  manager.sound_and_kill(hit);
  ASSERT_EQ(manager.transform().childCount(), 1);
  Object& child = manager.transform().child(0).object();
  // A reference that empties when the object is destroyed; the plain reference above must not be
  // used after that.
  const Ref<Object> kept = &child;
  EXPECT_EQ(child.name(), "hit");
  auto* player = child.getComponent<AudioSource>();
  ASSERT_TRUE(player);
  EXPECT_FLOAT_EQ(player->volume(), 0.6f);
  EXPECT_EQ(namesOf(player->oneShotClips()), std::vector<std::string>{"hit"});
  EXPECT_TRUE(manager.AuSource->oneShotClips().empty());

  // Checked at 0.9 s and again at 1.1 s, on either side of the one-second lifetime.
  engine().advance(0.9);
  EXPECT_TRUE(kept);
  engine().advance(0.2);
  EXPECT_FALSE(kept);
  EXPECT_EQ(Audio::oneShotsPlaying(), 0) << "the two-second clip is cut off with its player";
}

// The results fit caps of 2 similar and 5 in all. Of seven hits three are accepted, because the
// third finds two, which is not above the cap. Two clangs bring the total to five, the first thud
// makes six, and the other thuds are refused by the total although only one thud exists.
TEST_F(SoundManagerTest, SevenSameClipHitsInOneFrameMakeThreeChildrenThenSixInAllUntilTheyExpire) {
  SoundManager& manager = makeManager();
  Transform& self = manager.transform();
  for (int i = 0; i < 7; ++i) manager.sound_and_kill(hit);
  EXPECT_EQ(childNames(self), (std::vector<std::string>{"hit", "hit", "hit"}));
  for (const ClipRef& clip : {clang, clang, thud, thud, thud}) manager.sound_and_kill(clip);
  EXPECT_EQ(childNames(self), (std::vector<std::string>{"hit", "hit", "hit", "clang", "clang", "thud"}));
  manager.sound_and_kill(thud);
  EXPECT_EQ(self.childCount(), 6) << "over the total cap";

  outliveChildren();
  EXPECT_EQ(self.childCount(), 0);
  manager.sound_and_kill(hit);
  EXPECT_EQ(childNames(self), std::vector<std::string>{"hit"});
}

struct CapCase {
  int similar, total;
  // Limited by whichever cap is reached first, so a low total also holds back a single clip.
  int sameClipAccepted;  // of many requests for one clip
  // The clips all have different names, so only the total cap can refuse one.
  int allAccepted;       // of many requests over many clips
};

void PrintTo(const CapCase& c, std::ostream* os) {
  *os << "caps similar " << c.similar << ", total " << c.total;
}

class Caps : public SoundManagerTest, public ::testing::WithParamInterface<CapCase> {};

// Both tests drop only above the cap, so each admits one more than its number.
TEST_P(Caps, DropOnlyWhenTheCountIsAlreadyAboveTheCap) {
  SoundManager& manager = makeManager();
  manager.MaxSound_Similar = GetParam().similar;
  manager.Max_Total_Sound = GetParam().total;
  for (int i = 0; i < 10; ++i) manager.sound_and_kill(hit);
  EXPECT_EQ(manager.transform().childCount(), GetParam().sameClipAccepted);
  // Removes the children of the first half; otherwise they would use up part of the total in the
  // second.
  outliveChildren();
  for (int i = 0; i < 10; ++i) manager.sound_and_kill(toneClip("clip" + std::to_string(i)));
  EXPECT_EQ(manager.transform().childCount(), GetParam().allAccepted);
}

// The third case has the total below the similar cap: with 4 similar and 2 in all, one clip is
// accepted three times and not five, because the fourth request finds three children, already
// above 2.
INSTANTIATE_TEST_SUITE_P(SoundManagerTest, Caps,
                         ::testing::Values(CapCase{2, 5, 3, 6}, CapCase{0, 3, 1, 4}, CapCase{4, 2, 3, 3}),
                         [](const auto& info) {
                           return "similar" + std::to_string(info.param.similar) + "_total" + std::to_string(info.param.total);
                         });

// The cap counts every child, whoever made it. The permanent "hit" leaves room for two more of
// that name, the two lamps raise the total from three to five, the clang becomes the sixth and the
// thud is refused.
TEST_F(SoundManagerTest, PermanentChildrenCountTowardsTheCaps) {
  SoundManager& manager = makeManager();
  createObject("hit", &manager.transform());  // say, a player placed under the manager in the scene
  for (int i = 0; i < 5; ++i) manager.sound_and_kill(hit);
  EXPECT_EQ(manager.transform().childCount(), 3) << "one permanent and two temporary of the same name";
  for (int i = 0; i < 2; ++i) createObject("lamp", &manager.transform());
  manager.sound_and_kill(clang);
  EXPECT_EQ(manager.transform().childCount(), 6) << "five children admit a sixth";
  manager.sound_and_kill(thud);
  EXPECT_EQ(manager.transform().childCount(), 6) << "six admit none more";
}

// ---- slap hits ----------------------------------------------------------------------------------

TEST_F(SoundManagerTest, SlapHitVariantsFollowTheSharedGenerator) {
  // The expected picks come from drawing with the same seed and range as the manager. This works
  // only while the manager draws exactly once for each request and nothing else draws in between.
  SoundManager& manager = makeManager();
  manager.clipSlapHits = {toneClip("slap_a"), toneClip("slap_b"), nullptr, toneClip("slap_d")};
  constexpr int kRequests = 40;

  Random::seed(1234);
  std::vector<std::string> expected;
  for (int i = 0; i < kRequests; ++i) {
    const int pick = Random::range(0, 4);
    // Entry 2 is the empty one: it uses up a draw but plays nothing, so it adds no name.
    if (pick != 2) expected.push_back(manager.clipSlapHits[size_t(pick)]->name());
  }

  Random::seed(1234);
  std::vector<std::string> played;
  for (int i = 0; i < kRequests; ++i) {
    manager.soundSlapHit();
    for (const std::string& name : childNames(manager.transform())) played.push_back(name);
    // The children are cleared after each request, so no cap refuses one; a refused request would
    // skip its draw and shift all later picks. Counting down keeps the remaining indices valid.
    for (int c = manager.transform().childCount() - 1; c >= 0; --c) destroy(&manager.transform().child(c).object());
    step();
  }
  EXPECT_EQ(played, expected);
  for (const char* variant : {"slap_a", "slap_b", "slap_d"}) {
    EXPECT_NE(std::find(played.begin(), played.end(), variant), played.end()) << variant << " never chosen";
  }
  // Fewer sounds than requests means that the empty entry came up at least once, so that path was
  // really tested.
  EXPECT_LT(played.size(), size_t(kRequests)) << "the empty entry was never drawn";
}

// Five children already stop a slap hit, while sound_and_kill() still admits a sixth. The seed is
// set twice: the first time to learn the next value, the second to see that the dropped call left
// it undrawn.
TEST_F(SoundManagerTest, SlapHitGivesUpAtFiveChildrenWithoutDrawingWhereSoundAndKillStillAccepts) {
  SoundManager& manager = makeManager();
  manager.clipSlapHits = {hit};
  for (const char* name : {"a", "b", "c", "d", "e"}) createObject(name, &manager.transform());
  Random::seed(99);
  const float next = Random::value();
  Random::seed(99);
  manager.soundSlapHit();
  EXPECT_EQ(manager.transform().childCount(), 5);
  EXPECT_FLOAT_EQ(Random::value(), next) << "nothing drawn for a dropped slap hit";
  manager.sound_and_kill(hit);
  EXPECT_EQ(manager.transform().childCount(), 6);
}

// Covers an empty list, from which no index can be drawn, and a list of empty entries, where
// whichever entry is drawn has no clip.
TEST_F(SoundManagerTest, SlapHitWithoutVariantsPlaysNothing) {
  SoundManager& manager = makeManager();
  manager.soundSlapHit();
  manager.clipSlapHits = {nullptr, nullptr};
  for (int i = 0; i < 5; ++i) manager.soundSlapHit();
  EXPECT_EQ(manager.transform().childCount(), 0);
}

// ---- listening through the loopback device -------------------------------------------------------

class SoundManagerListening : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // The loopback backend lets the test read back what was mixed, which the player state alone
    // cannot show.
    ASSERT_TRUE(Audio::open({Audio::Backend::loopback}));
    engine().system<KeyValueStore>().close();
  }
  void TearDown() override {
    sceneVolumeFlags = nullptr;
    EngineTest::TearDown();
    // Audio closes after the engine is torn down, so the scene's players go before the device they
    // play on.
    Audio::close();
    engine().system<KeyValueStore>().close();
  }
  // The game's manager with a battle's worth of sounds: the tada, then slap hits, over half a
  // second of frames, each frame's worth of sound mixed after it.
  void playBattleStart() {
    Object* o = instantiate(Resources::load<Template>("SoundManager"), {0, 0, 0}, Quat(1, 0, 0, 0));
    ASSERT_TRUE(o);
    step();
    auto* manager = o->getComponent<SoundManager>();
    manager->soundTada();
    // Thirty frames with a slap hit on every fifth, from frame 0 to frame 25, make six requests on
    // top of the tada.
    for (int frame = 0; frame < 30; ++frame) {
      if (frame % 5 == 0) manager->soundSlapHit();
      step();
      // Mixes exactly one frame's length after each step, so the recording keeps pace with the
      // game clock.
      heard.listen(Engine::kGameFrame);
    }
  }
  testing::Recording heard;
};

// The largest absolute sample over all channels, so a sound on one side only or below zero counts
// as well.
float peak(const WavData& wav) {
  float top = 0;
  for (int64_t i = 0; i < wav.frames(); ++i) {
    for (int c = 0; c < wav.channels; ++c) top = std::max(top, std::fabs(wav.sample(i, c)));
  }
  return top;
}

TEST_F(SoundManagerListening, PlayedSoundsAreHeard) {
  playBattleStart();
  EXPECT_GT(peak(heard.wav), 0.2f);
}

TEST_F(SoundManagerListening, EffectsVolumeZeroIsSilent) {
  VolumeChangeFlags flags;
  sceneVolumeFlags = [&] { return &flags; };
  // Stored before playBattleStart() creates the manager, so the very first sound already plays at
  // volume 0.
  GLOBAL_VALUE::setVolume_Voice(0.0f);
  playBattleStart();
  // Compared with exactly 0 because a volume of 0 must leave no residue at all, not just a quiet
  // sound.
  EXPECT_EQ(peak(heard.wav), 0.0f);
}

}  // namespace
}  // namespace bs

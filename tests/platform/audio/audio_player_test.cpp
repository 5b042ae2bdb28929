// Players on OpenAL Soft's null backend, as in a headless run: the mixer runs, nothing is heard.
#include "platform/audio/audio_player.h"

#include <gtest/gtest.h>


#include "audio_test_util.h"
#include "platform/audio/audio.h"
#include "platform/audio/detail/device.h"

namespace bs {
namespace {

// Opens the shared device for each test and closes it again. Tests move sound forward only through
// `mix`, so their results do not hang on the clock.
class HeadlessAudio : public ::testing::Test {
 protected:
  // The loopback device mixes only when asked, so a clip runs out exactly when its samples are mixed.
  void SetUp() override { ASSERT_TRUE(Audio::open({Audio::Backend::loopback})); }
  void TearDown() override {
    Audio::close();
    // The listener's volume belongs to the whole program, so it is set back for the tests that
    // follow.
    Audio::setListenerVolume(1);
  }
  // Turns seconds into sample frames at 44100 a second; 0.05 s is about 2205.
  static void mix(double seconds) { Audio::renderLoopback(int(seconds * 44100)); }
  // At 2 s this outlasts all that any test here mixes, so it stops only when something stops it.
  ClipRef longTone = AudioClip::fromSamples("long", test::tone(220, 2.0f));
  ClipRef blip = AudioClip::fromSamples("blip", test::tone(880, 0.03f));
};

TEST_F(HeadlessAudio, APlayedClipPlaysUntilStopped) {
  AudioPlayer player;
  player.setClip(longTone);
  EXPECT_FALSE(player.isPlaying());
  player.play();
  EXPECT_TRUE(player.isPlaying());
  player.stop();
  EXPECT_FALSE(player.isPlaying());
}

TEST_F(HeadlessAudio, AShortClipEndsByItselfUnlessItLoops) {
  AudioPlayer once, looping;
  once.setClip(blip);
  looping.setClip(blip);
  looping.setLoop(true);
  once.play();
  looping.play();
  // The blip has about 1323 samples. The first 882 leave it sounding, and the second 882 carry it
  // past its end at 30 ms.
  mix(0.02);
  EXPECT_TRUE(once.isPlaying()) << "the 30 ms clip is still sounding";
  mix(0.02);
  EXPECT_FALSE(once.isPlaying());
  EXPECT_TRUE(looping.isPlaying());
}

TEST_F(HeadlessAudio, OneShotsMixOverTheClipAndStopWithThePlayer) {
  AudioPlayer player;
  player.setClip(longTone);
  player.play();
  player.playOneShot(longTone);
  player.playOneShot(longTone, 0.5f);
  EXPECT_TRUE(player.isPlaying());
  // The clip started by play() is not counted, only the two laid over it.
  EXPECT_EQ(player.oneShotsPlaying(), 2);
  player.stop();
  EXPECT_EQ(player.oneShotsPlaying(), 0);
  EXPECT_EQ(Audio::oneShotsPlaying(), 0);
}

TEST_F(HeadlessAudio, FinishedOneShotsGiveTheirVoicesBack) {
  AudioPlayer player;
  player.playOneShot(blip);
  mix(0.05);
  // The player leaves a finished one-shot out of its count before Audio::update has run; the
  // shared count is read after the update.
  EXPECT_EQ(player.oneShotsPlaying(), 0);
  Audio::update();
  EXPECT_EQ(Audio::oneShotsPlaying(), 0);
}

TEST_F(HeadlessAudio, ManyOneShotsTakeTheOldestVoiceOnceThePoolIsFull) {
  AudioPlayer first, second;
  first.playOneShot(longTone);
  // With the voice `first` already holds, this asks for one more than kMaxVoices. The oldest voice
  // has to give way, and that is the one `first` started.
  for (int i = 0; i < Audio::detail::kMaxVoices; ++i) second.playOneShot(longTone);
  EXPECT_EQ(first.oneShotsPlaying(), 0);
  EXPECT_EQ(second.oneShotsPlaying(), Audio::detail::kMaxVoices);
}

TEST_F(HeadlessAudio, ADisabledPlayerStopsAndIgnoresPlayRequests) {
  AudioPlayer player;
  player.setClip(longTone);
  player.play();
  player.playOneShot(longTone);
  player.setEnabled(false);
  EXPECT_FALSE(player.isPlaying());
  EXPECT_EQ(player.oneShotsPlaying(), 0);
  player.play();
  player.playOneShot(longTone);
  EXPECT_FALSE(player.isPlaying());
  EXPECT_EQ(player.oneShotsPlaying(), 0);
  player.setEnabled(true);
  // Played anew after enabling; the test does not say whether enabling alone would resume
  // anything.
  player.play();
  EXPECT_TRUE(player.isPlaying());
}

TEST_F(HeadlessAudio, ChangingTheClipStopsTheOldOneButNotTheOneShots) {
  AudioPlayer player;
  player.setClip(longTone);
  player.play();
  player.playOneShot(longTone);
  player.setClip(blip);
  // The new clip does not start by itself: it needs its own play().
  EXPECT_FALSE(player.isPlaying());
  EXPECT_EQ(player.oneShotsPlaying(), 1);
}

TEST_F(HeadlessAudio, APlayerGoneSilencesItsOneShots) {
  {
    // The block ends the player's life while the device is still open, so the silence seen after
    // it comes from the player's destructor.
    AudioPlayer player;
    player.playOneShot(longTone);
    EXPECT_EQ(Audio::oneShotsPlaying(), 1);
  }
  EXPECT_EQ(Audio::oneShotsPlaying(), 0);
}

TEST_F(HeadlessAudio, PlayersComeBackAfterTheDeviceIsReopened) {
  AudioPlayer player;
  player.setClip(longTone);
  player.setVolume(0.3f);
  player.play();
  // Closing takes the sound away but not the player's settings: clip and volume stay with the
  // player and serve the reopened device.
  Audio::close();
  EXPECT_FALSE(player.isPlaying());
  player.play();  // opens the device again by itself
  EXPECT_TRUE(Audio::isOpen());
  EXPECT_TRUE(player.isPlaying());
  EXPECT_FLOAT_EQ(player.volume(), 0.3f);
}

TEST_F(HeadlessAudio, ListenerAndPlayerVolumesStayInRange) {
  // Values outside 0 to 1 are clamped to the nearer end, not refused.
  Audio::setListenerVolume(1.7f);
  EXPECT_FLOAT_EQ(Audio::listenerVolume(), 1.0f);
  Audio::setListenerVolume(-1);
  EXPECT_FLOAT_EQ(Audio::listenerVolume(), 0.0f);
  AudioPlayer player;
  player.setVolume(4);
  EXPECT_FLOAT_EQ(player.volume(), 1.0f);
}

TEST(NoAudioDevice, EveryOperationWorksSilently) {
  // For the `none` backend false is the expected answer, and the calls below must then do nothing
  // without failing.
  ASSERT_FALSE(Audio::open({Audio::Backend::none}));
  {
    // The inner block makes sure that player and clip are gone before Audio::close.
    const ClipRef clip = AudioClip::fromSamples("tone", test::tone(440, 0.5f));
    AudioPlayer player;
    player.setClip(clip);
    player.setLoop(true);
    player.play();
    player.playOneShot(clip);
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(player.oneShotsPlaying(), 0);
    EXPECT_FALSE(Audio::isOpen());
    Audio::setListenerVolume(0.5f);
    Audio::update();
    player.stop();
  }
  Audio::setListenerVolume(1);
  Audio::close();
}

TEST(NoAudioDevice, APlayerWithoutAClipDoesNothing) {
  AudioPlayer player;
  player.play();
  // A null clip is allowed here and starts no voice.
  player.playOneShot(nullptr);
  EXPECT_FALSE(player.isPlaying());
  EXPECT_EQ(player.oneShotsPlaying(), 0);
}

}  // namespace
}  // namespace bs

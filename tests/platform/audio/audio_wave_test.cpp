// Listening tests for the players (support/listening.h says how a scene runs).
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "audio_test_util.h"
#include "platform/audio/audio.h"
#include "support/listening.h"

namespace bs {
namespace {

constexpr float kLowHz = 300;    // the looping clip (150 whole cycles in 0.5 s)
constexpr float kHighHz = 1000;  // the one-shot
constexpr int64_t kWindow = 4096;

void sleepSeconds(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

// ---- the scenes, run inside the child process -------------------------------------------------

class WaveScene : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* out = testing::listeningOutput();
    ASSERT_NE(out, nullptr) << "a wave scene runs only inside a listening test";
    ASSERT_TRUE(Audio::open({Audio::Backend::waveFile, out}));
    ASSERT_EQ(Audio::backend(), Audio::Backend::waveFile);
  }
  void TearDown() override { Audio::close(); }  // finishes the file
  ClipRef low = AudioClip::fromSamples("low", test::tone(kLowHz, 0.5f));
  ClipRef high = AudioClip::fromSamples("high", test::tone(kHighHz, 3.0f));
};

TEST_F(WaveScene, DISABLED_PlayClip) {
  AudioPlayer player;
  player.setClip(low);
  player.setLoop(true);
  player.play();
  sleepSeconds(0.3);
}

TEST_F(WaveScene, DISABLED_ListenerVolumeZero) {
  Audio::setListenerVolume(0);
  AudioPlayer player;
  player.setClip(low);
  player.setLoop(true);
  player.play();
  player.playOneShot(high);
  sleepSeconds(0.3);
}

TEST_F(WaveScene, DISABLED_ListenerVolumeZeroBeforeReopening) {
  Audio::setListenerVolume(0);
  Audio::close();
  ASSERT_TRUE(Audio::open({Audio::Backend::waveFile, testing::listeningOutput()}));
  AudioPlayer player;
  player.setClip(low);
  player.play();
  sleepSeconds(0.3);
}

TEST_F(WaveScene, DISABLED_PlayerVolumeZero) {
  AudioPlayer player;
  player.setClip(low);
  player.setLoop(true);
  player.play();
  player.playOneShot(high);
  player.setVolume(0);
  sleepSeconds(0.3);
}

TEST_F(WaveScene, DISABLED_OneShotOverPlayingClip) {
  AudioPlayer player;
  player.setClip(low);
  player.setLoop(true);
  player.play();
  sleepSeconds(0.05);
  player.playOneShot(high);
  EXPECT_TRUE(player.isPlaying());
  sleepSeconds(0.3);
}

TEST_F(WaveScene, DISABLED_StopAfterAWhile) {
  AudioPlayer player;
  player.setClip(low);
  player.setLoop(true);
  player.play();
  player.playOneShot(high);
  sleepSeconds(0.2);
  player.stop();
  sleepSeconds(0.2);
}

// ---- the listening tests ----------------------------------------------------------------------

WavData listenTo(const std::string& scene) { return testing::listenTo("WaveScene.DISABLED_" + scene); }

TEST(WaveWriter, APlayedClipIsHeard) {
  const WavData wav = listenTo("PlayClip");
  ASSERT_GT(wav.frames(), kWindow);
  const int64_t last = wav.frames() - kWindow;
  EXPECT_GT(test::peak(wav), 0.1f);
  EXPECT_GT(test::toneAmplitude(wav, kLowHz, last, kWindow), 0.1);
  EXPECT_LT(test::toneAmplitude(wav, kHighHz, last, kWindow), 0.01);
}

class SilentScene : public ::testing::TestWithParam<const char*> {};

TEST_P(SilentScene, WritesOnlyZeros) {
  const WavData wav = listenTo(GetParam());
  ASSERT_GT(wav.frames(), kWindow);
  EXPECT_EQ(test::peak(wav), 0.0f);
}

INSTANTIATE_TEST_SUITE_P(WaveWriter, SilentScene,
                         ::testing::Values("ListenerVolumeZero", "ListenerVolumeZeroBeforeReopening", "PlayerVolumeZero"),
                         [](const auto& info) { return std::string(info.param); });

TEST(WaveWriter, AOneShotOverAPlayingClipKeepsBoth) {
  const WavData wav = listenTo("OneShotOverPlayingClip");
  ASSERT_GT(wav.frames(), kWindow);
  const int64_t last = wav.frames() - kWindow;
  EXPECT_GT(test::toneAmplitude(wav, kLowHz, last, kWindow), 0.1);
  EXPECT_GT(test::toneAmplitude(wav, kHighHz, last, kWindow), 0.1);
}

TEST(WaveWriter, StopSilencesTheClipAndItsOneShots) {
  const WavData wav = listenTo("StopAfterAWhile");
  ASSERT_GT(wav.frames(), 4 * kWindow);
  EXPECT_GT(test::peak(wav, 0, wav.frames() / 2), 0.1f);
  EXPECT_EQ(test::peak(wav, wav.frames() - kWindow, kWindow), 0.0f);
}

}  // namespace
}  // namespace bs

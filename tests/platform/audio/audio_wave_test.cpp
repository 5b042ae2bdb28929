// Listening tests for the players: each scene plays into OpenAL Soft's loopback device, which
// mixes exactly the samples asked for, and the test analyses the mix.
#include <gtest/gtest.h>

#include <functional>

#include "audio_test_util.h"
#include "platform/audio/audio.h"
#include "support/listening.h"

namespace bs {
namespace {

constexpr float kLowHz = 300;    // the looping clip (150 whole cycles in 0.5 s)
constexpr float kHighHz = 1000;  // the one-shot
// Frames analysed at the end of a recording. At 44100 Hz this is about 93 ms, which resolves
// roughly 11 Hz, far finer than the 700 Hz between the two tones.
constexpr int64_t kWindow = 4096;

class Listening : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(Audio::open({Audio::Backend::loopback})); }
  // The listener volume outlives a close, as the reopening scene below relies on, so it is put
  // back to full for the next test.
  void TearDown() override {
    Audio::close();
    Audio::setListenerVolume(1);
  }
  void playLowLooping() {
    player.setClip(low);
    player.setLoop(true);
    player.play();
  }
  ClipRef low = AudioClip::fromSamples("low", test::tone(kLowHz, 0.5f));
  ClipRef high = AudioClip::fromSamples("high", test::tone(kHighHz, 3.0f));
  AudioPlayer player;
  testing::Recording heard;
};

TEST_F(Listening, APlayedClipIsHeard) {
  playLowLooping();
  heard.listen(0.3);
  const int64_t last = heard.wav.frames() - kWindow;
  EXPECT_GT(test::peak(heard.wav), 0.1f);
  EXPECT_GT(test::toneAmplitude(heard.wav, kLowHz, last, kWindow), 0.1);
  EXPECT_LT(test::toneAmplitude(heard.wav, kHighHz, last, kWindow), 0.01);
}

struct Silence {
  const char* name;
  std::function<void(AudioPlayer& player, const ClipRef& low, const ClipRef& high)> play;
};
// GoogleTest finds this by argument lookup and prints the scene's name in place of the raw bytes
// of the struct.
void PrintTo(const Silence& s, std::ostream* out) { *out << s.name; }

const Silence kSilences[] = {
    {"ListenerVolumeZero",
     [](AudioPlayer& player, const ClipRef& low, const ClipRef& high) {
       Audio::setListenerVolume(0);
       player.setClip(low);
       player.setLoop(true);
       player.play();
       player.playOneShot(high);
     }},
    {"ListenerVolumeZeroBeforeReopening",
     [](AudioPlayer& player, const ClipRef& low, const ClipRef&) {
       Audio::setListenerVolume(0);
       Audio::close();
       // A fatal assertion leaves just this lambda, so the test body wraps the call in
       // ASSERT_NO_FATAL_FAILURE to stop there too.
       ASSERT_TRUE(Audio::open({Audio::Backend::loopback}));
       player.setClip(low);
       player.play();
     }},
    {"PlayerVolumeZero",
     [](AudioPlayer& player, const ClipRef& low, const ClipRef& high) {
       player.setClip(low);
       player.setLoop(true);
       player.play();
       player.playOneShot(high);
       // Set after both sounds have started, so the volume has to reach sounds already playing,
       // the one-shot included.
       player.setVolume(0);
     }},
};

class SilentScene : public Listening, public ::testing::WithParamInterface<Silence> {};

TEST_P(SilentScene, MixesOnlyZeros) {
  ASSERT_NO_FATAL_FAILURE(GetParam().play(player, low, high));
  heard.listen(0.3);
  // Compared with exact zero over all channels: a sound that is merely very quiet fails.
  EXPECT_EQ(test::peak(heard.wav), 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Players, SilentScene, ::testing::ValuesIn(kSilences),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Listening, AOneShotOverAPlayingClipKeepsBoth) {
  playLowLooping();
  // Lets the loop get going first, so that the one-shot joins a clip that is already being mixed.
  heard.listen(0.05);
  player.playOneShot(high);
  EXPECT_TRUE(player.isPlaying());
  heard.listen(0.3);
  const int64_t last = heard.wav.frames() - kWindow;
  EXPECT_GT(test::toneAmplitude(heard.wav, kLowHz, last, kWindow), 0.1);
  EXPECT_GT(test::toneAmplitude(heard.wav, kHighHz, last, kWindow), 0.1);
}

TEST_F(Listening, StopSilencesTheClipAndItsOneShots) {
  playLowLooping();
  player.playOneShot(high);
  heard.listen(0.2);
  const int64_t stoppedAt = heard.wav.frames();
  player.stop();
  heard.listen(0.2);
  EXPECT_GT(test::peak(heard.wav, 0, stoppedAt), 0.1f);
  // Judges the final window alone. At 44100 Hz the 0.2 s after the stop are 8820 frames, so the
  // first 4724 of them are left out and the stop need not be instant.
  EXPECT_EQ(test::peak(heard.wav, heard.wav.frames() - kWindow, kWindow), 0.0f);
}

}  // namespace
}  // namespace bs

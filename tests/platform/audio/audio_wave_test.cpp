// Listening tests: a scene plays into OpenAL Soft's wave writer and the written mix is analysed.
// OpenAL Soft fixes its backend at first use and the rest of this binary runs on the null backend,
// so each scene runs in a fresh process: this binary again, filtered to one of the disabled
// `WaveScene` tests, which only run when asked for.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "audio_test_util.h"
#include "platform/audio/audio.h"

extern char** environ;

namespace bs {
namespace {

constexpr const char* kOutputVariable = "BATTLESIM_WAVE_SCENE_OUT";
constexpr float kLowHz = 300;    // the looping clip (150 whole cycles in 0.5 s)
constexpr float kHighHz = 1000;  // the one-shot
constexpr int64_t kWindow = 4096;

void sleepSeconds(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

// ---- the scenes, run inside the child process -------------------------------------------------

class WaveScene : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* out = std::getenv(kOutputVariable);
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
  ASSERT_TRUE(Audio::open({Audio::Backend::waveFile, std::getenv(kOutputVariable)}));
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

std::string selfPath() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

// Runs WaveScene.DISABLED_<scene> in a child process and reads what it wrote.
WavData listenTo(const std::string& scene) {
  const auto out = std::filesystem::temp_directory_path() /
                   ("battlesim-" + scene + "-" + std::to_string(::getpid()) + ".wav");
  const std::string exe = selfPath();
  const std::string filter = "--gtest_filter=WaveScene.DISABLED_" + scene;
  const std::string also = "--gtest_also_run_disabled_tests";
  std::vector<char*> argv = {const_cast<char*>(exe.c_str()), const_cast<char*>(filter.c_str()),
                             const_cast<char*>(also.c_str()), nullptr};
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  env.push_back(std::string(kOutputVariable) + "=" + out.string());
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  WavData wav;
  pid_t child = 0;
  if (posix_spawn(&child, exe.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) {
    ADD_FAILURE() << "cannot start " << exe;
    return wav;
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "scene " << scene << " failed";
  std::string error;
  EXPECT_TRUE(readWavFile(out.string(), wav, error)) << error;
  std::filesystem::remove(out);
  return wav;
}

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

// The game's clips in content/audio: each loads, has the format the game ships and a level that is
// neither silent nor clipping.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "audio_test_util.h"
#include "platform/audio/audio_clip.h"

namespace bs {
namespace {

// Runs while the parameterized tests are being registered, so a missing folder throws before any
// test starts. Directory order is unspecified; sorting keeps the test order the same on every
// machine. Subfolders are not entered.
std::vector<std::string> contentClips() {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(BATTLESIM_SOURCE_DIR "/content/audio")) {
    if (entry.path().extension() == ".wav") files.push_back(entry.path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Root mean square of channel 0, which tells a mostly silent clip with one loud click from a full
// one. A steady sine of amplitude 0.5 gives about 0.35.
double rms(const WavData& wav) {
  double sum = 0;
  for (int64_t i = 0; i < wav.frames(); ++i) sum += double(wav.sample(i, 0)) * wav.sample(i, 0);
  return std::sqrt(sum / double(wav.frames()));
}

class ContentClip : public ::testing::TestWithParam<std::string> {};

TEST_P(ContentClip, LoadsAsMono16BitWithASaneLevel) {
  // Must exist before the load, so that the reason logged for a failure can be shown by the
  // assertion below.
  test::ErrorCapture log;
  const ClipRef clip = AudioClip::load(GetParam());
  ASSERT_TRUE(clip) << (log.errors.empty() ? "" : log.errors[0]);
  const WavData& wav = clip->data();
  EXPECT_EQ(wav.channels, 1);
  EXPECT_EQ(wav.bitsPerSample, 16);
  EXPECT_EQ(wav.sampleRate, 44100);
  EXPECT_LT(test::peak(wav), 0.99f) << "clips at full scale";
  EXPECT_GT(test::peak(wav), 0.3f) << "too quiet";
  EXPECT_GT(rms(wav), 0.02) << "mostly silence";
}

INSTANTIATE_TEST_SUITE_P(Files, ContentClip, ::testing::ValuesIn(contentClips()), [](const auto& info) {
  return std::filesystem::path(info.param).stem().string();
});

}  // namespace
}  // namespace bs

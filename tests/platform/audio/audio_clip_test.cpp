/*
 * Checks how AudioClip::load turns files into shared clips and how it reports those it cannot
 * read. Each test works in a temporary directory, loads by path and compares the clip it gets, or
 * the errors caught from the log. Loaded clips stay in a cache that belongs to the whole process,
 * so it is emptied after each test.
 */
#include "platform/audio/audio_clip.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "audio_test_util.h"

namespace bs {
namespace {

namespace fs = std::filesystem;

class ClipFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs that run side by side out of each other's files.
    dir_ = fs::temp_directory_path() / ("battlesim-clips-" + std::to_string(::getpid()));
    // "sub" has to exist for the spelling "sub/../hit_1.wav" to lead anywhere on disk.
    fs::create_directories(dir_ / "sub");
  }
  void TearDown() override {
    AudioClip::clearCache();
    fs::remove_all(dir_);
  }
  std::string file(const std::string& name) const { return (dir_ / name).string(); }
  fs::path dir_;
};

TEST_F(ClipFiles, TheSameFileUnderAnySpellingIsOneSharedClip) {
  ASSERT_TRUE(writeWav16File(file("hit_1.wav"), test::tone(440, 0.1f), 44100));
  const ClipRef first = AudioClip::load(file("hit_1.wav"));
  ASSERT_TRUE(first);
  EXPECT_EQ(AudioClip::load(file("sub/../hit_1.wav")), first);
  EXPECT_EQ(AudioClip::load(file("./hit_1.wav")), first);
  EXPECT_EQ(first->name(), "hit_1");
  EXPECT_NEAR(first->length(), 0.1f, 1e-3f);
  EXPECT_EQ(first->channels(), 1);
}

TEST_F(ClipFiles, AMissingFileIsOneErrorNamingItAndNoClip) {
  test::ErrorCapture log;
  EXPECT_EQ(AudioClip::load(file("missing.wav")), nullptr);
  ASSERT_EQ(log.errors.size(), 1u);
  EXPECT_NE(log.errors[0].find(file("missing.wav")), std::string::npos) << log.errors[0];
}

TEST_F(ClipFiles, ABadFileIsOneErrorNamingItAndWhy) {
  // A well-formed RIFF file whose only chunk is unknown: the size 0x10 counts "WAVE", the chunk's
  // name, its length and its 4 bytes, 16 in all. Being an array, it keeps its zero bytes, and
  // `sizeof image - 1` drops just the one that ends the literal.
  const char image[] = "RIFF\x10\0\0\0WAVEjunk\x04\0\0\0junk";
  std::ofstream(file("noise.wav"), std::ios::binary).write(image, sizeof image - 1);
  test::ErrorCapture log;
  EXPECT_EQ(AudioClip::load(file("noise.wav")), nullptr);
  ASSERT_EQ(log.errors.size(), 1u);
  EXPECT_NE(log.errors[0].find(file("noise.wav")), std::string::npos) << log.errors[0];
  EXPECT_NE(log.errors[0].find("no fmt chunk"), std::string::npos) << log.errors[0];
}

}  // namespace
}  // namespace bs

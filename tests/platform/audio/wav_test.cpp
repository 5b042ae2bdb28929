/*
 * Checks parseWav on WAV images assembled in memory, and encodeWav16 by parsing its output back. A
 * small builder appends chunks to a byte vector and can declare a wrong size on purpose. Refused
 * images are judged by a fragment of the error text, accepted ones by their format fields, frame
 * counts and samples scaled to the range -1 to 1.
 */
#include "platform/audio/wav.h"

#include <gtest/gtest.h>

#include <cstring>

namespace bs {
namespace {

// A WAV image built chunk by chunk, so that each case can break one thing.
struct WavBuilder {
  std::vector<uint8_t> bytes;
  // The RIFF size stays 0 and is not filled in later, so images from this builder parse only if
  // the parser does not depend on that field.
  WavBuilder() { tag("RIFF"), u32(0), tag("WAVE"); }
  // Copies exactly four bytes, so a shorter name needs padding, as in "fmt " with its trailing
  // space.
  WavBuilder& tag(const char* t) { bytes.insert(bytes.end(), t, t + 4); return *this; }
  // Low byte first, as RIFF requires; u32 builds on this by writing the low half first. 44100 is
  // 0xAC44 and goes out as 44 AC 00 00.
  WavBuilder& u16(uint16_t v) { bytes.push_back(uint8_t(v)), bytes.push_back(uint8_t(v >> 8)); return *this; }
  WavBuilder& u32(uint32_t v) { u16(uint16_t(v)); return u16(uint16_t(v >> 16)); }
  // The byte rate and the frame size are derived from the other fields. Stereo 16-bit at 22050 Hz
  // gives 88200 bytes per second and 4 bytes per frame.
  WavBuilder& fmt(uint16_t format, uint16_t channels, uint32_t rate, uint16_t bits) {
    tag("fmt "), u32(16), u16(format), u16(channels), u32(rate), u32(rate * channels * bits / 8);
    return u16(uint16_t(channels * bits / 8)), u16(bits);
  }
  // A nonzero `declared` replaces the true size in the header; 0 means the size of the body. An
  // odd body gets a pad byte that the size does not count.
  WavBuilder& chunk(const char* t, std::vector<uint8_t> body, uint32_t declared = 0) {
    tag(t), u32(declared ? declared : uint32_t(body.size()));
    bytes.insert(bytes.end(), body.begin(), body.end());
    if (body.size() % 2) bytes.push_back(0);
    return *this;
  }
};

struct BadWav {
  const char* name;
  std::vector<uint8_t> image;
  const char* reason;  // part of the error
};

class BadWavFile : public ::testing::TestWithParam<BadWav> {};

TEST_P(BadWavFile, IsRefusedWithTheReason) {
  WavData out;
  std::string error;
  EXPECT_FALSE(parseWav(GetParam().image, out, error));
  EXPECT_NE(error.find(GetParam().reason), std::string::npos) << error;
}

// CutOffData declares 400 bytes but holds 2. HalfAFrame has 2 bytes where a stereo 16-bit frame
// takes 4, so not one whole frame is left.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadWavFile,
    ::testing::Values(
        BadWav{"Empty", {}, "not a RIFF/WAVE"},
        BadWav{"OggInDisguise", {'O', 'g', 'g', 'S', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, "not a RIFF/WAVE"},
        BadWav{"NoFormat", WavBuilder().chunk("data", {1, 2}).bytes, "before the fmt chunk"},
        BadWav{"NoData", WavBuilder().fmt(1, 1, 44100, 16).bytes, "no data chunk"},
        BadWav{"Float", WavBuilder().fmt(3, 1, 44100, 32).chunk("data", {0, 0, 0, 0}).bytes, "not integer PCM"},
        BadWav{"TwentyFourBit", WavBuilder().fmt(1, 1, 44100, 24).chunk("data", {0, 0, 0}).bytes, "24-bit"},
        BadWav{"Surround", WavBuilder().fmt(1, 6, 44100, 16).chunk("data", std::vector<uint8_t>(12)).bytes, "6 channels"},
        BadWav{"ZeroRate", WavBuilder().fmt(1, 1, 0, 16).chunk("data", {0, 0}).bytes, "sample rate"},
        BadWav{"CutOffData", WavBuilder().fmt(1, 1, 44100, 16).chunk("data", {0, 0}, 400).bytes, "cut off"},
        BadWav{"HalfAFrame", WavBuilder().fmt(1, 2, 44100, 16).chunk("data", {0, 0}).bytes, "no samples"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WavFile, SixteenBitStereoAfterAnOddSizedChunkReadsEachChannel) {
  // LIST chunk of 3 bytes is padded to 4; the data chunk after it must still be found.
  const std::vector<uint8_t> frames = {0x00, 0x40, 0x00, 0xC0, 0xFF, 0x7F, 0x00, 0x80};  // (0.5,-0.5) (max,min)
  const auto image = WavBuilder().fmt(1, 2, 22050, 16).chunk("LIST", {'a', 'b', 'c'}).chunk("data", frames).bytes;
  WavData wav;
  std::string error;
  ASSERT_TRUE(parseWav(image, wav, error)) << error;
  EXPECT_EQ(wav.channels, 2);
  EXPECT_EQ(wav.sampleRate, 22050);
  ASSERT_EQ(wav.frames(), 2);
  // Samples are divided by 32768: 0x4000 is 16384 and gives 0.5, 0xC000 is -16384 and gives -0.5.
  // The largest value, 32767, falls just short of 1, hence the tolerance on it, while 0x8000 gives
  // exactly -1.
  EXPECT_FLOAT_EQ(wav.sample(0, 0), 0.5f);
  EXPECT_FLOAT_EQ(wav.sample(0, 1), -0.5f);
  EXPECT_NEAR(wav.sample(1, 0), 1.0f, 1e-4);
  EXPECT_FLOAT_EQ(wav.sample(1, 1), -1.0f);
}

TEST(WavFile, EightBitSamplesAreUnsignedAroundTheMiddle) {
  const auto image = WavBuilder().fmt(1, 1, 8000, 8).chunk("data", {128, 255, 0, 192}).bytes;
  WavData wav;
  std::string error;
  ASSERT_TRUE(parseWav(image, wav, error)) << error;
  ASSERT_EQ(wav.frames(), 4);
  // The value is (byte - 128) / 128, so 128 is silence, 0 is -1, 192 is 0.5 and 255 is about
  // 0.992.
  EXPECT_FLOAT_EQ(wav.sample(0, 0), 0.0f);
  EXPECT_NEAR(wav.sample(1, 0), 1.0f, 0.01f);
  EXPECT_FLOAT_EQ(wav.sample(2, 0), -1.0f);
  EXPECT_FLOAT_EQ(wav.sample(3, 0), 0.5f);
  EXPECT_DOUBLE_EQ(wav.seconds(), 4.0 / 8000);
}

TEST(WavFile, ExtensibleFormatWithPcmSubformatIsAccepted) {
  WavBuilder b;
  // Written by hand because fmt() declares a 16-byte chunk. The 40 bytes here are those 16, the 2
  // of cbSize and the 22 it announces.
  b.tag("fmt "), b.u32(40), b.u16(0xFFFE), b.u16(1), b.u32(44100), b.u32(88200), b.u16(2), b.u16(16);
  b.u16(22), b.u16(16), b.u32(4), b.u16(1);  // cbSize, valid bits, channel mask, PCM sub-format
  b.bytes.resize(b.bytes.size() + 14);       // the rest of the GUID
  b.chunk("data", {1, 0});
  WavData wav;
  std::string error;
  EXPECT_TRUE(parseWav(b.bytes, wav, error)) << error;
}

// The size 0xFFFFFFFF is taken as unknown, so the 4 bytes present become 2 mono frames. Other
// sizes past the end, such as the 400 of CutOffData, are refused.
TEST(WavFile, StreamedDataSizeTakesWhatTheFileHolds) {
  const auto image = WavBuilder().fmt(1, 1, 44100, 16).chunk("data", {1, 0, 2, 0}, 0xFFFFFFFFu).bytes;
  WavData wav;
  std::string error;
  ASSERT_TRUE(parseWav(image, wav, error)) << error;
  EXPECT_EQ(wav.frames(), 2);
}

TEST(WavFile, EncodedSamplesRoundTripAndClampAtFullScale) {
  const std::vector<float> samples = {0.0f, 0.25f, -0.75f, 1.5f, -2.0f};
  WavData wav;
  std::string error;
  ASSERT_TRUE(parseWav(encodeWav16(samples, 44100), wav, error)) << error;
  ASSERT_EQ(wav.frames(), 5);
  EXPECT_EQ(wav.bitsPerSample, 16);
  // One 16-bit step is about 0.00003, so the tolerance of 0.0001 allows for rounding. The inputs
  // 1.5 and -2.0 must come back near 1 and -1 and not wrap to the opposite sign.
  EXPECT_NEAR(wav.sample(1, 0), 0.25f, 1e-4);
  EXPECT_NEAR(wav.sample(2, 0), -0.75f, 1e-4);
  EXPECT_NEAR(wav.sample(3, 0), 1.0f, 1e-4);
  EXPECT_NEAR(wav.sample(4, 0), -1.0f, 1e-4);
}

}  // namespace
}  // namespace bs

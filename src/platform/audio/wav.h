#pragma once
// RIFF/WAVE files with integer PCM samples: 8-bit (unsigned) or 16-bit (signed little-endian),
// mono or stereo. That is what the game's clips are made of and what the loopback mix is handed
// back as, so it is all we read and write.
#include <cstdint>
#include <string>
#include <vector>

namespace bs {

struct WavData {
  int channels = 1;         // 1 or 2; stereo frames are interleaved left, right
  int sampleRate = 44100;   // frames per second
  int bitsPerSample = 16;   // 8 or 16
  std::vector<uint8_t> bytes;  // the data chunk as stored in the file

  int bytesPerFrame() const { return channels * bitsPerSample / 8; }
  int64_t frames() const { return bytesPerFrame() > 0 ? int64_t(bytes.size()) / bytesPerFrame() : 0; }
  double seconds() const { return sampleRate > 0 ? double(frames()) / sampleRate : 0.0; }
  // Sample `frame` of `channel` scaled to [-1, 1).
  float sample(int64_t frame, int channel) const;
};

// Parses a WAV image. On failure returns false and says why in `error` (without the file name).
bool parseWav(const std::vector<uint8_t>& file, WavData& out, std::string& error);
// Reads and parses a file; `error` says why as for parseWav ("it cannot be opened" when missing).
bool readWavFile(const std::string& path, WavData& out, std::string& error);

// 16-bit mono samples in [-1, 1] (clamped) as a WAV image / file.
std::vector<uint8_t> encodeWav16(const std::vector<float>& mono, int sampleRate);
bool writeWav16File(const std::string& path, const std::vector<float>& mono, int sampleRate);

}  // namespace bs

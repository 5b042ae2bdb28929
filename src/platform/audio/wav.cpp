/*
 * Turns WAV bytes into WavData and float samples into WAV bytes. parseWav walks the chunks after
 * the 12-byte header, needs fmt before data, and stops at the first data chunk. It writes `out`
 * only once its checks have passed, so a failed parse leaves it as it was. The two file functions
 * only move bytes between the disk and parseWav or encodeWav16.
 */
#include "platform/audio/wav.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace bs {
namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatExtensible = 0xFFFE;

uint16_t readU16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
// Each byte is widened before it is shifted: a plain p[3] << 24 would be done in signed int, where
// a byte of 0x80 or more reaches the sign bit.
uint32_t readU32(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }

// Writes little-endian fields into a buffer sized in advance.
struct Writer {
  // The next byte to write. The end is not checked, so the buffer must already have room:
  // encodeWav16 gives it 44 bytes plus 2 per sample.
  uint8_t* at;
  void u16(uint16_t v) {
    *at++ = uint8_t(v);
    *at++ = uint8_t(v >> 8);
  }
  void u32(uint32_t v) {
    u16(uint16_t(v));
    u16(uint16_t(v >> 16));
  }
  void tag(const char* t) {
    std::memcpy(at, t, 4);
    at += 4;
  }
};

struct Format {
  uint16_t tag = 0;
  int channels = 0;
  int sampleRate = 0;
  int bits = 0;
};

// `p` must have `size` readable bytes, which parseWav checks first. The byte rate at offset 8 and
// the block align at 12 are skipped; parseWav works out the frame size from channels and bits.
bool parseFormat(const uint8_t* p, uint32_t size, Format& f, std::string& error) {
  if (size < 16) {
    error = "its fmt chunk is too short";
    return false;
  }
  f.tag = readU16(p);
  f.channels = readU16(p + 2);
  f.sampleRate = int(readU32(p + 4));
  f.bits = readU16(p + 14);
  // WAVE_FORMAT_EXTENSIBLE carries the real format in the first two bytes of its sub-format GUID.
  if (f.tag == kFormatExtensible && size >= 26) f.tag = readU16(p + 24);
  if (f.tag != kFormatPcm) {
    error = "it is not integer PCM (format tag " + std::to_string(f.tag) + ")";
    return false;
  }
  if (f.channels != 1 && f.channels != 2) {
    error = "it has " + std::to_string(f.channels) + " channels (1 or 2 are supported)";
    return false;
  }
  if (f.bits != 8 && f.bits != 16) {
    error = "it has " + std::to_string(f.bits) + "-bit samples (8 or 16 are supported)";
    return false;
  }
  // The first test also catches a rate of 2^31 or more, which turns negative in the int
  // conversion.
  if (f.sampleRate <= 0 || f.sampleRate > 384000) {
    error = "its sample rate " + std::to_string(f.sampleRate) + " is out of range";
    return false;
  }
  return true;
}

}  // namespace

// `frame` and `channel` must lie inside the data. In 16-bit stereo, frame 3 of channel 1 starts at
// byte 3 * 4 + 1 * 2 = 14. 8-bit samples are centred on 128, so 0 gives -1, 128 gives 0 and 255
// gives about 0.992.
float WavData::sample(int64_t frame, int channel) const {
  const size_t at = size_t(frame * bytesPerFrame() + channel * (bitsPerSample / 8));
  if (bitsPerSample == 8) return (float(bytes[at]) - 128.0f) / 128.0f;
  return float(int16_t(readU16(&bytes[at]))) / 32768.0f;
}

bool parseWav(const std::vector<uint8_t>& file, WavData& out, std::string& error) {
  if (file.size() < 12 || std::memcmp(file.data(), "RIFF", 4) != 0 || std::memcmp(file.data() + 8, "WAVE", 4) != 0) {
    error = "it is not a RIFF/WAVE file";
    return false;
  }
  Format format;
  bool haveFormat = false;
  size_t at = 12;
  while (at + 8 <= file.size()) {
    const uint8_t* chunk = file.data() + at;
    const uint32_t size = readU32(chunk + 4);
    const size_t bodyAt = at + 8;
    const size_t available = file.size() - bodyAt;
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (size > available) {
        error = "its fmt chunk is cut off";
        return false;
      }
      if (!parseFormat(file.data() + bodyAt, size, format, error)) return false;
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!haveFormat) {
        error = "its data chunk comes before the fmt chunk";
        return false;
      }
      // A writer that streams leaves 0 or 0xFFFFFFFF until it closes the file: take what is there.
      const bool streamed = size == 0 || size == 0xFFFFFFFFu;
      if (!streamed && size > available) {
        error = "its data chunk is cut off (" + std::to_string(available) + " of " + std::to_string(size) + " bytes)";
        return false;
      }
      const int frameBytes = format.channels * format.bits / 8;
      size_t length = streamed ? available : size;
      // Drops a partial frame at the end: 10 bytes of 16-bit stereo keep 8. The divisor cannot be
      // zero, as parseFormat lets only 1 or 2 channels of 8 or 16 bits through.
      length -= length % size_t(frameBytes);
      if (length == 0) {
        error = "it holds no samples";
        return false;
      }
      out.channels = format.channels;
      out.sampleRate = format.sampleRate;
      out.bitsPerSample = format.bits;
      out.bytes.assign(file.begin() + std::ptrdiff_t(bodyAt), file.begin() + std::ptrdiff_t(bodyAt + length));
      return true;
    }
    at = bodyAt + size + (size & 1u);  // chunks are padded to an even size
  }
  error = haveFormat ? "it has no data chunk" : "it has no fmt chunk";
  return false;
}

bool readWavFile(const std::string& path, WavData& out, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "it cannot be opened";
    return false;
  }
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return parseWav(file, out, error);
}

std::vector<uint8_t> encodeWav16(const std::vector<float>& mono, int sampleRate) {
  const uint32_t dataBytes = uint32_t(mono.size() * 2);
  std::vector<uint8_t> out(44 + dataBytes);
  Writer w{out.data()};
  w.tag("RIFF");
  // The RIFF size leaves out its own 8 bytes of tag and size: 44 - 8 = 36.
  w.u32(36 + dataBytes);
  w.tag("WAVE");
  w.tag("fmt ");
  w.u32(16);
  w.u16(kFormatPcm);
  w.u16(1);
  w.u32(uint32_t(sampleRate));
  w.u32(uint32_t(sampleRate * 2));
  w.u16(2);
  w.u16(16);
  w.tag("data");
  w.u32(dataBytes);
  // Scaling by 32767 keeps 1.0 inside int16_t; -1.0 becomes -32767, and 0.5 becomes 16384, which
  // sample() reads back as 0.5.
  for (float s : mono) w.u16(uint16_t(int16_t(std::lround(std::clamp(s, -1.0f, 1.0f) * 32767.0f))));
  return out;
}

// A failed open leaves the stream failed, the write then does nothing, and the result is false.
bool writeWav16File(const std::string& path, const std::vector<float>& mono, int sampleRate) {
  const std::vector<uint8_t> image = encodeWav16(mono, sampleRate);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
  return bool(out);
}

}  // namespace bs

#pragma once
// An audio clip: PCM samples in memory, uploaded to the output device on first use. Clips are
// shared resources: loading the same file twice gives the same instance.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/wav.h"
#include "platform/core/resources.h"

namespace bs {

class AudioClip;
using ClipRef = std::shared_ptr<AudioClip>;

// Content refers to clips by resource path ("audio/hit_1" for content/audio/hit_1.wav); a bad WAV
// there is a content error naming the file.
class AudioClip : public Resource {
  struct Token {};

 public:
  // Loads a WAV file (8/16-bit PCM, mono or stereo). The same file, however its path is spelled
  // and whether it comes through Resources or not, gives the same clip. A missing or bad file
  // gives nullptr and one error naming the file.
  static ClipRef load(const std::string& path);
  // As load, but says why in `why` ("it cannot be opened", "it has 24-bit samples …") instead
  // of logging.
  static ClipRef tryLoad(const std::string& path, std::string& why);
  // A clip made in memory (not cached): `mono` in [-1, 1] at `sampleRate` frames per second.
  static ClipRef fromSamples(std::string name, const std::vector<float>& mono, int sampleRate = 44100);
  static ClipRef fromWav(std::string name, WavData data);
  // Forgets the loaded clips (players keep theirs until they let go).
  static void clearCache();

  AudioClip(Token, std::string name, std::string path, WavData data);
  ~AudioClip();

  // The file name without folder and extension ("hit_1"); players name their objects after it.
  // (The same as Resource::name() for a clip loaded as a resource, and set for every other clip.)
  const std::string& name() const { return name_; }
  // The file the clip came from (empty for clips made in memory).
  const std::string& path() const { return path_; }
  int channels() const { return data_.channels; }
  int sampleRate() const { return data_.sampleRate; }
  int64_t frames() const { return data_.frames(); }
  // Seconds.
  float length() const { return float(data_.seconds()); }
  const WavData& data() const { return data_; }

  // The clip's buffer on the open device, uploaded on first use; 0 without a device.
  unsigned deviceBuffer() const;

 private:
  std::string name_;
  std::string path_;
  WavData data_;
  mutable unsigned buffer_ = 0;
  mutable uint32_t bufferGeneration_ = 0;
};

}  // namespace bs

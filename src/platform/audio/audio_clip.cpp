/*
 * Turns WAV files or in-memory samples into shared clips and gives a clip its device buffer when
 * one is first needed. File loads go through one cache, which the `.wav` handler registered at
 * static initialization also uses. The samples stay in memory, so a clip can be uploaded again
 * after the device was closed and reopened; the generation stored beside the buffer tells whether
 * that buffer still exists.
 */
#include "platform/audio/audio_clip.h"

#include <filesystem>
#include <map>

#include "platform/audio/detail/device.h"
#include "platform/core/log.h"
#include "platform/core/reflection.h"

namespace bs {
namespace {

std::map<std::string, ClipRef>& cache() {
  static std::map<std::string, ClipRef> clips;
  return clips;
}

// One key for every spelling of a file's path ("a/./b.wav", "a/../a/b.wav", relative or absolute).
std::string cacheKey(const std::string& path) {
  // If `absolute` fails, the path as given is normalized instead.
  std::error_code error;
  const auto absolute = std::filesystem::absolute(path, error);
  return (error ? std::filesystem::path(path) : absolute).lexically_normal().string();
}

// Clips in content: "audio/click" names content/audio/click.wav.
const bool registeredWavResources = [] {
  Resources::registerExtension(".wav", [](const std::filesystem::path& file, const std::string&) -> std::shared_ptr<Resource> {
    std::string why;
    ClipRef clip = AudioClip::tryLoad(file.string(), why);
    if (!clip) throw ContentError(file.string(), "", "a WAV clip of 8 or 16-bit PCM, mono or stereo (" + why + ")");
    return clip;
  });
  return true;
}();

}  // namespace

AudioClip::AudioClip(Token, std::string name, std::string path, WavData data)
    : name_(std::move(name)), path_(std::move(path)), data_(std::move(data)) {}

AudioClip::~AudioClip() {
  // A buffer of an older generation went with its device, and its number may now name another
  // clip's buffer.
  if (buffer_ != 0 && bufferGeneration_ == Audio::detail::generation()) Audio::detail::deleteBuffer(buffer_);
}

ClipRef AudioClip::tryLoad(const std::string& path, std::string& why) {
  const std::string key = cacheKey(path);
  auto& clips = cache();
  if (auto it = clips.find(key); it != clips.end()) return it->second;
  WavData data;
  // A failed read is not cached, so a later call tries the file again.
  if (!readWavFile(path, data, why)) return nullptr;
  auto clip = std::make_shared<AudioClip>(Token{}, std::filesystem::path(path).stem().string(), path, std::move(data));
  clips.emplace(key, clip);
  return clip;
}

ClipRef AudioClip::load(const std::string& path) {
  std::string why;
  ClipRef clip = tryLoad(path, why);
  if (!clip) Log::error("audio clip \"" + path + "\": " + why);
  return clip;
}

ClipRef AudioClip::fromSamples(std::string name, const std::vector<float>& mono, int sampleRate) {
  WavData data;
  std::string error;
  parseWav(encodeWav16(mono, sampleRate), data, error);
  return fromWav(std::move(name), std::move(data));
}

ClipRef AudioClip::fromWav(std::string name, WavData data) {
  return std::make_shared<AudioClip>(Token{}, std::move(name), std::string(), std::move(data));
}

void AudioClip::clearCache() { cache().clear(); }

unsigned AudioClip::deviceBuffer() const {
  if (buffer_ != 0 && bufferGeneration_ == Audio::detail::generation()) return buffer_;
  if (data_.frames() == 0) return 0;
  buffer_ = Audio::detail::createBuffer(data_);
  // Read after `createBuffer`, which may open the device and so raise the generation; an earlier
  // value would make this buffer look stale.
  bufferGeneration_ = Audio::detail::generation();
  return buffer_;
}

}  // namespace bs

#include "platform/audio/detail/device.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/core/engine.h"
#include "platform/core/log.h"

namespace bs::Audio {
namespace {

// Enough sources for a player per unit of a 200-a-side battle plus the one-shot pool.
constexpr ALCint kMonoSources = 960;
constexpr ALCint kStereoSources = 64;

struct Voice {
  ALuint source = 0;
  uint64_t serial = 0;  // 0 = free
  ClipRef clip;          // keeps the buffer alive while the voice may read it
};

struct DeviceState {
  ALCdevice* device = nullptr;
  ALCcontext* context = nullptr;
  Backend backend = Backend::none;
  bool switchedOff = false;       // Backend::none was asked for: no automatic opening
  uint32_t generation = 1;
  float listenerVolume = 1.0f;
  std::vector<ALuint> sources;    // handed to players
  std::vector<ALuint> buffers;    // handed to clips
  std::vector<Voice> voices;      // the one-shot pool, grown up to kMaxVoices
  uint64_t nextSerial = 1;
  bool warnedNoSources = false;
};

// The bookkeeping of the one device OpenAL Soft lets a process have current. Never destroyed:
// clips cached in other statics may release their buffers during exit.
DeviceState& state() {
  static DeviceState* s = new DeviceState;
  return *s;
}

// What OpenAL Soft was started with. It reads its configuration once, at the first ALC call.
struct LibraryConfig {
  Backend backend = Backend::none;
};
std::optional<LibraryConfig>& libraryConfig() {
  static std::optional<LibraryConfig> config;
  return config;
}

// Points OpenAL Soft at the backend before its first use; afterwards returns what it runs with.
// A loopback device needs no backend of the library's: the null one keeps it from probing the
// machine's sound output.
LibraryConfig configureLibrary(const Options& options) {
  auto& config = libraryConfig();
  if (config) return *config;
  const Backend library = options.backend == Backend::loopback ? Backend::null : options.backend;
  config = LibraryConfig{library};
  if (library == Backend::null) ::setenv("ALSOFT_DRIVERS", "null", 1);
  return *config;
}

// Whether the machine has somewhere to play to: a sound server's socket or an ALSA card. Without
// one, OpenAL Soft would settle on a backend that cannot open (and ALSA would complain on stderr),
// leaving no mixer at all; the null backend at least keeps players running.
bool soundOutputLikely() {
  namespace fs = std::filesystem;
  std::error_code error;
  if (const char* server = std::getenv("PULSE_SERVER"); server && *server) return true;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
    if (fs::exists(fs::path(runtime) / "pulse" / "native", error) || fs::exists(fs::path(runtime) / "pipewire-0", error)) {
      return true;
    }
  }
  for (const auto& entry : fs::directory_iterator("/dev/snd", error)) {
    if (entry.path().filename().string().rfind("pcmC", 0) == 0) return true;
  }
  return false;
}

bool sameConfig(const LibraryConfig& config, const Options& options) {
  return options.backend == Backend::loopback || config.backend == options.backend;
}

// The loopback device mixes only when asked, into 32-bit floats: no dither, so silence is exactly
// zero.
constexpr ALCint kLoopbackRate = 44100;

ALCdevice* openLoopback() {
  if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) return nullptr;
  auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
  return open ? open(nullptr) : nullptr;
}

void releaseEverything(DeviceState& s) {
  for (Voice& v : s.voices) {
    alSourceStop(v.source);
    alDeleteSources(1, &v.source);
  }
  s.voices.clear();
  for (ALuint source : s.sources) {
    alSourceStop(source);
    alSourcei(source, AL_BUFFER, 0);
  }
  if (!s.sources.empty()) alDeleteSources(ALsizei(s.sources.size()), s.sources.data());
  if (!s.buffers.empty()) alDeleteBuffers(ALsizei(s.buffers.size()), s.buffers.data());
  s.sources.clear();
  s.buffers.clear();
}

void closeForTheEngine();

// The device a run opened (or switched off) belongs to that run: the engine that was running
// closes it as it ends and puts the volume back, so no test or run hands its sound to the next.
// A reset keeps it, as it keeps the content folder: tools and tests open sound once per engine.
struct DeviceOfTheEngine {
  DeviceOfTheEngine() = default;
  DeviceOfTheEngine(const DeviceOfTheEngine&) = delete;
  DeviceOfTheEngine& operator=(const DeviceOfTheEngine&) = delete;
  ~DeviceOfTheEngine() { closeForTheEngine(); }
};
// Sound opens from players and clips that hold no engine (and from tools before theirs is built).
void belongsToTheRunningEngine() {
  if (Engine* engine = Engine::runningIfAny()) engine->setting<DeviceOfTheEngine>();
}

bool openDevice(const Options& options) {
  DeviceState& s = state();
  belongsToTheRunningEngine();
  const LibraryConfig config = configureLibrary(options);
  if (!sameConfig(config, options)) {
    Log::warning(std::string("audio: OpenAL Soft keeps the backend it started with (") + toString(config.backend) +
                 "); " + toString(options.backend) + " is not available in this run");
  }
  const bool loopback = options.backend == Backend::loopback;
  s.device = loopback ? openLoopback() : alcOpenDevice(nullptr);
  if (!s.device) {
    Log::warning(std::string("audio: no ") + toString(loopback ? Backend::loopback : config.backend) +
                 " output device; sound is silent");
    return false;
  }
  const ALCint attributes[] = {ALC_MONO_SOURCES, kMonoSources, ALC_STEREO_SOURCES, kStereoSources, 0};
  const ALCint loopbackAttributes[] = {ALC_MONO_SOURCES, kMonoSources, ALC_STEREO_SOURCES, kStereoSources,
                                       ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                                       ALC_FREQUENCY, kLoopbackRate, 0};
  s.context = alcCreateContext(s.device, loopback ? loopbackAttributes : attributes);
  if (!s.context || !alcMakeContextCurrent(s.context)) {
    Log::warning("audio: cannot create an OpenAL context; sound is silent");
    if (s.context) alcDestroyContext(s.context);
    alcCloseDevice(s.device);
    s.context = nullptr;
    s.device = nullptr;
    return false;
  }
  alDistanceModel(AL_NONE);
  alListenerf(AL_GAIN, s.listenerVolume);
  s.backend = loopback ? Backend::loopback : config.backend;
  ++s.generation;
  static const bool closesAtExit = std::atexit([] { close(); }) == 0;
  (void)closesAtExit;
  return true;
}

Voice* findVoice(uint64_t handle) {
  DeviceState& s = state();
  const size_t slot = size_t(handle >> 48);
  const uint64_t serial = handle & ((uint64_t(1) << 48) - 1);
  if (serial == 0 || slot >= s.voices.size() || s.voices[slot].serial != serial) return nullptr;
  return &s.voices[slot];
}

bool sourcePlaying(ALuint source) {
  ALint sourceState = AL_STOPPED;
  alGetSourcei(source, AL_SOURCE_STATE, &sourceState);
  return sourceState == AL_PLAYING;
}

void freeVoice(Voice& v) {
  alSourceStop(v.source);
  alSourcei(v.source, AL_BUFFER, 0);
  v.serial = 0;
  v.clip.reset();
}

// A free voice, a new one while the pool may grow, else the oldest one-shot's (most likely one
// that has finished since the last update).
Voice* takeVoice() {
  DeviceState& s = state();
  for (Voice& v : s.voices) {
    if (v.serial == 0) return &v;
  }
  if (int(s.voices.size()) < detail::kMaxVoices) {
    ALuint source = 0;
    alGetError();
    alGenSources(1, &source);
    if (alGetError() == AL_NO_ERROR) {
      alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
      s.voices.push_back(Voice{source, 0, nullptr});
      return &s.voices.back();
    }
  }
  if (s.voices.empty()) return nullptr;
  Voice& oldest = *std::min_element(s.voices.begin(), s.voices.end(),
                                    [](const Voice& a, const Voice& b) { return a.serial < b.serial; });
  freeVoice(oldest);
  return &oldest;
}

}  // namespace

const char* toString(Backend backend) {
  switch (backend) {
    case Backend::none: return "none";
    case Backend::null: return "null";
    case Backend::loopback: return "loopback";
    case Backend::system: return "system";
  }
  return "none";
}

bool open(const Options& options) {
  close();
  DeviceState& s = state();
  belongsToTheRunningEngine();
  s.switchedOff = options.backend == Backend::none;
  if (s.switchedOff) return false;
  if (options.backend == Backend::system && !libraryConfig() && !soundOutputLikely()) {
    Log::info("audio: no sound output on this machine; sounds play silently");
    return openDevice(Options{Backend::null});
  }
  return openDevice(options);
}

void close() {
  DeviceState& s = state();
  s.switchedOff = false;
  if (!s.device) return;
  releaseEverything(s);
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(s.context);
  alcCloseDevice(s.device);
  s.context = nullptr;
  s.device = nullptr;
  s.backend = Backend::none;
  ++s.generation;
}

bool isOpen() { return state().device != nullptr; }

namespace {
void closeForTheEngine() {
  close();
  setListenerVolume(1);
}
}  // namespace

WavData renderLoopback(int frames) {
  DeviceState& s = state();
  WavData out;
  out.channels = 2;
  out.sampleRate = kLoopbackRate;
  if (s.backend != Backend::loopback || frames <= 0) return out;
  static const auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(s.device, "alcRenderSamplesSOFT"));
  std::vector<float> mix(size_t(frames) * 2);
  render(s.device, mix.data(), frames);
  out.bytes.reserve(mix.size() * 2);
  for (const float sample : mix) {
    const auto value = static_cast<int16_t>(std::lround(std::clamp(sample, -1.0f, 1.0f) * 32767.0f));
    out.bytes.push_back(uint8_t(value & 0xff));
    out.bytes.push_back(uint8_t((value >> 8) & 0xff));
  }
  return out;
}
Backend backend() { return state().backend; }

void setListenerVolume(float volume) {
  DeviceState& s = state();
  s.listenerVolume = std::clamp(volume, 0.0f, 1.0f);
  if (s.device) alListenerf(AL_GAIN, s.listenerVolume);
}

float listenerVolume() { return state().listenerVolume; }

void update() {
  for (Voice& v : state().voices) {
    if (v.serial != 0 && !sourcePlaying(v.source)) freeVoice(v);
  }
}

int oneShotsPlaying() {
  int playing = 0;
  for (Voice& v : state().voices) playing += v.serial != 0 && sourcePlaying(v.source);
  return playing;
}

namespace detail {

uint32_t generation() { return state().generation; }

bool ensureDevice() {
  DeviceState& s = state();
  if (s.device) return true;
  if (s.switchedOff) return false;
  Options options;
  if (const auto& config = libraryConfig()) options = Options{config->backend};
  return openDevice(options);
}

unsigned createSource() {
  DeviceState& s = state();
  if (!ensureDevice()) return 0;
  ALuint source = 0;
  alGetError();
  alGenSources(1, &source);
  if (alGetError() != AL_NO_ERROR) {
    if (!s.warnedNoSources) Log::warning("audio: the mixer has no free source; some players are silent");
    s.warnedNoSources = true;
    return 0;
  }
  alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
  s.sources.push_back(source);
  return source;
}

void deleteSource(unsigned source) {
  DeviceState& s = state();
  auto it = std::find(s.sources.begin(), s.sources.end(), source);
  if (it == s.sources.end()) return;
  alSourceStop(source);
  alDeleteSources(1, &source);
  s.sources.erase(it);
}

unsigned createBuffer(const WavData& data) {
  DeviceState& s = state();
  if (!ensureDevice()) return 0;
  const bool stereo = data.channels == 2;
  const ALenum format = data.bitsPerSample == 8 ? (stereo ? AL_FORMAT_STEREO8 : AL_FORMAT_MONO8)
                                                : (stereo ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16);
  ALuint buffer = 0;
  alGetError();
  alGenBuffers(1, &buffer);
  alBufferData(buffer, format, data.bytes.data(), ALsizei(data.bytes.size()), data.sampleRate);
  if (alGetError() != AL_NO_ERROR) {
    alDeleteBuffers(1, &buffer);
    return 0;
  }
  s.buffers.push_back(buffer);
  return buffer;
}

void deleteBuffer(unsigned buffer) {
  DeviceState& s = state();
  auto it = std::find(s.buffers.begin(), s.buffers.end(), buffer);
  if (it == s.buffers.end()) return;
  alDeleteBuffers(1, &buffer);
  s.buffers.erase(it);
}

uint64_t startVoice(const ClipRef& clip, float gain) {
  if (!clip) return 0;
  const ALuint buffer = clip->deviceBuffer();
  if (buffer == 0) return 0;
  DeviceState& s = state();
  Voice* v = takeVoice();
  if (!v) return 0;
  v->serial = s.nextSerial++;
  v->clip = clip;
  alSourcei(v->source, AL_BUFFER, ALint(buffer));
  alSourcei(v->source, AL_LOOPING, AL_FALSE);
  alSourcef(v->source, AL_GAIN, gain);
  alSourcePlay(v->source);
  return (uint64_t(v - s.voices.data()) << 48) | v->serial;
}

bool voiceHeld(uint64_t voice) { return findVoice(voice) != nullptr; }

bool voicePlaying(uint64_t voice) {
  Voice* v = findVoice(voice);
  return v && sourcePlaying(v->source);
}

void setVoiceGain(uint64_t voice, float gain) {
  if (Voice* v = findVoice(voice)) alSourcef(v->source, AL_GAIN, gain);
}

void stopVoice(uint64_t voice) {
  if (Voice* v = findVoice(voice)) freeVoice(*v);
}

}  // namespace detail
}  // namespace bs::Audio

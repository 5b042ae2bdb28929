// One-shots through our players against the same work done on raw OpenAL sources, on the null
// backend: what the voice pool and its bookkeeping cost on top of the library.
#include <AL/al.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "platform/app/engine_setup.h"
#include "platform/audio/audio.h"
#include "platform/audio/detail/device.h"

namespace bs {
namespace {

ClipRef benchClip() {
  std::vector<float> samples(44100);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = 0.5f * std::sin(0.0627f * float(i));
  static ClipRef clip = AudioClip::fromSamples("bench", samples);
  return clip;
}

void RawOpenAlOneShot(benchmark::State& state) {
  Audio::open({Audio::Backend::null});
  const ALuint buffer = benchClip()->deviceBuffer();
  std::vector<ALuint> sources(Audio::detail::kMaxVoices);
  alGenSources(ALsizei(sources.size()), sources.data());
  size_t next = 0;
  for (auto _ : state) {
    const ALuint source = sources[next++ % sources.size()];
    alSourceStop(source);
    alSourcei(source, AL_BUFFER, ALint(buffer));
    alSourcef(source, AL_GAIN, 0.8f);
    alSourcePlay(source);
  }
  alSourceStopv(ALsizei(sources.size()), sources.data());
  alDeleteSources(ALsizei(sources.size()), sources.data());
  Audio::close();
}
BENCHMARK(RawOpenAlOneShot);

void PlayerOneShot(benchmark::State& state) {
  Audio::open({Audio::Backend::null});
  const ClipRef clip = benchClip();
  AudioPlayer player;
  for (auto _ : state) player.playOneShot(clip, 0.8f);
  player.stop();
  Audio::close();
}
BENCHMARK(PlayerOneShot);

// A frame's bookkeeping with a full pool of one-shots sounding.
void UpdateWithFullPool(benchmark::State& state) {
  Audio::open({Audio::Backend::null});
  AudioPlayer player;
  for (int i = 0; i < Audio::detail::kMaxVoices; ++i) player.playOneShot(benchClip());
  for (auto _ : state) Audio::update();
  player.stop();
  Audio::close();
}
BENCHMARK(UpdateWithFullPool);

}  // namespace
}  // namespace bs

// The one main of the benchmark binary: every bench/ file runs on the engine it builds.
int main(int argc, char** argv) {
  const auto engine = bs::buildEngine();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

#include "platform/audio/audio_subsystem.h"

#include <cassert>

#include "platform/audio/audio.h"
#include "platform/core/engine.h"

namespace bs {

void AudioSubsystem::endOfFrame() { Audio::update(); }

AudioSubsystem& AudioSubsystem::get() {
  AudioSubsystem* audio = Engine::get().subsystem<AudioSubsystem>();
  assert(audio && "the engine was built without audio");
  return *audio;
}

}  // namespace bs

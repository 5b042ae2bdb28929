#include "platform/audio/audio_subsystem.h"

#include "platform/audio/audio.h"

namespace bs {

void AudioSubsystem::endOfFrame() { Audio::update(); }

AudioSubsystem& AudioSubsystem::get() {
  static AudioSubsystem subsystem;
  return subsystem;
}

namespace {
const bool joinedTheLoop = [] {
  Engine::get().addSubsystem(&AudioSubsystem::get());
  return true;
}();
}  // namespace

}  // namespace bs

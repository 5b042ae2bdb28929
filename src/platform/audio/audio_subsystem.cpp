/*
 * Ties the per-frame audio update to the engine's end-of-frame step.
 */
#include "platform/audio/audio_subsystem.h"

#include "platform/audio/audio.h"
#include "platform/core/engine.h"

namespace bs {

void AudioSubsystem::endOfFrame() { Audio::update(); }

}  // namespace bs

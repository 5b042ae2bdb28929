#pragma once
// The device side of audio: the OpenAL device and context, the AL names it has handed out, and the
// pool of voices that one-shots play on. Only the audio area includes this.
#include <cstdint>

#include "platform/audio/audio_clip.h"

namespace bs::Audio::detail {

// Changes at every open and close; AL names taken under another generation are gone.
uint32_t generation();
// Opens the default device if none is open and sound has not been switched off (`Backend::none`).
bool ensureDevice();

// A source for a player (0 when there is no device or the mixer has no more sources).
unsigned createSource();
void deleteSource(unsigned source);
unsigned createBuffer(const WavData& data);
void deleteBuffer(unsigned buffer);

// One-shot voices. A voice is named by a handle that goes stale when the voice ends, is taken for
// a newer one-shot (the pool is full), or the device closes.
uint64_t startVoice(const ClipRef& clip, float gain);
// Whether the voice is still this one-shot's (no device call; a finished voice stays the
// one-shot's until the frame's update hands it back).
bool voiceHeld(uint64_t voice);
bool voicePlaying(uint64_t voice);
void setVoiceGain(uint64_t voice, float gain);
void stopVoice(uint64_t voice);

// At most this many one-shots sound at once; a further one takes the voice of the oldest.
inline constexpr int kMaxVoices = 64;

}  // namespace bs::Audio::detail

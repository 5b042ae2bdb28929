#pragma once
// Sound on OpenAL Soft. The game plays clips through players (`AudioPlayer`, wrapped by the
// `AudioSource` component); this header owns the one output device and the listener.
//
// There is always somewhere for sound to go: a run without a sound card (headless, CI) uses
// OpenAL Soft's null backend, tests that listen use its loopback device (which mixes exactly the
// samples asked for, when asked, so nothing depends on the wall clock), and when not even that
// opens every player still works, silently. OpenAL Soft picks its backend once per process, at
// its first use: the first `open` decides, later requests for another backend get a warning and
// the backend already chosen. The loopback device is there whatever the backend.
//
// The device belongs to the engine that was running when it opened (or was switched off): that
// engine's end closes it and puts the listener volume back to 1, so a run or a test never leaves
// sound open for the next. OpenAL Soft itself (its backend, its one current context) stays the
// process's.
#include <string>
#include <utility>

#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_player.h"
#include "platform/audio/audio_source.h"
#include "platform/audio/wav.h"

namespace bs::Audio {

enum class Backend {
  none,       // no device at all: players accept everything and stay silent
  null,       // OpenAL Soft mixes into nothing, in real time (headless runs, tests)
  loopback,   // OpenAL Soft mixes only when renderLoopback asks (tests)
  system,     // the machine's sound output (a window run)
};

const char* toString(Backend backend);

struct Options {
  Options(Backend chosen = Backend::null) : backend(chosen) {}
  Backend backend;
};

// Opens the output device (closing one already open). Returns false, with a warning, when no
// device opens; sound is then silent but nothing else changes.
bool open(const Options& options);
// Stops every sound and releases the device. Players and clips keep their settings and come back
// on the next open. A player that plays while no device is open opens the default device (the
// backend this process already uses, else `null`), unless `open` was last asked for
// `Backend::none`.
void close();
bool isOpen();
// The backend of the open device (`none` when closed).
Backend backend();

// With the loopback device open: mixes the next `frames` frames and returns them, 16-bit stereo
// at 44.1 kHz. Empty with any other device.
WavData renderLoopback(int frames);

// The master volume, 0 (silence) to 1, applied to everything; kept across device changes.
void setListenerVolume(float volume);
float listenerVolume();

// Once a frame: returns the pooled voices of finished one-shots.
void update();
// One-shots sounding now, over all players (diagnostics and tests).
int oneShotsPlaying();

}  // namespace bs::Audio

/*
 * Keeps the component's settings beside an inner player and passes changes on to it. Content fills
 * the fields without the setters, so `awake` runs them once to bring the player in line. Play
 * requests need the component active and enabled, while `stop` goes through regardless.
 */
#include "platform/audio/audio_source.h"

#include <algorithm>

namespace bs {

void AudioSource::setClip(ClipRef clip) {
  clip_ = std::move(clip);
  player_.setClip(clip_);
}

void AudioSource::setVolume(float volume) {
  // Clamped here too, so that `volume()` reports what the player uses.
  volume_ = std::clamp(volume, 0.0f, 1.0f);
  player_.setVolume(volume_);
}

void AudioSource::setLoop(bool loop) {
  loop_ = loop;
  player_.setLoop(loop_);
}

void AudioSource::play() {
  if (isActiveAndEnabled()) player_.play();
}

void AudioSource::stop() { player_.stop(); }

void AudioSource::playOneShot(const ClipRef& clip, float volumeScale) {
  if (isActiveAndEnabled()) player_.playOneShot(clip, volumeScale);
}

// Content writes the fields straight into the members before the object wakes.
void AudioSource::awake() {
  setClip(clip_);
  setVolume(volume_);
  setLoop(loop_);
}

void AudioSource::onEnable() {
  // The player ignores `play` while disabled, so enabling comes first.
  player_.setEnabled(true);
  if (playOnAwake_) player_.play();
}

void AudioSource::onDisable() { player_.setEnabled(false); }

void AudioSource::onDestroy() { player_.setEnabled(false); }

void AudioSource::reflect(TypeBuilder<AudioSource>& t) {
  t.field("clip", &AudioSource::clip_)
      .field("volume", &AudioSource::volume_)
      .field("loop", &AudioSource::loop_)
      .field("playOnAwake", &AudioSource::playOnAwake_)
      .operation("play", &AudioSource::play)
      .operation("stop", &AudioSource::stop);
}
BS_REFLECT(AudioSource);

}  // namespace bs

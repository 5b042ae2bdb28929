/*
 * Plays one clip on a source of its own and tracks one-shots as handles to voices in a shared
 * pool. The source is created by the first `play`; settings made before that live in the fields
 * until `ensureSource` applies them. A source number counts only while its generation matches the
 * device's, so after a reopen the clip stays silent until `play` is called again and makes a new
 * source.
 */
#include "platform/audio/audio_player.h"

#include <AL/al.h>

#include <algorithm>
#include <utility>

#include "platform/audio/detail/device.h"

namespace bs {

AudioPlayer::~AudioPlayer() {
  stopOneShots();
  releaseSource();
}

AudioPlayer::AudioPlayer(AudioPlayer&& other) noexcept { *this = std::move(other); }

AudioPlayer& AudioPlayer::operator=(AudioPlayer&& other) noexcept {
  if (this == &other) return *this;
  stopOneShots();
  releaseSource();
  // Zeroing the other's source leaves its destructor nothing to delete.
  source_ = std::exchange(other.source_, 0);
  sourceGeneration_ = other.sourceGeneration_;
  clip_ = std::move(other.clip_);
  volume_ = other.volume_;
  loop_ = other.loop_;
  enabled_ = other.enabled_;
  oneShots_ = std::move(other.oneShots_);
  other.oneShots_.clear();
  return *this;
}

bool AudioPlayer::haveSource() const { return source_ != 0 && sourceGeneration_ == Audio::detail::generation(); }

bool AudioPlayer::ensureSource() {
  if (haveSource()) return true;
  source_ = Audio::detail::createSource();
  sourceGeneration_ = Audio::detail::generation();
  if (source_ == 0) return false;
  alSourcef(source_, AL_GAIN, volume_);
  alSourcei(source_, AL_LOOPING, loop_ ? AL_TRUE : AL_FALSE);
  return true;
}

void AudioPlayer::releaseSource() {
  if (haveSource()) Audio::detail::deleteSource(source_);
  source_ = 0;
}

void AudioPlayer::setClip(ClipRef clip) {
  if (clip == clip_) return;
  if (haveSource()) {
    alSourceStop(source_);
    // OpenAL refuses to delete a buffer still attached to a source, so it is detached before the
    // old clip is let go.
    alSourcei(source_, AL_BUFFER, 0);
  }
  clip_ = std::move(clip);
}

void AudioPlayer::setVolume(float volume) {
  volume_ = std::clamp(volume, 0.0f, 1.0f);
  if (haveSource()) alSourcef(source_, AL_GAIN, volume_);
  pruneOneShots();
  // Each shot keeps its own scale, so volume 0.5 with scale 0.8 gives gain 0.4.
  for (const OneShot& shot : oneShots_) Audio::detail::setVoiceGain(shot.voice, volume_ * shot.scale);
}

void AudioPlayer::setLoop(bool loop) {
  loop_ = loop;
  if (haveSource()) alSourcei(source_, AL_LOOPING, loop_ ? AL_TRUE : AL_FALSE);
}

void AudioPlayer::setEnabled(bool enabled) {
  if (enabled_ && !enabled) stop();
  enabled_ = enabled;
}

void AudioPlayer::play() {
  if (!enabled_ || !clip_ || !ensureSource()) return;
  const unsigned buffer = clip_->deviceBuffer();
  if (buffer == 0) return;
  // OpenAL rejects a new buffer on a playing source, so the stop must come first.
  alSourceStop(source_);
  alSourcei(source_, AL_BUFFER, ALint(buffer));
  alSourcePlay(source_);
}

void AudioPlayer::stop() {
  if (haveSource()) alSourceStop(source_);
  stopOneShots();
}

void AudioPlayer::playOneShot(const ClipRef& clip, float volumeScale) {
  if (!enabled_ || !clip || !Audio::detail::ensureDevice()) return;
  const float scale = std::max(volumeScale, 0.0f);
  pruneOneShots();
  // A zero handle means nothing started. With the pool full this may take over the oldest voice,
  // even one of this player's; that entry goes at the next prune.
  if (const uint64_t voice = Audio::detail::startVoice(clip, volume_ * scale)) oneShots_.push_back({voice, scale, clip});
}

bool AudioPlayer::isPlaying() const {
  if (!haveSource()) return false;
  ALint state = AL_STOPPED;
  alGetSourcei(source_, AL_SOURCE_STATE, &state);
  return state == AL_PLAYING;
}

int AudioPlayer::oneShotsPlaying() const {
  pruneOneShots();
  // A finished voice stays held until `Audio::update` frees it, so being held does not prove it is
  // sounding.
  return int(std::count_if(oneShots_.begin(), oneShots_.end(),
                           [](const OneShot& shot) { return Audio::detail::voicePlaying(shot.voice); }));
}

std::vector<ClipRef> AudioPlayer::oneShotClips() const {
  pruneOneShots();
  std::vector<ClipRef> clips;
  for (const OneShot& shot : oneShots_) {
    if (Audio::detail::voicePlaying(shot.voice)) clips.push_back(shot.clip);
  }
  return clips;
}

void AudioPlayer::stopOneShots() {
  // A handle whose voice was reused no longer matches its serial, so another player's sound is not
  // cut.
  for (const OneShot& shot : oneShots_) Audio::detail::stopVoice(shot.voice);
  oneShots_.clear();
}

void AudioPlayer::pruneOneShots() const {
  std::erase_if(oneShots_, [](const OneShot& shot) { return !Audio::detail::voiceHeld(shot.voice); });
}

}  // namespace bs

#pragma once
// A player of clips: one clip of its own (play, stop, loop) and any number of one-shots mixed over
// it. A player is silent while disabled. Players are 2D: no position, no distance attenuation.
#include <cstdint>
#include <vector>

#include "platform/audio/audio_clip.h"

namespace bs {

class AudioPlayer {
 public:
  AudioPlayer() = default;
  ~AudioPlayer();
  AudioPlayer(AudioPlayer&& other) noexcept;
  AudioPlayer& operator=(AudioPlayer&& other) noexcept;
  AudioPlayer(const AudioPlayer&) = delete;
  AudioPlayer& operator=(const AudioPlayer&) = delete;

  // Changing the clip stops the clip that was playing (not the one-shots).
  void setClip(ClipRef clip);
  const ClipRef& clip() const { return clip_; }
  // 0 to 1 (clamped); also applies to one-shots still sounding.
  void setVolume(float volume);
  float volume() const { return volume_; }
  void setLoop(bool loop);
  bool loop() const { return loop_; }
  // Disabling stops everything the player sounds; a disabled player ignores play requests.
  void setEnabled(bool enabled);
  bool enabled() const { return enabled_; }

  // Plays the clip from its start (restarting it if it plays). Nothing without a clip.
  void play();
  // Stops the clip and this player's one-shots.
  void stop();
  // Mixes `clip` once over whatever plays, at volume() * volumeScale; stops nothing.
  void playOneShot(const ClipRef& clip, float volumeScale = 1.0f);
  // Whether the player's own clip is sounding (one-shots do not count).
  bool isPlaying() const;
  int oneShotsPlaying() const;
  // The clips of the one-shots sounding now, oldest first (diagnostics and tests).
  std::vector<ClipRef> oneShotClips() const;

 private:
  struct OneShot {
    uint64_t voice = 0;
    float scale = 1.0f;
    ClipRef clip;
  };
  bool haveSource() const;
  bool ensureSource();
  void releaseSource();
  void stopOneShots();
  void pruneOneShots() const;

  unsigned source_ = 0;
  uint32_t sourceGeneration_ = 0;
  ClipRef clip_;
  float volume_ = 1.0f;
  bool loop_ = false;
  bool enabled_ = true;
  mutable std::vector<OneShot> oneShots_;
};

}  // namespace bs

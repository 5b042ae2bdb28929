#pragma once
// The AudioSource component: a player of clips on an object. Content sets its clip (a resource
// path such as "audio/music_battle"), volume, loop and playOnAwake. With playOnAwake it starts
// its clip each time it becomes active and enabled; disabling it, deactivating or destroying its
// object stops everything it plays, one-shots included, and while disabled it plays nothing.
#include "platform/audio/audio_player.h"
#include "platform/core/reflection.h"

namespace bs {

class AudioSource : public Component {
 public:
  const ClipRef& clip() const { return clip_; }
  // Changing the clip stops the one that was playing.
  void setClip(ClipRef clip);
  float volume() const { return volume_; }
  // 0 to 1 (clamped); one-shots still sounding follow.
  void setVolume(float volume);
  bool loop() const { return loop_; }
  void setLoop(bool loop);
  bool playOnAwake() const { return playOnAwake_; }
  void setPlayOnAwake(bool play) { playOnAwake_ = play; }

  // The clip from its start; nothing while disabled or without a clip.
  void play();
  // The clip and every one-shot of this source.
  void stop();
  // Mixes `clip` once over whatever plays, at volume() * volumeScale; nothing while disabled.
  void playOneShot(const ClipRef& clip, float volumeScale = 1.0f);
  // Whether the source's own clip is sounding (one-shots do not count).
  bool isPlaying() const { return player_.isPlaying(); }
  // The clips of this source's one-shots sounding now, oldest first (diagnostics and tests).
  std::vector<ClipRef> oneShotClips() const { return player_.oneShotClips(); }

  void awake() override;
  void onEnable() override;
  void onDisable() override;
  void onDestroy() override;

  static void reflect(TypeBuilder<AudioSource>& t);

 private:
  ClipRef clip_;
  float volume_ = 1.0f;
  bool loop_ = false;
  bool playOnAwake_ = true;
  AudioPlayer player_;
};

}  // namespace bs

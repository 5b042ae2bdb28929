#pragma once
// The per-scene sound manager. It owns the effects player (the AudioSource on its own object),
// finds the music player, applies the two stored volumes to them, plays the game's named
// interface and battle sounds as overlapping one-shots, and plays impact sounds on short-lived
// child players.
//
// Impacts are capped because a big battle lands dozens of blows in the same frame: without a cap
// they pile up into one loud smear. The caps count the manager's children (every child, also a
// permanent one such as a music player placed under it) and drop only when the count is already
// greater than the cap, so five children still admit a sixth and two players of one clip a third.
// Each child lives 1.0 s of game time whatever its clip's length.
#include <vector>

#include "platform/audio/audio_clip.h"
#include "platform/audio/audio_source.h"
#include "platform/core/reflection.h"

namespace bs {

class SoundManager : public Component {
 public:
  // The manager that woke last; the next scene's manager takes the slot.
  static inline Ref<SoundManager> instance;

  // The music player. When empty at the first frame, the AudioSource of the scene object named
  // "Sound Themes" is used (if there is one).
  Ref<AudioSource> AuSoundThemes;
  // The effects player: the AudioSource on the manager's own object. Units play their own voice
  // clips on it directly.
  Ref<AudioSource> AuSource;
  // The named sounds by index; the index of each is fixed by the operation that plays it:
  // 0 soundHitBlue, 1 soundClick, 2 soundDoubeClick, 3 soundVictory, 4 soundLose, 5 soundTada,
  // 6 soundNotEnoughCoin, 7 soundMenuBeep, 8 soundSquish, 9 soundHello. Missing or empty entries
  // play nothing.
  std::vector<ClipRef> myClips;
  // Variants of the slap-hit sound; empty entries play nothing.
  std::vector<ClipRef> clipSlapHits;
  // Child players of one clip beyond which a request is dropped.
  int MaxSound_Similar = 2;
  // Children of the manager's object beyond which a request is dropped.
  int Max_Total_Sound = 5;

  static constexpr float kChildLifetime = 1.0f;  // game seconds
  // soundSlapHit gives up earlier than sound_and_kill: above this many children.
  static constexpr int kSlapHitChildLimit = 4;

  void awake() override;
  void start() override;
  void update() override;

  // A one-shot of `clip` on the effects player, over whatever it plays.
  void sound(const ClipRef& clip);
  // A capped one-shot on a temporary child player named after the clip.
  void sound_and_kill(const ClipRef& clip);
  // A random slap-hit variant (from the shared generator) through sound_and_kill.
  void soundSlapHit();
  // Disables (true) or enables (false) the AudioSource of the manager's first child; the scene
  // puts the player to be muted there.
  void Onclick_Mute(bool isMute);

  void soundHitBlue() { playNamed(0); }
  void soundClick() { playNamed(1); }
  void soundDoubeClick() { playNamed(2); }
  void soundVictory() { playNamed(3); }
  void soundLose() { playNamed(4); }
  void soundTada() { playNamed(5); }
  void soundNotEnoughCoin() { playNamed(6); }
  void soundMenuBeep() { playNamed(7); }
  void soundSquish() { playNamed(8); }
  void soundHello() { playNamed(9); }

  static void reflect(TypeBuilder<SoundManager>& t);

 private:
  void playNamed(size_t index);
};

}  // namespace bs

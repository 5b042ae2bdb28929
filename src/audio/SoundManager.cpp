/*
 * Plays the game's sound effects and keeps the music and effects players at the stored volumes. A
 * clip takes one of two paths: sound plays it on the shared effects player, while sound_and_kill
 * gives it a short-lived child object of its own. The child count thus serves as the limit on
 * crowded sounds. Volumes are applied at start and again in update whenever a change flag is
 * raised.
 */
#include "audio/SoundManager.h"

#include "audio/VolumeChangeFlags.h"
#include "data/GLOBAL_VALUE.h"
#include "platform/core/random.h"
#include "platform/core/world.h"

namespace bs {

void SoundManager::reflect(TypeBuilder<SoundManager>& t) {
  t.field("AuSoundThemes", &SoundManager::AuSoundThemes)
      .field("myClips", &SoundManager::myClips)
      .field("clipSlapHits", &SoundManager::clipSlapHits)
      .field("MaxSound_Similar", &SoundManager::MaxSound_Similar)
      .field("Max_Total_Sound", &SoundManager::Max_Total_Sound)
      .operation("soundHitBlue", &SoundManager::soundHitBlue)
      .operation("soundClick", &SoundManager::soundClick)
      .operation("soundDoubeClick", &SoundManager::soundDoubeClick)
      .operation("soundVictory", &SoundManager::soundVictory)
      .operation("soundLose", &SoundManager::soundLose)
      .operation("soundTada", &SoundManager::soundTada)
      .operation("soundNotEnoughCoin", &SoundManager::soundNotEnoughCoin)
      .operation("soundMenuBeep", &SoundManager::soundMenuBeep)
      .operation("soundSquish", &SoundManager::soundSquish)
      .operation("soundHello", &SoundManager::soundHello)
      .operation("soundSlapHit", &SoundManager::soundSlapHit)
      .operation("Onclick_Mute", &SoundManager::Onclick_Mute)
      .instance(&SoundManager::instance);
}
BS_REFLECT(SoundManager);

void SoundManager::awake() {
  instance = this;
  // Taken here as well as at the first frame: components that start before this one (earlier in
  // the scene) may already ask for a sound.
  AuSource = getComponent<AudioSource>();
}

void SoundManager::start() {
  AuSource = getComponent<AudioSource>();
  if (!AuSoundThemes) {
    if (Object* themes = world().find("Sound Themes")) AuSoundThemes = themes->getComponent<AudioSource>();
  }
  if (AudioSource* music = AuSoundThemes.get()) music->setVolume(GLOBAL_VALUE::Volume_Music());
  if (AudioSource* effects = AuSource.get()) effects->setVolume(GLOBAL_VALUE::Volume_Voice());
}

void SoundManager::update() {
  // The hook may be unset or return nothing, and then volumes stay as they are. Each flag is
  // cleared as it is handled, so one change is applied once and not every frame.
  VolumeChangeFlags* flags = sceneVolumeFlags ? sceneVolumeFlags() : nullptr;
  if (!flags) return;
  if (flags->isVolumeMusic_Change) {
    flags->isVolumeMusic_Change = false;
    if (AudioSource* music = AuSoundThemes.get()) music->setVolume(GLOBAL_VALUE::Volume_Music());
  }
  if (flags->isVolumeVoice_Change) {
    flags->isVolumeVoice_Change = false;
    if (AudioSource* effects = AuSource.get()) effects->setVolume(GLOBAL_VALUE::Volume_Voice());
  }
}

void SoundManager::sound(const ClipRef& clip) {
  if (AudioSource* effects = AuSource.get()) effects->playOneShot(clip);
}

// Children are named after their clip, which is how similar ones are counted. Both limits compare
// with >, so a count equal to the limit still passes: with MaxSound_Similar at 3, three living
// children of that name let in a fourth.
void SoundManager::sound_and_kill(const ClipRef& clip) {
  if (!clip) return;
  Transform& self = transform();
  const int children = self.childCount();
  if (children > Max_Total_Sound) return;
  int similar = 0;
  for (int i = 0; i < children; ++i) {
    if (self.child(i).object().name() == clip->name()) ++similar;
  }
  if (similar > MaxSound_Similar) return;

  Object* child = createObject(clip->name(), &self);
  auto& player = child->addComponent<AudioSource>();
  player.setPlayOnAwake(false);
  // Without an effects player the child still follows the stored effects volume.
  const AudioSource* effects = AuSource.get();
  player.setVolume(effects ? effects->volume() : GLOBAL_VALUE::Volume_Voice());
  player.playOneShot(clip);
  // The timed removal is what frees the child's place under both limits.
  destroy(child, kChildLifetime);
}

// Has its own child limit, ahead of those in sound_and_kill. The empty list must return before the
// draw, since the pick is used directly as an index: four clips need a pick from 0 to 3.
void SoundManager::soundSlapHit() {
  if (transform().childCount() > kSlapHitChildLimit) return;
  if (clipSlapHits.empty()) return;
  const int pick = Random::range(0, int(clipSlapHits.size()));
  if (const ClipRef& clip = clipSlapHits[size_t(pick)]) sound_and_kill(clip);
}

void SoundManager::Onclick_Mute(bool isMute) {
  if (transform().childCount() == 0) return;
  if (auto* player = transform().child(0).object().getComponent<AudioSource>()) player->setEnabled(!isMute);
}

// An index past the list or an empty slot plays nothing, so a scene may leave clips unassigned.
void SoundManager::playNamed(size_t index) {
  if (index < myClips.size() && myClips[index]) sound(myClips[index]);
}

}  // namespace bs

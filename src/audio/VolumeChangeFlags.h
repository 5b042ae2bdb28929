#pragma once
// The two volume-changed flags by which the pause panel's sliders and the sound manager talk.
//
// GameManager owns them: it derives from this struct (so the flags are its own fields,
// `GameManager::instance->isVolumeMusic_Change`, reflected as its own) and, once at program
// start, points the lookup at its live instance:
//
//   sceneVolumeFlags = []() -> VolumeChangeFlags* { return GameManager::instance.get(); };
//
// While a scene has no game manager the lookup answers null and the sound manager keeps the
// volumes it applied at its first frame.
//
// The sliders store the new volume first and raise the flag afterwards; the sound manager reads
// the volume back from the store on its next frame and clears the flag, so slider and store never
// disagree.
#include <functional>

namespace bs {

struct VolumeChangeFlags {
  // Both start raised: the stored volumes are applied in the first frame of every scene.
  bool isVolumeMusic_Change = true;
  bool isVolumeVoice_Change = true;
};

// The flags of the scene's game manager, or null when there is none.
inline std::function<VolumeChangeFlags*()> sceneVolumeFlags;

}  // namespace bs

#pragma once
// A short slow-motion moment when one blast throws several units at once: the window plays the
// game slower for a moment (Application::playbackRate), then speeds back up. The game itself
// never slows: its frames and steps are the same with the moment or without it, so the battle
// ends the same way. Headless runs (and so every check and test of a battle) never slow down.
#include "platform/core/reflection.h"

namespace bs {

class BlastSlowMotion : public Component {
 public:
  static inline Ref<BlastSlowMotion> instance;

  // Units one blast must throw for the moment.
  static constexpr int kBigBlast = 3;
  // The window plays at this rate at the deepest of the moment ...
  static constexpr float kSlowRate = 0.3f;
  // ... for this long (game seconds, a little under a second of real time at that rate) ...
  static constexpr float kHoldSeconds = 0.25f;
  // ... then comes back to full speed over this long (game seconds).
  static constexpr float kRecoverSeconds = 0.25f;
  // A second big blast within this long after a moment began does not start another.
  static constexpr float kRestSeconds = 2.0f;

  bool windowOnly = true;  // off in headless runs

  void awake() override;
  void update() override;
  void onDisable() override;
  void onDestroy() override;

  // A blast threw `units` units in one check.
  void blastThrew(int units);
  bool slowing() const { return since_ >= 0 && since_ < kHoldSeconds + kRecoverSeconds; }
  // The playback rate `seconds` of game time into a moment.
  static float rateAt(float seconds);

  static void reflect(TypeBuilder<BlastSlowMotion>& t);

 private:
  float since_ = -1;  // game seconds since the moment began; -1 before the first
};

// Tells the scene's slow motion, if there is one, how many units a blast threw.
void reportBlast(int unitsThrown);

}  // namespace bs

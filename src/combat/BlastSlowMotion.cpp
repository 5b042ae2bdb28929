/*
 * Slows playback briefly after a big blast and brings it back to full speed. reportBlast feeds the
 * scene's instance, blastThrew starts the moment, and update advances its clock and sets the rate.
 */
#include "combat/BlastSlowMotion.h"

#include <algorithm>

#include "platform/core/application.h"
#include "platform/core/time.h"

namespace bs {

void BlastSlowMotion::reflect(TypeBuilder<BlastSlowMotion>& t) {
  t.field("windowOnly", &BlastSlowMotion::windowOnly).instance(&BlastSlowMotion::instance);
}
BS_REFLECT(BlastSlowMotion);

void reportBlast(int unitsThrown) {
  if (BlastSlowMotion* slow = BlastSlowMotion::instance.get()) slow->blastThrew(unitsThrown);
}

void BlastSlowMotion::awake() { instance = this; }

float BlastSlowMotion::rateAt(float seconds) {
  if (seconds < 0) return 1;
  if (seconds < kHoldSeconds) return kSlowRate;
  // At 0.375 s recovery is half done, so the rate is 0.3 + 0.7 × 0.5 = 0.65.
  const float back = std::min(1.0f, (seconds - kHoldSeconds) / kRecoverSeconds);
  return kSlowRate + (1 - kSlowRate) * back;
}

void BlastSlowMotion::blastThrew(int units) {
  if (units < kBigBlast || (windowOnly && Application::isHeadless())) return;
  if (since_ >= 0 && since_ < kRestSeconds) return;
  since_ = 0;
  Application::setPlaybackRate(kSlowRate);
}

void BlastSlowMotion::update() {
  if (since_ < 0) return;
  // Game time, unscaled by a pause: a paused game keeps its slow moment for when it goes on.
  if (Time::timeScale() > 0) since_ += Time::unscaledDeltaTime();
  // The extra frame of margin lets the frame that passes the end still write rate 1; after that
  // the playback rate is left alone.
  if (since_ <= kHoldSeconds + kRecoverSeconds + Time::unscaledDeltaTime()) Application::setPlaybackRate(rateAt(since_));
}

void BlastSlowMotion::onDisable() { Application::setPlaybackRate(1); }

void BlastSlowMotion::onDestroy() {
  Application::setPlaybackRate(1);
  if (instance.get() == this) instance = nullptr;
}

}  // namespace bs

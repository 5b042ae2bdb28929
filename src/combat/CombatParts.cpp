#include "combat/CombatParts.h"

namespace bs {

CombatPhysics& CombatPhysics::get() {
  static CombatPhysics physics;
  return physics;
}

namespace {
CombatSoundSink* g_soundSink = nullptr;
}

CombatSoundSink* CombatSoundSink::instance() { return g_soundSink; }
void CombatSoundSink::setInstance(CombatSoundSink* sink) { g_soundSink = sink; }

}  // namespace bs

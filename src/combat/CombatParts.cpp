#include "combat/CombatParts.h"

#include "audio/SoundManager.h"
#include "platform/core/engine.h"
#include "platform/physics/physics.h"
#include "platform/ragdoll/ragdoll_controller.h"

namespace bs {

CombatPhysics CombatPhysics::platform() {
  CombatPhysics p;
  p.raycast = [](Vec3 origin, Vec3 direction, float maxDistance) -> std::optional<Vec3> {
    if (auto hit = Physics::raycast(origin, direction, maxDistance)) return hit->point;
    return std::nullopt;
  };
  p.overlapSphere = [](Vec3 center, float radius) {
    std::vector<ColliderView> out;
    for (Collider* c : Physics::overlapSphere(center, radius)) {
      ColliderView view;
      view.object = &c->object();
      view.layer = c->object().layer();
      view.position = c->position();
      if (Rigidbody* body = c->attachedRigidbody()) view.hitReceiver = body->object().getComponent<MuscleHit>();
      out.push_back(view);
    }
    return out;
  };
  return p;
}

namespace {
// What a test may replace, kept by the engine so that the next test's engine starts without it.
struct CombatSeams {
  CombatPhysics physics = CombatPhysics::platform();
  CombatSoundSink* soundSink = nullptr;
};
CombatSeams& seams() { return Engine::running().part<CombatSeams>(); }
}  // namespace

CombatPhysics& CombatPhysics::get() { return seams().physics; }

namespace {

class SoundManagerSink final : public CombatSoundSink {
 public:
  void playOneShot(const ClipRef& clip) override {
    if (SoundManager* m = SoundManager::instance.get()) {
      if (AudioSource* s = m->AuSource.get()) s->playOneShot(clip);
    }
  }
  void soundHello() override {
    if (SoundManager* m = SoundManager::instance.get()) m->soundHello();
  }
  void soundSlapHit() override {
    if (SoundManager* m = SoundManager::instance.get()) m->soundSlapHit();
  }
  void soundAndKill(const ClipRef& clip) override {
    if (SoundManager* m = SoundManager::instance.get()) m->sound_and_kill(clip);
  }
};
}  // namespace

CombatSoundSink* CombatSoundSink::instance() {
  if (CombatSoundSink* replaced = seams().soundSink) return replaced;
  static SoundManagerSink manager;
  return SoundManager::instance ? &manager : nullptr;
}
void CombatSoundSink::setInstance(CombatSoundSink* sink) { seams().soundSink = sink; }

}  // namespace bs

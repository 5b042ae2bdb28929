#pragma once
// What the fighting code asks of engine pieces that live outside the core: a unit's navigation
// agent, animator, active ragdoll and particle effects, the physics queries and the sound
// manager. Each is a small interface here so that combat reads the same whichever component
// stands behind it. An object wires a part once, with linkPart<P>: a component implementing P
// (tests use hand-made doubles), else a registered link over the engine's own component, added
// then (combat/PlatformLinks.cpp). partOf<P> only looks. Health bars, thrown bodies and the
// receivers blows land on are the engine's own HealthBar, Rigidbody and MuscleHit.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio/audio_clip.h"
#include "platform/core/object.h"

namespace bs {

class AudioSource;
class MuscleHit;

// A navigation agent on the unit object.
class NavAgentPart : public Component {
 public:
  virtual float stoppingDistance() const = 0;
  virtual void setStoppingDistance(float metres) = 0;
  virtual bool isStopped() const = 0;
  virtual void setStopped(bool stopped) = 0;
  virtual void setDestination(Vec3 destination) = 0;
  // Placed on the navmesh and able to take a destination.
  virtual bool isOnNavMesh() const { return true; }
  // Whether the agent itself walks (enabled, on an active object), and switching it off.
  virtual bool agentEnabled() const { return isActiveAndEnabled(); }
  virtual void disableAgent() { setEnabled(false); }
  // Moves the agent to the navmesh point nearest `position` at once; false when there is none.
  virtual bool warp(Vec3 position) {
    transform().setPosition(position);
    return true;
  }
};

// The unit object's animator: bool parameters, triggers and states by name.
class AnimatorPart : public Component {
 public:
  virtual bool getBool(std::string_view parameter) const = 0;
  virtual void setBool(std::string_view parameter, bool value) = 0;
  virtual void setTrigger(std::string_view parameter) = 0;
  virtual void play(std::string_view state, int layer = 0) = 0;
  virtual std::string currentStateName(int layer = 0) const = 0;
  // Whole passes through the current state plus the position within the current pass (0 to 1).
  virtual double normalizedTime(int layer = 0) const = 0;
};

// The active-ragdoll controller of a ragdoll-driven unit.
class RagdollPart : public Component {
 public:
  virtual bool isKinematic() const = 0;
  virtual void setActiveMode() = 0;
  // 0: the body no longer follows the animation and falls limp; 1: it follows it fully.
  virtual float pinWeight() const = 0;
  virtual void setPinWeight(float weight) = 0;
  // Limp for good.
  virtual void kill() = 0;
  // The first muscle of the muscle list (what an arrow sticks in), or null before there is one.
  virtual Object* firstMuscle() const = 0;
  // Level of detail: a resting ragdoll rides its animation unsolved until woken (see
  // RagdollController). Stand-ins without levels of detail never rest.
  virtual bool isResting() const { return false; }
  virtual bool rest() { return false; }
  virtual void wake() {}
  // Thrown off its feet by a hit and not yet landed (see RagdollController::isKnockedDown).
  virtual bool isKnockedDown() const { return false; }
};

// A particle effect on an object.
class ParticlePart : public Component {
 public:
  virtual void play() = 0;
  virtual void stop() = 0;
  virtual bool isPlaying() const = 0;
};

// A collider as the pushers see it: its object, its layer, its position and the hit receiver of
// the body it is attached to.
struct ColliderView {
  Ref<Object> object;
  int layer = 0;
  Vec3 position{0.0f};
  Ref<MuscleHit> hitReceiver;  // empty when the attached body carries none
};

// The part P `object` carries (its own or a link wired before), or null. It never adds anything.
template <class P>
P* partOf(Object* object) {
  return object ? object->getComponent<P>() : nullptr;
}

// The part P of `object`, adding the link over the engine component behind P when the object
// has no P yet; null when it has neither.
template <class P>
P* linkPart(Object& object);
template <class P>
P* linkPart(Object* object) {
  return object ? linkPart<P>(*object) : nullptr;
}
template <>
NavAgentPart* linkPart<NavAgentPart>(Object& object);
template <>
AnimatorPart* linkPart<AnimatorPart>(Object& object);
template <>
RagdollPart* linkPart<RagdollPart>(Object& object);
template <>
ParticlePart* linkPart<ParticlePart>(Object& object);

// The physics queries combat needs. Both answer in the physics world's order (creation order).
struct CombatPhysics {
  // First hit point of a ray against every layer that does not ignore ray casts.
  std::function<std::optional<Vec3>(Vec3 origin, Vec3 direction, float maxDistance)> raycast;
  // Every collider whose volume meets the sphere.
  std::function<std::vector<ColliderView>(Vec3 center, float radius)> overlapSphere;

  static CombatPhysics& get();
  // The queries of the engine's physics world (what get() holds unless a test replaces it).
  static CombatPhysics platform();
};

// The sound manager as combat uses it. instance() is the scene's SoundManager when one has woken
// (tests may put their own sink in front); without either every call is skipped.
class CombatSoundSink {
 public:
  virtual ~CombatSoundSink() = default;
  // Plays once on the effects source.
  virtual void playOneShot(const ClipRef& clip) = 0;
  virtual void soundHello() = 0;
  virtual void soundSlapHit() = 0;
  // Plays on a short-lived player of its own.
  virtual void soundAndKill(const ClipRef& clip) = 0;

  static CombatSoundSink* instance();
  static void setInstance(CombatSoundSink* sink);
};

}  // namespace bs

// Links from the combat parts to the engine's own components. A link is a registered component
// that holds a handle to the engine component on the same object and forwards to it; linkPart
// adds one when an object wires a part it only has the engine component for.
#include "combat/CombatParts.h"
#include "platform/anim/animator.h"
#include "platform/core/reflection.h"
#include "platform/nav/nav_mesh_agent.h"
#include "platform/ragdoll/ragdoll_controller.h"
#include "platform/render/particle_system.h"

namespace bs {
namespace {

// A part over the engine component `Target` on the same object. Bound when linkPart adds it; a
// link that content or a copy brings along finds its target when it wakes.
template <class Part, class Target>
class Link : public Part {
 public:
  void bind(Target& target) { target_ = target; }
  // addComponent may wake the link before findOrLink reaches bind; the search then comes to the
  // same object, and a target already bound is kept.
  void awake() override {
    if (!target_) target_ = this->object().template getComponent<Target>();
  }

 protected:
  // Tested before each use in the links below: without a target a setter does nothing and a query
  // gives a neutral value.
  Ref<Target> target_;
};

class AgentLink final : public Link<NavAgentPart, NavMeshAgent> {
 public:
  float stoppingDistance() const override { return target_ ? target_->stoppingDistance() : 0.0f; }
  void setStoppingDistance(float metres) override {
    if (target_) target_->setStoppingDistance(metres);
  }
  // The one query of this link that turns true without an agent: what cannot move counts as
  // stopped.
  bool isStopped() const override { return !target_ || target_->isStopped(); }
  void setStopped(bool stopped) override {
    if (target_) target_->setStopped(stopped);
  }
  void setDestination(Vec3 destination) override {
    if (target_) target_->setDestination(destination);
  }
  bool isOnNavMesh() const override { return target_ && target_->isOnNavMesh(); }
  bool agentEnabled() const override { return target_ && target_->isActiveAndEnabled(); }
  void disableAgent() override {
    if (target_) target_->setEnabled(false);
  }
  // False also when there is no agent, so a caller must not take the position as reached.
  bool warp(Vec3 position) override { return target_ && target_->warp(position); }
  // No field is listed, so the target does not come from content; awake has to find it.
  static void reflect(TypeBuilder<AgentLink>&) {}
};
BS_REFLECT(AgentLink);

class AnimatorLink final : public Link<AnimatorPart, Animator> {
 public:
  bool getBool(std::string_view p) const override { return target_ && target_->getBool(p); }
  void setBool(std::string_view p, bool v) override {
    if (target_) target_->setBool(p, v);
  }
  void setTrigger(std::string_view p) override {
    if (target_) target_->setTrigger(p);
  }
  void play(std::string_view state, int layer) override {
    if (target_) target_->play(state, layer);
  }
  // The name is copied into a string of the caller's own; an empty one can mean that there is no
  // animator.
  std::string currentStateName(int layer) const override {
    return target_ ? std::string(target_->currentState(layer).name) : std::string();
  }
  // 0 also stands for a missing animator, so it alone does not show that a state has just begun.
  double normalizedTime(int layer) const override { return target_ ? target_->currentState(layer).normalizedTime : 0.0; }
  static void reflect(TypeBuilder<AnimatorLink>&) {}
};
BS_REFLECT(AnimatorLink);

class RagdollLink final : public Link<RagdollPart, RagdollController> {
 public:
  // False for other modes and also without a controller, so false does not prove that the body is
  // active.
  bool isKinematic() const override { return target_ && target_->mode() == RagdollMode::kinematic; }
  void setActiveMode() override {
    if (target_) target_->setMode(RagdollMode::active);
  }
  float pinWeight() const override { return target_ ? target_->pinWeight() : 0.0f; }
  void setPinWeight(float weight) override {
    if (target_) target_->setPinWeight(weight);
  }
  void kill() override {
    if (target_) target_->kill(target_->defaultStateSettings());
  }
  Object* firstMuscle() const override {
    // The controller makes its muscles when it wakes, so the list can be empty before that, and
    // front() on an empty vector is undefined.
    if (!target_ || target_->muscles().empty()) return nullptr;
    return target_->muscles().front().object.get();
  }
  bool isResting() const override { return target_ && target_->isResting(); }
  bool rest() override { return target_ && target_->rest(); }
  void wake() override {
    if (target_) target_->wake();
  }
  bool isKnockedDown() const override { return target_ && target_->isKnockedDown(); }
  static void reflect(TypeBuilder<RagdollLink>&) {}
};
BS_REFLECT(RagdollLink);

class ParticleLink final : public Link<ParticlePart, ParticleSystem> {
 public:
  void play() override {
    if (target_) target_->play();
  }
  void stop() override {
    if (target_) target_->stop();
  }
  // False also without a particle system, so a wait for the effect to finish ends at once.
  bool isPlaying() const override { return target_ && target_->isPlaying(); }
  static void reflect(TypeBuilder<ParticleLink>&) {}
};
BS_REFLECT(ParticleLink);

// Gives the object's part: an existing one, else a new link over the engine component, else null.
// L must derive from P and take Engine as its target, or the return and the bind do not compile.
template <class P, class L, class Engine>
P* findOrLink(Object& object) {
  // Comes first so that a part already present is used and no link is added over it.
  if (P* part = object.getComponent<P>()) return part;
  Engine* engine = object.getComponent<Engine>();
  if (!engine) return nullptr;
  auto& link = object.addComponent<L>();
  // Bound at once, so the link is usable on return even if awake has not run.
  link.bind(*engine);
  return &link;
}

}  // namespace

// The link classes sit in the unnamed namespace, so other files reach them only through these
// specialisations and the part's interface. A further part needs its own link class, registration
// and specialisation.
template <>
NavAgentPart* linkPart<NavAgentPart>(Object& o) {
  return findOrLink<NavAgentPart, AgentLink, NavMeshAgent>(o);
}
template <>
AnimatorPart* linkPart<AnimatorPart>(Object& o) {
  return findOrLink<AnimatorPart, AnimatorLink, Animator>(o);
}
template <>
RagdollPart* linkPart<RagdollPart>(Object& o) {
  return findOrLink<RagdollPart, RagdollLink, RagdollController>(o);
}
template <>
ParticlePart* linkPart<ParticlePart>(Object& o) {
  return findOrLink<ParticlePart, ParticleLink, ParticleSystem>(o);
}

}  // namespace bs

// Links from the combat parts to the engine's own components. A link is a plain component that
// holds a handle to the engine component on the same object and forwards to it; partOf attaches
// one the first time combat asks an object for a part it only has the engine component for.
#include <algorithm>

#include "combat/CombatParts.h"
#include "platform/anim/animator.h"
#include "platform/nav/nav_mesh_agent.h"
#include "platform/physics/rigidbody.h"
#include "platform/ragdoll/ragdoll_controller.h"
#include "platform/render/health_bar.h"
#include "platform/render/particle_system.h"

namespace bs {
namespace {

class AgentLink final : public NavAgentPart {
 public:
  explicit AgentLink(NavMeshAgent& agent) : agent_(agent) {}
  float stoppingDistance() const override { return agent_ ? agent_->stoppingDistance() : 0.0f; }
  void setStoppingDistance(float metres) override {
    if (agent_) agent_->setStoppingDistance(metres);
  }
  bool isStopped() const override { return !agent_ || agent_->isStopped(); }
  void setStopped(bool stopped) override {
    if (agent_) agent_->setStopped(stopped);
  }
  void setDestination(Vec3 destination) override {
    if (agent_) agent_->setDestination(destination);
  }
  bool isOnNavMesh() const override { return agent_ && agent_->isOnNavMesh(); }
  bool agentEnabled() const override { return agent_ && agent_->isActiveAndEnabled(); }
  void disableAgent() override {
    if (agent_) agent_->setEnabled(false);
  }
  bool warp(Vec3 position) override { return agent_ && agent_->warp(position); }

 private:
  Ref<NavMeshAgent> agent_;
};

class AnimatorLink final : public AnimatorPart {
 public:
  explicit AnimatorLink(Animator& animator) : animator_(animator) {}
  bool getBool(std::string_view p) const override { return animator_ && animator_->getBool(p); }
  void setBool(std::string_view p, bool v) override {
    if (animator_) animator_->setBool(p, v);
  }
  void setTrigger(std::string_view p) override {
    if (animator_) animator_->setTrigger(p);
  }
  void play(std::string_view state, int layer) override {
    if (animator_) animator_->play(state, layer);
  }
  std::string currentStateName(int layer) const override {
    return animator_ ? std::string(animator_->currentState(layer).name) : std::string();
  }
  double normalizedTime(int layer) const override { return animator_ ? animator_->currentState(layer).normalizedTime : 0.0; }

 private:
  Ref<Animator> animator_;
};

class RagdollLink final : public RagdollPart {
 public:
  explicit RagdollLink(RagdollController& controller) : controller_(controller) {}
  bool isKinematic() const override { return controller_ && controller_->mode() == RagdollMode::kinematic; }
  void setActiveMode() override {
    if (controller_) controller_->setMode(RagdollMode::active);
  }
  float pinWeight() const override { return controller_ ? controller_->pinWeight() : 0.0f; }
  void setPinWeight(float weight) override {
    if (controller_) controller_->setPinWeight(weight);
  }
  void kill() override {
    if (controller_) controller_->kill(controller_->defaultStateSettings());
  }
  Object* firstMuscle() const override {
    if (!controller_ || controller_->muscles().empty()) return nullptr;
    return controller_->muscles().front().object.get();
  }
  bool isResting() const override { return controller_ && controller_->isResting(); }
  bool rest() override { return controller_ && controller_->rest(); }
  void wake() override {
    if (controller_) controller_->wake();
  }
  bool isKnockedDown() const override { return controller_ && controller_->isKnockedDown(); }

 private:
  Ref<RagdollController> controller_;
};

class MuscleHitLink final : public MuscleHitPart {
 public:
  explicit MuscleHitLink(MuscleHit& receiver) : receiver_(receiver) {}
  void hit(float unpin, Vec3 force, Vec3 position) override {
    if (receiver_) receiver_->hit(unpin, force, position);
  }

 private:
  Ref<MuscleHit> receiver_;
};

class ParticleLink final : public ParticlePart {
 public:
  explicit ParticleLink(ParticleSystem& effect) : effect_(effect) {}
  void play() override {
    if (effect_) effect_->play();
  }
  void stop() override {
    if (effect_) effect_->stop();
  }
  bool isPlaying() const override { return effect_ && effect_->isPlaying(); }

 private:
  Ref<ParticleSystem> effect_;
};

// The health bar draws a share of its length; the unit speaks in lives.
class HealthBarLink final : public SliderPart {
 public:
  explicit HealthBarLink(HealthBar& bar) : bar_(bar) {}
  void setMaxValue(float value) override {
    max_ = value;
    show();
  }
  void setValue(float value) override {
    value_ = value;
    show();
  }
  float value() const override { return value_; }

 private:
  void show() {
    if (bar_) bar_->setValue(max_ > 0 ? std::clamp(value_ / max_, 0.0f, 1.0f) : 0.0f);
  }
  Ref<HealthBar> bar_;
  float max_ = 1, value_ = 1;
};

class RigidbodyLink final : public RigidbodyPart {
 public:
  explicit RigidbodyLink(Rigidbody& body) : body_(body) {}
  void addForce(Vec3 force) override {
    if (body_) body_->addForce(force);
  }

 private:
  Ref<Rigidbody> body_;
};

template <class P, class Link, class Engine>
P* findOrLink(Object& object) {
  if (P* part = object.getComponent<P>()) return part;
  if (Engine* engine = object.getComponent<Engine>()) return &object.addComponent<Link>(*engine);
  return nullptr;
}

}  // namespace

template <>
NavAgentPart* partOf<NavAgentPart>(Object& o) {
  return findOrLink<NavAgentPart, AgentLink, NavMeshAgent>(o);
}
template <>
AnimatorPart* partOf<AnimatorPart>(Object& o) {
  return findOrLink<AnimatorPart, AnimatorLink, Animator>(o);
}
template <>
RagdollPart* partOf<RagdollPart>(Object& o) {
  return findOrLink<RagdollPart, RagdollLink, RagdollController>(o);
}
template <>
MuscleHitPart* partOf<MuscleHitPart>(Object& o) {
  return findOrLink<MuscleHitPart, MuscleHitLink, MuscleHit>(o);
}
template <>
ParticlePart* partOf<ParticlePart>(Object& o) {
  return findOrLink<ParticlePart, ParticleLink, ParticleSystem>(o);
}
template <>
SliderPart* partOf<SliderPart>(Object& o) {
  return findOrLink<SliderPart, HealthBarLink, HealthBar>(o);
}
template <>
RigidbodyPart* partOf<RigidbodyPart>(Object& o) {
  return findOrLink<RigidbodyPart, RigidbodyLink, Rigidbody>(o);
}

}  // namespace bs

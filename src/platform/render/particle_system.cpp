/*
 * Runs one particle effect for an object by wrapping an emitter and putting off its steps. awake
 * builds the emitter from a preset or from the component's fields; update records the frame's time
 * and place and requests a pose, and flushStep makes the recorded step. Methods that use the
 * emitter flush first, so they find the particles as if the step had been made in update. A field
 * changed after awake has no effect on the emitter until awake builds it again.
 */
#include "platform/render/particle_system.h"

#include "platform/core/log.h"
#include "platform/core/resources.h"
#include "platform/core/time.h"
#include "platform/core/world.h"
#include "platform/render/renderer.h"

namespace bs {

// Each branch changes only what differs from the ParticleSettings defaults, so a change to those
// defaults changes the presets too. Names must match exactly, including case.
std::optional<ParticleSettings> ParticleSystem::presetSettings(const std::string& name) {
  ParticleSettings s;
  if (name == "Blood") {
    // A short spray of dark red drops that fall and shrink.
    s.duration = 0.5f;
    // A burst is a time and a count: 24 drops at the start of the cycle. Replaying keeps live
    // drops, so the cap of 64 holds two full bursts and 16 drops of a third.
    s.bursts = {{0, 24}};
    s.startLifetime = {0.35f, 0.7f};
    s.startSpeed = {1.5f, 4.0f};
    s.startSize = {0.06f, 0.14f};
    s.startColor = {0.62f, 0.03f, 0.03f, 1};
    s.endColor = {0.35f, 0.0f, 0.0f, 0.6f};
    s.endSize = 0.5f;
    s.gravityModifier = 1;
    s.shape = EmitShape::cone;
    s.coneAngle = 35;
    s.maxParticles = 64;
  } else if (name == "Dust") {
    // A low brown puff where feet and bodies hit the ground.
    s.duration = 0.6f;
    s.bursts = {{0, 14}};
    s.startLifetime = {0.8f, 1.4f};
    s.startSpeed = {0.3f, 1.1f};
    s.startSize = {0.35f, 0.6f};
    s.startColor = {0.62f, 0.54f, 0.42f, 0.55f};
    s.endColor = {0.62f, 0.56f, 0.46f, 0};
    s.endSize = 2.2f;
    // Keeps 0.4 of the speed after one second, so the puff spreads quickly and then hangs.
    s.drag = 0.6f;
    s.shape = EmitShape::hemisphere;
    s.shapeRadius = 0.3f;
    s.maxParticles = 48;
  } else if (name == "Explosion") {
    // A bright additive fireball; the smoke is a second system.
    s.duration = 0.8f;
    s.bursts = {{0, 60}};
    s.startLifetime = {0.3f, 0.7f};
    s.startSpeed = {3, 9};
    s.startSize = {0.5f, 1.1f};
    s.startColor = {1.0f, 0.78f, 0.3f, 1};
    s.endColor = {0.85f, 0.2f, 0.05f, 0};
    s.endSize = 2.0f;
    s.drag = 0.85f;
    s.shape = EmitShape::sphere;
    s.shapeRadius = 0.4f;
    s.additive = true;
    s.maxParticles = 128;
  } else if (name == "Smoke") {
    // A slow grey column, streamed while it plays.
    s.duration = 2;
    s.looping = true;
    // With lives of at most 2.5 s, 12 a second means about 30 alive at once, well under the cap of
    // 80.
    s.rateOverTime = 12;
    s.startLifetime = {1.5f, 2.5f};
    s.startSpeed = {0.6f, 1.2f};
    s.startSize = {0.5f, 0.8f};
    s.startColor = {0.35f, 0.35f, 0.35f, 0.6f};
    s.endColor = {0.5f, 0.5f, 0.5f, 0};
    s.endSize = 3;
    // Negative gravity lifts the smoke, by about 0.49 m/s each second.
    s.gravityModifier = -0.05f;
    s.shape = EmitShape::cone;
    s.coneAngle = 12;
    s.maxParticles = 80;
  } else {
    return std::nullopt;
  }
  return s;
}

ParticleSettings ParticleSystem::fieldSettings() const {
  ParticleSettings s;
  s.duration = duration;
  s.looping = looping;
  s.startLifetime = startLifetime;
  s.startSpeed = startSpeed;
  s.startSize = startSize;
  s.startColor = startColor;
  s.endColor = endColor;
  s.endSize = endSize;
  s.gravityModifier = gravityModifier;
  s.drag = drag;
  s.rateOverTime = rateOverTime;
  // The fields can describe a single burst at time 0; a count of zero or less leaves the list
  // empty, and only the stream emits.
  if (burstCount > 0) s.bursts = {{0, burstCount}};
  s.shape = shape;
  s.shapeRadius = shapeRadius;
  s.coneAngle = coneAngle;
  s.maxParticles = maxParticles;
  s.additive = additive;
  s.texture = texture;
  return s;
}

bool ParticleSystem::setPreset(const std::string& name) {
  auto p = presetSettings(name);
  // An unknown name returns before anything is touched, so the current effect and `preset` stay as
  // they were.
  if (!p) return false;
  flushStep();
  preset = name;
  // Builds a fresh emitter, which has no particles and is not playing; the caller has to call
  // play() to see the new effect.
  awake();
  return true;
}

void ParticleSystem::awake() {
  // A step still due belongs to the old emitter; left standing, it would be made on the new one.
  flushStep();
  ParticleSettings s = fieldSettings();
  // A preset replaces the field settings whole, not one by one. With an unknown name the field
  // settings stay in use after the warning.
  if (!preset.empty()) {
    if (auto p = presetSettings(preset)) {
      s = *p;
    } else {
      Log::warning("particle system on " + object().path() + ": no preset named '" + preset + "'");
    }
  }
  // Each system its own sequence, fixed by creation order, so runs repeat and neighbours differ.
  s.seed = uint32_t(object().serial() * 2654435761u + 1);
  if (!s.texture.empty() && !s.texture.starts_with("Builtin/") && !s.texture.starts_with("/"))
    s.texture = (Resources::contentRoot() / s.texture).string();
  emitter_ = ParticleEmitter(s);
}

void ParticleSystem::onEnable() {
  RenderComponent::onEnable();
  // onDisable removed the old particles, so switching the object off and on shows the effect from
  // its beginning.
  if (playOnAwake) play();
}

void ParticleSystem::onDisable() {
  RenderComponent::onDisable();
  flushStep();
  emitter_.stop(true);
}

void ParticleSystem::play() {
  flushStep();
  // A call while inactive is dropped, not remembered: enabling later starts the effect only
  // through playOnAwake.
  if (isActiveAndEnabled()) emitter_.play();
}
void ParticleSystem::stop() {
  flushStep();
  emitter_.stop(false);
}
void ParticleSystem::clear() {
  flushStep();
  emitter_.stop(true);
}
void ParticleSystem::emit(int count) {
  flushStep();
  emitter_.emit(count, transform().localToWorldMatrix());
}

void ParticleSystem::update() {
  // Makes a step left over from an earlier update before its time is overwritten below; otherwise
  // that time would be lost.
  flushStep();
  // An idle system requests no pose. Both tests are needed, because emit() on a stopped system
  // leaves live particles that still have to age.
  if (!emitter_.isPlaying() && emitter_.particles().empty()) return;
  dueSeconds_ = Time::deltaTime();
  // The walk up the parents for the place is the dearest part of an update, and most steps of a
  // burst effect emit nothing: the place is taken only for a step that may use it.
  if (emitter_.mayEmit()) dueWorld_ = transform().localToWorldMatrix();
  stepDue_ = true;
  world().requestPose(*this);
}

// Const so that isPlaying and the const emitter() can catch up before they read, which is why
// emitter_ and stepDue_ are mutable. dueWorld_ may be from an earlier frame when mayEmit() was
// false, which does no harm because such a step spawns nothing.
void ParticleSystem::flushStep() const {
  if (!stepDue_) return;
  // Cleared along with making the step, so whichever caller comes first makes it and the later
  // ones return at once.
  stepDue_ = false;
  emitter_.step(dueSeconds_, dueWorld_);
}

void ParticleSystem::submit(Renderer& renderer) {
  flushStep();
  renderer.submitParticles(emitter_);
}

void ParticleSystem::reflect(TypeBuilder<ParticleSystem>& t) {
  t.field("preset", &ParticleSystem::preset)
      .field("playOnAwake", &ParticleSystem::playOnAwake)
      .field("duration", &ParticleSystem::duration)
      .field("looping", &ParticleSystem::looping)
      .field("startLifetime", &ParticleSystem::startLifetime)
      .field("startSpeed", &ParticleSystem::startSpeed)
      .field("startSize", &ParticleSystem::startSize)
      .field("startColor", &ParticleSystem::startColor)
      .field("endColor", &ParticleSystem::endColor)
      .field("endSize", &ParticleSystem::endSize)
      .field("gravityModifier", &ParticleSystem::gravityModifier)
      .field("drag", &ParticleSystem::drag)
      .field("rateOverTime", &ParticleSystem::rateOverTime)
      .field("burstCount", &ParticleSystem::burstCount)
      .field("shape", &ParticleSystem::shape)
      .field("shapeRadius", &ParticleSystem::shapeRadius)
      .field("coneAngle", &ParticleSystem::coneAngle)
      .field("maxParticles", &ParticleSystem::maxParticles)
      .field("additive", &ParticleSystem::additive)
      .field("texture", &ParticleSystem::texture)
      .operation("play", &ParticleSystem::play)
      .operation("stop", &ParticleSystem::stop)
      .operation("clear", &ParticleSystem::clear)
      .operation("emit", &ParticleSystem::emit);
}
// The names stand in the order of EmitShape's enumerators and carry no values, so a new shape has
// to go in the same place in both lists.
static const bool emitShapeNames = registerEnum<EmitShape>({"Point", "Sphere", "Hemisphere", "Cone"});
BS_REFLECT(ParticleSystem);

}  // namespace bs

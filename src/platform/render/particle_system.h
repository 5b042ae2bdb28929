#pragma once
// The ParticleSystem component: a particle effect at its object (blood, dust, explosions). It
// steps in the frame's update with scaled time, so a paused game freezes its effects too.
//
// The update takes the frame's time and where the object stands; the particles themselves move in
// the World's posing pass right after the update pass, the systems side by side on the worker pool
// (each effect draws from a random sequence of its own). A step asked for and not yet made is made
// first whenever the system is used again (play, stop, clear, emit, isPlaying, the emitter, a
// preset, switching it off, drawing it), so nothing sees a difference from stepping in the update.
//
// `preset` picks a ready-made effect by name ("Blood", "Dust", "Explosion", "Smoke"); when set,
// its settings replace the individual fields below at wake-up. Without a preset the fields
// describe the effect: bursts (`burstCount` particles at the start of each cycle) and streams
// (`rateOverTime` particles per second while emitting), drawn as camera-facing sprites.
#include <optional>
#include <string>

#include "platform/render/particles.h"
#include "platform/render/render_component.h"

namespace bs {

class ParticleSystem : public RenderComponent {
 public:
  std::string preset;
  bool playOnAwake = true;
  float duration = 1;
  bool looping = false;
  Vec2 startLifetime{0.6f, 1.0f};
  Vec2 startSpeed{1, 3};
  Vec2 startSize{0.1f, 0.2f};
  Color startColor{1, 1, 1, 1};
  Color endColor{1, 1, 1, 0};
  float endSize = 1;
  float gravityModifier = 0;
  float drag = 0;
  float rateOverTime = 0;
  int burstCount = 0;
  EmitShape shape = EmitShape::cone;
  float shapeRadius = 0.1f;
  float coneAngle = 25;
  int maxParticles = 500;
  bool additive = false;
  std::string texture;

  // The settings of a named effect; nothing for unknown names.
  static std::optional<ParticleSettings> presetSettings(const std::string& name);

  // Replaces the effect with a named preset now (stopping what plays); false for unknown names.
  bool setPreset(const std::string& name);

  void play();
  // Ends emission; live particles finish their lives (isPlaying stays true until they have).
  void stop();
  // Ends emission and removes every live particle.
  void clear();
  bool isPlaying() const {
    flushStep();
    return emitter_.isPlaying();
  }
  // Emits `count` particles now.
  void emit(int count);

  ParticleEmitter& emitter() {
    flushStep();
    return emitter_;
  }
  const ParticleEmitter& emitter() const {
    flushStep();
    return emitter_;
  }

  void awake() override;
  void onEnable() override;
  void onDisable() override;
  void update() override;
  void submit(Renderer& renderer) override;

  static void reflect(TypeBuilder<ParticleSystem>& t);

 private:
  ParticleSettings fieldSettings() const;
  // The posing pass: the step this frame's update asked for, if it still stands.
  void pose() override { flushStep(); }
  // Makes the step an update asked for and the pass has not made yet.
  void flushStep() const;

  mutable ParticleEmitter emitter_;
  // The step asked for: the frame's time and the emitter's place at the update.
  mutable bool stepDue_ = false;
  float dueSeconds_ = 0;
  Mat4 dueWorld_{1};
};

}  // namespace bs

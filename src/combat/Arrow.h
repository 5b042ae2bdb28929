#pragma once
// A shot in flight: a rigid body with a trigger that flies nose-first. Its first contact decides
// its fate: a shield of the side it attacks throws it back at 40 % of its speed, harmless; a body
// of that side stops it, holds it (on a ragdoll-driven unit, in the ragdoll's first muscle) and is
// hurt; the battle ground removes it. Body and ground hits may set off an explosion object. Every
// arrow is removed 5 s after it was spawned, stuck or not.
#include <memory>
#include <string>

#include "platform/audio/audio_clip.h"
#include "platform/core/object.h"
#include "platform/core/reflection.h"
#include "platform/core/template.h"

namespace bs {

class Collider;
class Rigidbody;

class Arrow : public Component {
 public:
  static constexpr float kLifeSeconds = 5;
  static constexpr float kBounce = -0.4f;         // velocity kept, reversed, off a shield
  static constexpr float kExplosionSeconds = 1.5f;  // life of an explosion object not kept

  std::shared_ptr<Template> arrowExplosion_refabs;  // optional
  bool isArrow_Stay = false;
  bool isExploreObj_Stay = false;
  float percent_Damage = 1;
  bool isAutoRotate = true;
  float myDamage = 0;
  std::string Attack_Tag;
  bool isStay_Enable = true;
  ClipRef auTouch_Shield;
  ClipRef auTouch_Body;
  ClipRef auTouch_Ground;
  bool isTouchEnable = true;

  void start() override;
  void update() override;
  void onTriggerEnter(Collider& other) override;
  // What the trigger reports: the object of the collider that came in.
  void onTouch(Object& struck);
  void Arrow_Stay_In_Enemy(Object* enemy);
  void arrow_Explosion();

  static void reflect(TypeBuilder<Arrow>& t);

 private:
  void bounceOffShield();
  void stickInBody(Object& struck);
  void hitGround();
  static void play(const ClipRef& clip);
};

}  // namespace bs

#pragma once
// A bow archer: a Unit whose attack animation is the draw. Near the end of every loop of that
// animation it spawns an arrow at its spawn point, and once all frame updates are done it throws
// it at its current target with a force worked out from the distance and the height difference.
// The arrow model in its hand shows while the string is drawn.
#include <memory>

#include "platform/core/reflection.h"
#include "platform/core/routine.h"
#include "platform/core/template.h"

namespace bs {

class Animator;
class Unit;

// Shooting timing and the throw shared by the two shooters.
namespace shot {
inline constexpr float kDrawStart = 0.25f;    // the hand arrow appears after this share of a loop
inline constexpr float kRelease = 0.95f;      // the shot leaves at this share of a loop
inline constexpr float kShotSeconds = 0.5f;   // at most one shot this often
inline constexpr float kLiftPerHeight = 45;   // upward force per metre the target stands higher
inline constexpr float kLiftPerMetre = 12;    // upward force per metre of distance
inline constexpr float kPushPerMetre = 55;    // forward force per metre of distance

// The throw in the shooter's own axes (x right, y up, z forward) for a shot `strength` metres
// long at a target `rise` metres higher, scaled forward and upward.
Vec3 localThrow(float strength, float rise, float forward = 1, float upward = 1);
// The position within the current loop of the animator's layer-0 state, 0 to 1.
float loopPosition(const Animator& animator);
// Spawns `arrow` at the spawn point and hands it the unit's damage and attack tag; null without
// a template, a spawn point or an Arrow on the spawned object (the copy is then removed).
Object* spawnArrow(const std::shared_ptr<Template>& arrow, Object* spawner, const Unit& shooter);
// Pushes the arrow's rigid body once with the throw turned into world axes; false when it has none.
bool throwArrow(Object& arrow, const Object& shooter, Vec3 localForce);
// The content rule for a shooter's `arrow`: a template whose root holds an Arrow and the
// Rigidbody it is thrown by (or none at all). Fails through ctx.
void requireFlyingShot(const std::shared_ptr<Template>& arrow, CompileContext& ctx);
}  // namespace shot

class Archer : public Component {
 public:
  std::shared_ptr<Template> arrow;
  Ref<Object> arrowSpawner;
  Ref<Object> animationArrow;  // optional: the arrow model in the hand
  bool shooting = false;
  bool addArrowForce = false;
  Ref<Object> newArrow;
  float shootingForce = 0;
  Ref<Animator> animator;

  void start() override;
  void update() override;
  void lateUpdate() override;
  // Starts one shot: spawns the arrow now, throws it after this frame's updates, and keeps the
  // next shot back for half a second.
  void Go_Shoot();

  static void reflect(TypeBuilder<Archer>& t);

 private:
  Routine shoot();
  bool wantsToShoot(float loop) const;
  Ref<Unit> unit_;
};

}  // namespace bs

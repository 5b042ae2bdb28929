#pragma once
// What the cameras need from a battle scene's controller, and how the layers above find it.
//
// The battle controllers are components that also derive from one of these interfaces (after
// Component), the way UI handlers derive from the event interfaces; the screens widen it
// (screens/BattleScreens.h). The cameras and the screens find them among the scene's active
// objects, so neither side includes the other.
#include <string_view>

#include "platform/anim/animator.h"
#include "platform/core/world.h"

namespace bs {

// The two panel animators the cameras watch.
class BattlePanels {
 public:
  virtual ~BattlePanels() = default;
  // The placement grid's animator (bool "show"); null when the scene has none.
  virtual Animator* gridAnimator() const = 0;
  // The side panel's animator (bool "hide panel"); null when the scene has none.
  virtual Animator* sidePanelAnimator() const = 0;
  // The centre of the ground the player places units on, for the camera's first framing.
  virtual Vec3 placementArea() const { return Vec3(0); }
};

// The first enabled component of an active object of `world` that implements I, in creation order.
template <class I>
Component* findBattleController(World& world) {
  for (Object* o : world.allObjects()) {
    if (!o->activeInHierarchy()) continue;
    for (const auto& c : o->components()) {
      if (c->enabled() && dynamic_cast<I*>(c.get())) return c.get();
    }
  }
  return nullptr;
}

// The interface behind a stored controller handle, null once the controller is gone.
template <class I>
I* battleInterface(const Ref<Component>& controller) {
  return dynamic_cast<I*>(controller.get());
}

template <class I>
I* findBattle(World& world) {
  return dynamic_cast<I*>(findBattleController<I>(world));
}

// A panel animator's bool, false when there is no animator.
inline bool animatorBool(const Animator* animator, std::string_view parameter) {
  return animator && animator->getBool(parameter);
}

}  // namespace bs

#pragma once
// What the render subsystem collects each frame: components that hand work to the renderer.
// Each frame, every active, enabled RenderComponent submits once, in creation order. They keep
// themselves on the subsystem's list while active and enabled (subclasses that override the
// enable hooks call these), so that a frame does not walk every object of the world.
#include <cstddef>

#include "platform/core/reflection.h"

namespace bs {

class Renderer;

class RenderComponent : public Component {
 public:
  virtual void submit(Renderer& renderer) = 0;

  void onEnable() override;
  void onDisable() override;
  void onDestroy() override;

 private:
  friend class RenderSubsystem;
  // Where it stands on the subsystem's list, so that leaving does not walk the list: a fallen
  // unit's dozens of components each left a list of the whole battle's, twice.
  size_t keptAt_ = 0;
};

}  // namespace bs

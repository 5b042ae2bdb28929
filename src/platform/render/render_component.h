#pragma once
// What the render subsystem collects each frame: components that hand work to the renderer.
// Each frame, every active, enabled RenderComponent submits once, in creation order. They keep
// themselves on the subsystem's list while active and enabled (subclasses that override the
// enable hooks call these), so that a frame does not walk every object of the world.
#include "platform/core/reflection.h"

namespace bs {

class Renderer;

class RenderComponent : public Component {
 public:
  virtual void submit(Renderer& renderer) = 0;

  void onEnable() override;
  void onDisable() override;
  void onDestroy() override;
};

}  // namespace bs

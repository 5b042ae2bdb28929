#pragma once
// What the render subsystem collects each frame: components that hand work to the renderer.
// Each frame, every active, enabled RenderComponent submits once, in creation order.
#include "platform/core/reflection.h"

namespace bs {

class Renderer;

class RenderComponent : public Component {
 public:
  virtual void submit(Renderer& renderer) = 0;
};

}  // namespace bs

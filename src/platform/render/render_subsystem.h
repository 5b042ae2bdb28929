#pragma once
// Rendering in the engine loop. Each frame's render phase: the view of Camera::main() (else the
// first active camera; else a black screen), the sun of the first active Light, then every active,
// enabled MeshRenderer, ParticleSystem and HealthBar in creation order, then the UI pass
// (ui_frame.h). With GL (a window) the frame is drawn; headless the same work is collected and
// counted, and nothing is drawn.
#include <vector>

#include "platform/core/engine.h"
#include "platform/render/renderer.h"

namespace bs {

class RenderComponent;

class RenderSubsystem : public Subsystem {
 public:
  static RenderSubsystem& get();

  Renderer& renderer() { return renderer_; }
  // The view the last frame was drawn from.
  const CameraView& lastView() const { return lastView_; }
  // Whether the last frame had a camera to look through.
  bool hadCamera() const { return hadCamera_; }

  // What this frame's render phase submits: every active, enabled render component, in creation
  // order (the objects', then each object's components in order).
  static std::vector<RenderComponent*> collect();

  void render() override;

 private:
  Renderer renderer_;
  CameraView lastView_;
  bool hadCamera_ = false;
};

}  // namespace bs

#pragma once
// Rendering in the engine loop. Each frame's render phase: the view of Camera::main() (else the
// first active camera; else a black screen), the sun of the first active Light, then every active,
// enabled MeshRenderer, ParticleSystem and HealthBar in creation order, then the UI pass
// (ui_frame.h). With GL (a window) the frame is drawn. Headless nothing is drawn, so the scene's
// render components are not even collected, unless counting is asked for (what a frame would
// submit, for tests); the view and the UI pass run either way (screen rays, UI hit tests).
#include <vector>

#include "platform/core/engine.h"
#include "platform/render/renderer.h"

namespace bs {

class RenderComponent;

class RenderSubsystem : public Subsystem {
 public:
  // Draws the objects of `world` (its engine's).
  explicit RenderSubsystem(World& world) : world_(world) {}
  Renderer& renderer() { return renderer_; }
  // The view the last frame was drawn from.
  const CameraView& lastView() const { return lastView_; }
  // Whether the last frame had a camera to look through.
  bool hadCamera() const { return hadCamera_; }

  // What this frame's render phase submits: every active, enabled render component, in creation
  // order (the objects', then each object's components in order).
  std::vector<RenderComponent*> collect();
  // The kept list behind collect(): render components join while active and enabled.
  void join(RenderComponent& component);
  void leave(RenderComponent& component);

  // Headless: collect and count the scene's submissions as a window would (default off).
  void setCountWithoutGl(bool count) { countWithoutGl_ = count; }

  // Wall milliseconds of the last render phase's parts: collecting and submitting the render
  // components, the renderer's frame (its own split is in renderer().stats()), the UI pass.
  struct Times {
    double prepareMs = 0;
    double frameMs = 0;
    double uiMs = 0;
  };
  const Times& lastTimes() const { return times_; }

  void render() override;

 private:
  World& world_;
  bool countWithoutGl_ = false;
  bool kept(const RenderComponent& component) const;
  // Closes the holes left by components that left, renumbering those that stay.
  void compactKept();

  std::vector<RenderComponent*> kept_;  // null where a component left, until compacted
  size_t keptHoles_ = 0;
  bool keptUnsorted_ = false;
  Renderer renderer_;
  CameraView lastView_;
  bool hadCamera_ = false;
  Times times_;
};

}  // namespace bs

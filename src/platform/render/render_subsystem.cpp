#include "platform/render/render_subsystem.h"

#include "platform/core/application.h"
#include "platform/core/time.h"
#include "platform/core/world.h"
#include "platform/render/camera_component.h"
#include "platform/render/light_component.h"
#include "platform/render/render_component.h"
#include "platform/render/ui_frame.h"

namespace bs {

RenderSubsystem& RenderSubsystem::get() {
  static RenderSubsystem subsystem;
  return subsystem;
}

std::vector<RenderComponent*> RenderSubsystem::collect() {
  std::vector<RenderComponent*> out;
  for (Object* o : World::get().allObjects()) {
    if (!o->activeInHierarchy()) continue;
    for (const auto& c : o->components()) {
      if (!c->isActiveAndEnabled()) continue;
      if (auto* r = dynamic_cast<RenderComponent*>(c.get())) out.push_back(r);
    }
  }
  return out;
}

void RenderSubsystem::render() {
  Camera* camera = Camera::main();
  if (!camera) {
    const auto all = Camera::allCameras();
    if (!all.empty()) camera = all.front();
  }
  hadCamera_ = camera != nullptr;
  if (camera) {
    lastView_ = camera->view();
  } else {
    lastView_ = CameraView{};
    lastView_.clearColor = {0, 0, 0, 1};
    lastView_.screenSize = Vec2(float(Application::screenWidth()), float(Application::screenHeight()));
  }
  DirectionalLight sun;
  const Light* light = Light::sun();
  if (light) sun = light->toDirectional();

  renderer_.beginFrame(lastView_, light ? &sun : nullptr);
  if (camera && (renderer_.hasGl() || countWithoutGl_)) {
    for (RenderComponent* r : collect()) r->submit(renderer_);
  }
  renderer_.endFrame();

  UiFrame::run(Time::unscaledDeltaTime(), Application::screenWidth(), Application::screenHeight());
  if (renderer_.hasGl() && UiFrame::hasGl()) {
    renderer_.bindFrameTarget();
    UiFrame::draw();
  }
}

namespace {
const bool joinedTheLoop = [] {
  Engine::get().addSubsystem(&RenderSubsystem::get());
  return true;
}();
}  // namespace

}  // namespace bs

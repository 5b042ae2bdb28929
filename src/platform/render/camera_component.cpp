#include "platform/render/camera_component.h"

#include <algorithm>

#include "platform/core/application.h"
#include "platform/core/world.h"

namespace bs {

namespace {
constexpr const char* kMainCameraTag = "MainCamera";
}

Camera* Camera::main(World& world) {
  for (Object* o : world.allObjects()) {
    if (!o->activeInHierarchy() || !o->compareTag(kMainCameraTag)) continue;
    for (Camera* c : o->getComponents<Camera>())
      if (c->isActiveAndEnabled()) return c;
  }
  return nullptr;
}

// Game code asks for the main camera from helpers that hold no object (placement's, the camera
// joystick's); until each is handed its world, this shorthand looks in the running engine.
Camera* Camera::main() { return main(Engine::running().world()); }

std::vector<Camera*> Camera::allCameras(World& world) {
  std::vector<Camera*> out;
  for (Camera* c : world.findObjectsOfType<Camera>())
    if (c->isActiveAndEnabled()) out.push_back(c);
  return out;
}

CameraView Camera::view() const {
  CameraView v;
  v.position = transform().position();
  v.rotation = transform().rotation();
  // Content may write anything; the projection needs 0 < fov < 180 and 0 < near < far.
  v.fieldOfView = std::clamp(fieldOfView, 1.0f, 179.0f);
  v.nearClip = std::max(nearClipPlane, 1e-3f);
  v.farClip = std::max(farClipPlane, v.nearClip * 1.001f);
  v.clearColor = backgroundColor;
  v.screenSize = Vec2(float(Application::screenWidth()), float(Application::screenHeight()));
  return v;
}

void Camera::reflect(TypeBuilder<Camera>& t) {
  t.field("fieldOfView", &Camera::fieldOfView)
      .field("nearClipPlane", &Camera::nearClipPlane)
      .field("farClipPlane", &Camera::farClipPlane)
      .field("backgroundColor", &Camera::backgroundColor);
}
BS_REFLECT(Camera);

}  // namespace bs

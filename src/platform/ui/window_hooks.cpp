// Where the UI and input join the window and the renderer: SDL events feed Input, the frame's
// ImGui pass draws the UI, and the main camera turns scripted world points into screen points.
#include "platform/app/window.h"
#include "platform/input/input.h"
#include "platform/render/camera_component.h"
#include "platform/ui/script_actions.h"
#include "platform/ui/ui.h"

namespace bs {
namespace {

const bool joined = [] {
  Window::setEventHandler([](const SDL_Event& e) { Input::handleSdlEvent(e); });
  Window::setUiPass([] { UI::drawImGuiFrame(); });
  UiScript::setWorldToScreen([](Vec3 world, Vec2& screen) {
    Camera* camera = Camera::main();
    if (!camera) return false;
    const Vec3 p = camera->worldToScreenPoint(world);
    if (p.z <= 0) return false;  // behind the camera
    screen = Vec2(p.x, p.y);
    return true;
  });
  return true;
}();

}  // namespace
}  // namespace bs

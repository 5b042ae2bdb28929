// Where the UI and input join the window and the renderer: SDL events feed Input, the frame's
// ImGui pass draws the UI, sprites' pictures become GL textures for ImGui, and the main camera
// turns scripted world points into screen points.
#include <epoxy/gl.h>

#include <cstdint>

#include "platform/app/window.h"
#include "platform/input/input.h"
#include "platform/render/camera_component.h"
#include "platform/render/ui_frame.h"
#include "platform/app/input_script.h"
#include "platform/ui/ui.h"

namespace bs {
namespace {

// Uploads a picture once, the first time a sprite of it is drawn in a window (the pass runs with
// the window's context current). Headless there is nothing to upload to: sprites then draw as
// plain rectangles, which layout and hit-testing do not notice.
void* pictureTexture(Picture& picture) {
  if (!UiFrame::hasGl() || picture.width <= 0 || picture.height <= 0) return nullptr;
  if (picture.textureId == 0) {
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Top row first, so texture coordinate v = 0 is the picture's top edge.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, picture.width, picture.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, picture.rgba.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    picture.textureId = id;
  }
  return reinterpret_cast<void*>(static_cast<intptr_t>(picture.textureId));
}

const bool joined = [] {
  Window::setEventHandler([](const SDL_Event& e) { Input::handleSdlEvent(e); });
  Window::setUiPass([] { UI::drawImGuiFrame(); });
  UI::setTextureResolver(pictureTexture);
  UiScript::setWorldToScreen([](World& objects, Vec3 world, Vec2& screen) {
    Camera* camera = Camera::main(objects);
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

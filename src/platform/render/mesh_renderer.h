#pragma once
// The MeshRenderer component: draws a mesh at its object's transform with a material.
//
// `mesh` is a primitive name ("Cube", "Sphere", "Capsule", "Cylinder", "Plane", "Quad") or an .obj
// path (relative paths from the content folder). The material is described by value: renderers
// with the same shader, colour, texture, tiling, fade and shadow flags share one renderer material,
// so a 200-unit army in two colours draws in a few instanced batches. `shader` is "Standard" (lit,
// the default) or "Unlit/UnlitAlphaWithFade" (flat, blended by `fade`; sprite shadows, markers),
// also "Unlit/Color" and "Unlit/Texture". `texture` is a PNG path or a built-in texture name.
#include <string>

#include "platform/render/handles.h"
#include "platform/render/render_component.h"

namespace bs {

class MeshRenderer : public RenderComponent {
 public:
  std::string mesh = "Cube";
  std::string shader = "Standard";
  Color color{1, 1, 1, 1};
  std::string texture;
  Vec2 tiling{1, 1};
  float fade = 1;
  bool castShadows = true;
  bool receiveShadows = true;

  void submit(Renderer& renderer) override;
  // The renderer's handles for the current fields (resolved on demand; invalid for a bad mesh).
  MeshHandle meshHandle(Renderer& renderer);
  MaterialHandle materialHandle(Renderer& renderer);

  static void reflect(TypeBuilder<MeshRenderer>& t);

 private:
  struct Resolved {
    std::string mesh, shader, texture;
    Color color;
    Vec2 tiling{1, 1};
    float fade = 1;
    bool receiveShadows = true;
    MeshHandle meshHandle;
    MaterialHandle materialHandle;
    bool meshResolved = false;
    bool materialResolved = false;
    const void* renderer = nullptr;
  };
  Resolved resolved_;
};

}  // namespace bs

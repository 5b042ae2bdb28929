/*
 * Turns the component's plain fields into renderer handles and submits one draw with them. submit
 * resolves the mesh first and the material second; both answers stay in resolved_ beside copies of
 * the fields they came from, so an unchanged component costs comparisons instead of lookups. The
 * cache serves one renderer at a time.
 */
#include "platform/render/mesh_renderer.h"

#include "platform/core/resources.h"
#include "platform/render/renderer.h"

namespace bs {

namespace {
// .obj paths in content are relative to the content folder.
std::string meshLocation(const std::string& mesh) {
  // Primitive names and paths from the root pass through unchanged; "props/rock.obj" gets the
  // content folder put in front.
  if (!mesh.ends_with(".obj") || mesh.starts_with("/")) return mesh;
  return (Resources::contentRoot() / mesh).string();
}
std::string textureLocation(const std::string& texture) {
  if (texture.empty() || texture.starts_with("Builtin/") || texture.starts_with("/")) return texture;
  return (Resources::contentRoot() / texture).string();
}
}  // namespace

MeshHandle MeshRenderer::meshHandle(Renderer& renderer) {
  Resolved& r = resolved_;
  // A handle belongs to the renderer that gave it, so a change of renderer drops the mesh and the
  // material together, whichever method notices first.
  if (r.renderer != &renderer) r = Resolved{}, r.renderer = &renderer;
  if (!r.meshResolved || r.mesh != mesh || !renderer.meshData(r.meshHandle)) {
    // A bad name warns once, not every frame.
    if (!r.meshResolved || r.mesh != mesh) r.meshHandle = renderer.mesh(meshLocation(mesh));
    r.mesh = mesh;
    r.meshResolved = true;
  }
  return r.meshHandle;
}

MaterialHandle MeshRenderer::materialHandle(Renderer& renderer) {
  Resolved& r = resolved_;
  if (r.renderer != &renderer) r = Resolved{}, r.renderer = &renderer;
  // Every field copied into the Material below must also be compared here, or a change to it would
  // not show. castShadows is absent because submit passes it with each draw. The last test
  // resolves again when the renderer has no material for the handle.
  const bool same = r.materialResolved && r.shader == shader && r.texture == texture && r.color == color &&
                    r.tiling == tiling && r.fade == fade && r.receiveShadows == receiveShadows &&
                    renderer.material(r.materialHandle);
  if (same) return r.materialHandle;
  Material m;
  m.shader = shader;
  m.color = color;
  m.texture = texture.empty() ? TextureHandle{} : renderer.texture(textureLocation(texture));
  m.tiling = tiling;
  m.fade = fade;
  m.receiveShadows = receiveShadows;
  r.materialHandle = renderer.sharedMaterial(m);
  r.shader = shader;
  r.texture = texture;
  r.color = color;
  r.tiling = tiling;
  r.fade = fade;
  r.receiveShadows = receiveShadows;
  r.materialResolved = true;
  return r.materialHandle;
}

void MeshRenderer::submit(Renderer& renderer) {
  const MeshHandle m = meshHandle(renderer);
  // Leaving here also spares a bad mesh the material and texture lookups.
  if (!m) return;
  renderer.submit(m, materialHandle(renderer), transform().localToWorldMatrix(), castShadows);
}

void MeshRenderer::reflect(TypeBuilder<MeshRenderer>& t) {
  t.field("mesh", &MeshRenderer::mesh)
      .field("shader", &MeshRenderer::shader)
      .field("color", &MeshRenderer::color)
      .field("texture", &MeshRenderer::texture)
      .field("tiling", &MeshRenderer::tiling)
      .field("fade", &MeshRenderer::fade)
      .field("castShadows", &MeshRenderer::castShadows)
      .field("receiveShadows", &MeshRenderer::receiveShadows);
}
BS_REFLECT(MeshRenderer);

}  // namespace bs

#pragma once
// The renderer takes plain data: a camera and a sun, then meshes with materials at world
// matrices, particle emitters and health bars, once per frame.
//
//   renderer.beginFrame(camera, &sun);
//   renderer.submit(mesh, material, world);
//   renderer.endFrame();
//
// Constructing it, loading meshes, textures and materials, and submitting all work without GL;
// endFrame draws only after initGl() was called with a current OpenGL 3.3 core context (the
// window's), and otherwise just drops the frame. Draw order inside endFrame: shadow maps, opaque
// meshes (instanced by mesh and material), transparent meshes far to near, particles, health bars;
// then the frame is resolved (multisampling) into the window's back buffer.
#include <memory>
#include <string>
#include <vector>

#include "platform/render/camera.h"
#include "platform/render/handles.h"
#include "platform/render/image.h"
#include "platform/render/light.h"
#include "platform/render/material.h"
#include "platform/render/mesh.h"
#include "platform/render/particles.h"

namespace bs {

// A world-space slider above a unit, turned to face the camera. `fill` in [0, 1] grows from the
// bar's left end.
struct HealthBarDraw {
  Vec3 position{0};          // centre of the bar, world metres
  float fill = 1;
  Vec2 size{0.9f, 0.12f};    // metres
  Color fillColor{0.25f, 0.85f, 0.25f, 1};
  Color backColor{0.08f, 0.08f, 0.08f, 0.75f};
};

struct FrameStats {
  int submitted = 0;        // meshes handed in this frame
  int drawn = 0;            // of those, inside the camera's view (counted with or without GL)
  int shadowCasters = 0;    // instances drawn into shadow maps (summed over cascades)
  int drawCalls = 0;        // including shadow passes
  long triangles = 0;       // in the camera pass
  long shadowTriangles = 0; // into the shadow maps
  int particles = 0;
  int healthBars = 0;
  int cascades = 0;
  int msaaSamples = 0;      // in effect for the frame (0 = none)
  // Wall milliseconds of endFrame's parts on the calling thread (0 without GL): sorting, culling
  // and batching on the CPU, then each pass's GL calls. A software GL shades vertices inside the
  // calls and may wait there for the rasteriser; what is left of its work shows at the swap.
  double planMs = 0;
  double shadowPassMs = 0;
  double cameraPassMs = 0;   // opaque lit and unlit
  double blendedPassMs = 0;  // fading surfaces, particles, health bars, and the resolve
};

class Renderer {
 public:
  Renderer();
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  // --- resources (no GL needed) ---
  MeshHandle addMesh(MeshData data, const std::string& name = "");
  // A primitive by its name ("Cube", "Capsule", ...) or an .obj file path; cached by name. An
  // unknown name or bad file gives an invalid handle and a warning.
  MeshHandle mesh(const std::string& nameOrPath);
  const MeshData* meshData(MeshHandle mesh) const;
  void removeMesh(MeshHandle mesh);

  TextureHandle addTexture(Bitmap image, const std::string& name = "");
  // A built-in texture ("Builtin/Grass", see builtin_textures.h) or a PNG path; cached by name.
  TextureHandle texture(const std::string& nameOrPath);
  const Bitmap* textureImage(TextureHandle texture) const;
  void removeTexture(TextureHandle texture);

  MaterialHandle addMaterial(Material material);
  // One material per distinct value (shader, colour, texture, tiling, fade, shadow flag): the same
  // description always gives the same handle, so objects described alike batch together.
  MaterialHandle sharedMaterial(const Material& material);
  Material* material(MaterialHandle material);
  void removeMaterial(MaterialHandle material);

  // --- the frame ---
  // `sun` may be null (ambient light only). Copies both.
  void beginFrame(const CameraView& camera, const DirectionalLight* sun);
  void submit(MeshHandle mesh, MaterialHandle material, const Mat4& world, bool castShadows = true);
  void submitParticles(const ParticleEmitter& emitter);
  void submitHealthBar(const HealthBarDraw& bar);
  void endFrame();

  const CameraView& camera() const;
  FrameStats stats() const;  // of the last endFrame

  // --- GL (drawing only) ---
  // Compiles shaders with the current context; false with a reason when it cannot.
  bool initGl(std::string* error = nullptr);
  // Frees every GL object; call while the context is still current.
  void releaseGl();
  bool hasGl() const;
  // The last frame's colour (UI included once drawn), top row first (needs GL). Still there after
  // the window swapped.
  Bitmap readFrame();
  // Makes the finished frame the GL draw target (the UI pass draws over it), viewport included.
  void bindFrameTarget();
  // Copies the finished frame into the window's back buffer (framebuffer 0), scaled to its size.
  void present(int windowWidth, int windowHeight);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace bs

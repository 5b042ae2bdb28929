/*
 * Owns meshes, textures and materials behind handles, and gathers a frame's submissions into a
 * queue that endFrame counts, passes to the GL backend if there is one, and empties. Resources and
 * queue work without GL; initGl only adds the backend. beginFrame has to come before the
 * submissions, because it clears the queue and sets the camera that health bars are laid out with.
 * Lookups by name create a resource on first use, and check a remembered handle against its pool
 * before returning it.
 */
#include "platform/render/renderer.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "platform/core/log.h"
#include "platform/render/builtin_textures.h"
#include "platform/render/detail/frame.h"
#include "platform/render/detail/gl_backend.h"

namespace bs {

// An unknown name falls back to lit; `known`, which may be null, is how a caller tells that from a
// real lit name.
ShaderKind shaderKindFor(const std::string& name, bool* known) {
  if (known) *known = true;
  if (name == "Unlit/UnlitAlphaWithFade" || name == "Unlit/Transparent") return ShaderKind::unlitAlphaFade;
  if (name == "Unlit/Color" || name == "Unlit/Texture") return ShaderKind::unlit;
  if (name.empty() || name == "Standard" || name == "Diffuse" || name == "Lit") return ShaderKind::lit;
  if (known) *known = false;
  return ShaderKind::lit;
}

struct Renderer::Impl {
  detail::RenderResources res;
  // Ordered by the material's values; fade is kept to 1/1024 steps so fading effects reuse entries.
  using MaterialKey = std::tuple<std::string, float, float, float, float, uint32_t, uint32_t, float, float, int, bool>;
  // Removing a material leaves its entry here; sharedMaterial notices the dead handle and
  // overwrites it.
  std::map<MaterialKey, MaterialHandle> shared;
  detail::FrameQueue frame;
  FrameStats stats;
  std::unique_ptr<detail::GlBackend> gl;
  // Set by beginFrame and cleared by endFrame, so an endFrame without a beginFrame draws nothing.
  bool inFrame = false;
};

Renderer::Renderer() : impl_(std::make_unique<Impl>()) {}

// Frees GL objects if initGl succeeded, so the context must still be current here unless releaseGl
// was called earlier.
Renderer::~Renderer() { releaseGl(); }

MeshHandle Renderer::addMesh(MeshData data, const std::string& name) {
  detail::MeshEntry e;
  // The radius is taken before the data is moved out on the next line.
  e.radius = data.boundingRadius();
  e.data = std::move(data);
  e.name = name;
  const MeshHandle h = impl_->res.meshes.add(std::move(e));
  // A name already in use now leads to the new mesh; the older one stays in the pool under its own
  // handle.
  if (!name.empty()) impl_->res.meshByName[name] = h;
  return h;
}

// Tries the cache, then primitives, then .obj files, so a primitive's name wins over a file's.
// Failures are not cached: asking again for a bad name repeats the search and the warning.
MeshHandle Renderer::mesh(const std::string& nameOrPath) {
  auto& byName = impl_->res.meshByName;
  if (auto it = byName.find(nameOrPath); it != byName.end() && impl_->res.meshes.get(it->second))
    return it->second;
  if (auto prim = Primitives::byName(nameOrPath)) {
    const MeshHandle h = addMesh(std::move(*prim), nameOrPath);
    impl_->res.meshes.get(h)->closed = Primitives::isClosed(nameOrPath);
    // Crowds and shadow maps draw the coarser version where the round primitives have one.
    const std::string low = std::string(Primitives::kLowDetailPrefix) + nameOrPath;
    // The prefix test keeps a coarse mesh from looking for a coarser one of its own, so the
    // recursion goes one level deep.
    if (!nameOrPath.starts_with(Primitives::kLowDetailPrefix) && Primitives::byName(low)) {
      const MeshHandle lowMesh = mesh(low);  // may grow the pool: look the entry up after
      impl_->res.meshes.get(h)->lowDetail = lowMesh;
    }
    return h;
  }
  std::string error;
  if (nameOrPath.size() > 4 && nameOrPath.ends_with(".obj")) {
    if (auto data = loadObj(nameOrPath, &error)) return addMesh(std::move(*data), nameOrPath);
    Log::warning("mesh " + error);
    return {};
  }
  Log::warning("no mesh named '" + nameOrPath + "'");
  return {};
}

const MeshData* Renderer::meshData(MeshHandle mesh) const {
  const auto* e = impl_->res.meshes.get(mesh);
  return e ? &e->data : nullptr;
}

void Renderer::removeMesh(MeshHandle mesh) {
  auto* e = impl_->res.meshes.get(mesh);
  if (!e) return;
  // The backend needs the entry to free its GL objects, and the name is read from it too, so the
  // pool removal comes last.
  if (impl_->gl) impl_->gl->forget(*e);
  if (!e->name.empty()) impl_->res.meshByName.erase(e->name);
  impl_->res.meshes.remove(mesh);
}

TextureHandle Renderer::addTexture(Bitmap image, const std::string& name) {
  detail::TextureEntry e;
  e.image = std::move(image);
  e.name = name;
  const TextureHandle h = impl_->res.textures.add(std::move(e));
  if (!name.empty()) impl_->res.textureByName[name] = h;
  return h;
}

TextureHandle Renderer::texture(const std::string& nameOrPath) {
  auto& byName = impl_->res.textureByName;
  if (auto it = byName.find(nameOrPath); it != byName.end() && impl_->res.textures.get(it->second))
    return it->second;
  if (auto img = builtinTexture(nameOrPath)) return addTexture(std::move(*img), nameOrPath);
  if (auto img = readImage(nameOrPath)) return addTexture(std::move(*img), nameOrPath);
  Log::warning("cannot read texture '" + nameOrPath + "'");
  return {};
}

const Bitmap* Renderer::textureImage(TextureHandle texture) const {
  const auto* e = impl_->res.textures.get(texture);
  return e ? &e->image : nullptr;
}

void Renderer::removeTexture(TextureHandle texture) {
  auto* e = impl_->res.textures.get(texture);
  if (!e) return;
  if (impl_->gl) impl_->gl->forget(*e);
  if (!e->name.empty()) impl_->res.textureByName.erase(e->name);
  impl_->res.textures.remove(texture);
}

// An unknown shader name only causes a warning; the material is stored with the name as given.
MaterialHandle Renderer::addMaterial(Material material) {
  bool known = true;
  shaderKindFor(material.shader, &known);
  if (!known) Log::warning("no shader named '" + material.shader + "', using Standard");
  return impl_->res.materials.add(std::move(material));
}

// Fade is clamped and rounded to a step for the key: 0.7 gives 716.8, so step 717. The stored copy
// gets 717/1024, about 0.7002, so its value does not depend on which caller came first. Changing
// the result through material() changes it for everyone sharing the handle, and the key does not
// follow.
MaterialHandle Renderer::sharedMaterial(const Material& m) {
  const int fadeStep = int(std::lround(std::clamp(m.fade, 0.0f, 1.0f) * 1024));
  const Impl::MaterialKey key{m.shader, m.color.r, m.color.g, m.color.b, m.color.a, m.texture.slot,
                              m.texture.generation, m.tiling.x, m.tiling.y, fadeStep, m.receiveShadows};
  auto& shared = impl_->shared;
  if (auto it = shared.find(key); it != shared.end() && impl_->res.materials.get(it->second)) return it->second;
  Material copy = m;
  copy.fade = float(fadeStep) / 1024.0f;
  const MaterialHandle h = addMaterial(std::move(copy));
  shared[key] = h;
  return h;
}

Material* Renderer::material(MaterialHandle material) { return impl_->res.materials.get(material); }

void Renderer::removeMaterial(MaterialHandle material) { impl_->res.materials.remove(material); }

void Renderer::beginFrame(const CameraView& camera, const DirectionalLight* sun) {
  auto& f = impl_->frame;
  f.camera = camera;
  // Without a sun, f.sun keeps its earlier value, so hasSun has to be checked before reading it.
  f.hasSun = sun != nullptr;
  if (sun) f.sun = *sun;
  f.items.clear();
  f.particles.clear();
  f.bars.clear();
  f.barCount = 0;
  impl_->inFrame = true;
}

// A dead mesh or material handle drops the submission silently, and it is not counted in
// stats.submitted.
void Renderer::submit(MeshHandle mesh, MaterialHandle material, const Mat4& world, bool castShadows) {
  const auto* m = impl_->res.meshes.get(mesh);
  if (!m || !impl_->res.materials.get(material)) return;
  detail::DrawItem item;
  item.mesh = mesh;
  item.material = material;
  item.world = world;
  item.centre = Vec3(world[3]);
  // The bounding sphere grows by the longest axis: scales of 1, 2 and 1 turn a mesh radius of 0.5
  // into 1.
  const float scale = std::max({glm::length(Vec3(world[0])), glm::length(Vec3(world[1])), glm::length(Vec3(world[2]))});
  item.radius = m->radius * scale;
  item.castShadows = castShadows;
  impl_->frame.items.push_back(item);
}

// Copies the particles as they are now, so later changes to the emitter do not reach this frame.
// An emitter with no particles adds no batch.
void Renderer::submitParticles(const ParticleEmitter& emitter) {
  if (emitter.particles().empty()) return;
  detail::SpriteBatch batch;
  const std::string& tex = emitter.settings().texture;
  batch.texture = texture(tex.empty() ? "Builtin/SoftDot" : tex);
  batch.additive = emitter.settings().additive;
  batch.sprites.reserve(emitter.particles().size());
  for (const Particle& p : emitter.particles())
    batch.sprites.push_back({p.position, Vec2(p.currentSize), p.color});
  impl_->frame.particles.push_back(std::move(batch));
}

void Renderer::submitHealthBar(const HealthBarDraw& bar) {
  const CameraView& cam = impl_->frame.camera;
  const float fill = std::clamp(bar.fill, 0.0f, 1.0f);
  const Vec3 right = cam.right();
  // The fill sits a centimetre nearer the camera than its background, so it always wins depth.
  const Vec3 towardCamera = -cam.forward() * 0.01f;
  auto& bars = impl_->frame.bars;
  bars.push_back({bar.position, bar.size, bar.backColor});
  if (fill > 0) {
    // The fill is centred half its own width from the left end, so it shrinks toward that end.
    // With width 0.9 and fill 0.5 it is 0.45 wide, centred 0.225 left of the middle, and ends
    // exactly at the middle.
    const Vec3 left = bar.position - right * (bar.size.x * 0.5f);
    bars.push_back({left + right * (bar.size.x * fill * 0.5f) + towardCamera, {bar.size.x * fill, bar.size.y},
                    bar.fillColor});
  }
  // Counted apart from `bars`, which holds one quad for an empty bar and two for others.
  ++impl_->frame.barCount;
}

void Renderer::endFrame() {
  auto& f = impl_->frame;
  FrameStats s;
  s.submitted = int(f.items.size());
  for (const auto& b : f.particles) s.particles += int(b.sprites.size());
  s.healthBars = f.barCount;
  const auto planes = frustumPlanes(f.camera.viewProjection());
  // This only counts; items outside the view stay queued, as they may still cast shadows into it.
  for (const auto& item : f.items)
    if (sphereInFrustum(planes, item.centre, item.radius)) ++s.drawn;
  if (impl_->gl && impl_->inFrame) impl_->gl->draw(f, impl_->res, s);
  impl_->stats = s;
  impl_->inFrame = false;
  // Only the submissions are dropped. The camera stays, so camera() still answers between frames.
  f.items.clear();
  f.particles.clear();
  f.bars.clear();
  f.barCount = 0;
}

const CameraView& Renderer::camera() const { return impl_->frame.camera; }
FrameStats Renderer::stats() const { return impl_->stats; }

bool Renderer::initGl(std::string* error) {
  if (impl_->gl) return true;
  auto gl = std::make_unique<detail::GlBackend>();
  if (!gl->init(error)) return false;
  // Stored only after init succeeds, so a failure leaves hasGl() false and initGl can be called
  // again.
  impl_->gl = std::move(gl);
  return true;
}

// Entries give up their GL objects through the backend, so it is destroyed last. The mesh data and
// images stay in their pools and their handles remain valid.
void Renderer::releaseGl() {
  if (!impl_->gl) return;
  impl_->res.meshes.forEach([&](MeshHandle, detail::MeshEntry& e) { impl_->gl->forget(e); });
  impl_->res.textures.forEach([&](TextureHandle, detail::TextureEntry& e) { impl_->gl->forget(e); });
  impl_->gl.reset();
}

bool Renderer::hasGl() const { return impl_->gl != nullptr; }

Bitmap Renderer::readFrame() { return impl_->gl ? impl_->gl->readFrame() : Bitmap{}; }

void Renderer::bindFrameTarget() {
  if (impl_->gl) impl_->gl->bindFrameTarget();
}

void Renderer::present(int windowWidth, int windowHeight) {
  if (impl_->gl) impl_->gl->present(windowWidth, windowHeight);
}

}  // namespace bs

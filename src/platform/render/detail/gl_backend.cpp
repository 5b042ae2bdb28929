#include "platform/render/detail/gl_backend.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include <glm/gtc/type_ptr.hpp>

#include "platform/core/log.h"
#include "platform/render/detail/shaders.h"
#include "platform/render/quality.h"

namespace bs::detail {
namespace {

GLuint compileShader(GLenum type, const char* source, std::string* error) {
  const GLuint s = glCreateShader(type);
  glShaderSource(s, 1, &source, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    if (error) *error = std::string("shader compile: ") + log;
    glDeleteShader(s);
    return 0;
  }
  return s;
}

// An orthographic cascade: the sphere's centre in its clip space, padded by its radius per axis.
// Casters nearer the light than the box (z < -1) are kept out only beyond the caster reach.
bool sphereInCascade(const Mat4& m, Vec3 c, float r) {
  const Vec4 p = m * Vec4(c, 1);
  const float rx = r * glm::length(Vec3(m[0][0], m[1][0], m[2][0]));
  const float ry = r * glm::length(Vec3(m[0][1], m[1][1], m[2][1]));
  const float rz = r * glm::length(Vec3(m[0][2], m[1][2], m[2][2]));
  return std::abs(p.x) <= 1 + rx && std::abs(p.y) <= 1 + ry && p.z <= 1 + rz && p.z >= -1 - rz;
}

// How far along the light a caster's shadow is followed (m): past the shadow of a giant on flat
// ground under a low sun.
constexpr float kShadowReach = 12.0f;

// Whether a caster's shadow may fall into the camera's view: its sphere swept kShadowReach along
// the light is left out only when both ends lie wholly beyond one plane of the view. In a big
// battle most casters stand outside the view, and each one would be drawn into every cascade it
// overlaps.
bool shadowMayBeSeen(const std::array<Vec4, 6>& planes, Vec3 c, float r, Vec3 light) {
  const Vec3 end = c + light * kShadowReach;
  for (const Vec4& p : planes)
    if (glm::dot(Vec3(p), c) + p.w < -r && glm::dot(Vec3(p), end) + p.w < -r) return false;
  return true;
}

void setColor(GlProgram& p, const char* name, Color c) {
  glUniform4f(p.location(name), c.r, c.g, c.b, c.a);
}
void setVec3(GlProgram& p, const char* name, Vec3 v) { glUniform3f(p.location(name), v.x, v.y, v.z); }
void setMat4(GlProgram& p, const char* name, const Mat4& m) {
  glUniformMatrix4fv(p.location(name), 1, GL_FALSE, glm::value_ptr(m));
}

}  // namespace

bool GlProgram::build(const char* vertex, const char* fragment, std::string* error) {
  const GLuint vs = compileShader(GL_VERTEX_SHADER, vertex, error);
  if (!vs) return false;
  const GLuint fs = compileShader(GL_FRAGMENT_SHADER, fragment, error);
  if (!fs) {
    glDeleteShader(vs);
    return false;
  }
  id_ = glCreateProgram();
  glAttachShader(id_, vs);
  glAttachShader(id_, fs);
  glLinkProgram(id_);
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(id_, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    glGetProgramInfoLog(id_, sizeof log, nullptr, log);
    if (error) *error = std::string("shader link: ") + log;
    release();
    return false;
  }
  return true;
}

void GlProgram::release() {
  if (id_) glDeleteProgram(id_);
  id_ = 0;
  locations_.clear();
}

void GlProgram::use() const { glUseProgram(id_); }

int GlProgram::location(const char* name) {
  auto it = locations_.find(name);
  if (it != locations_.end()) return it->second;
  const int loc = glGetUniformLocation(id_, name);
  locations_.emplace(name, loc);
  return loc;
}

bool GlBackend::init(std::string* error) {
  if (epoxy_gl_version() < 33) {
    if (error) *error = "OpenGL 3.3 is needed, the context offers " + std::to_string(epoxy_gl_version());
    return false;
  }
  if (!lit_.build(shaders::kMeshVertex, shaders::kLitFragment, error) ||
      !unlit_.build(shaders::kMeshVertex, shaders::kUnlitFragment, error) ||
      !depth_.build(shaders::kDepthVertex, shaders::kDepthFragment, error) ||
      !billboard_.build(shaders::kBillboardVertex, shaders::kBillboardFragment, error))
    return false;
  glGetIntegerv(GL_MAX_SAMPLES, &maxSamples_);
  if (epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") ||
      epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic"))
    glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &maxAnisotropy_);

  glGenBuffers(1, &instanceVbo_);

  const float corners[] = {-0.5f, -0.5f, 0.5f, -0.5f, 0.5f, 0.5f, -0.5f, -0.5f, 0.5f, 0.5f, -0.5f, 0.5f};
  glGenVertexArrays(1, &spriteVao_);
  glBindVertexArray(spriteVao_);
  glGenBuffers(1, &spriteCornerVbo_);
  glBindBuffer(GL_ARRAY_BUFFER, spriteCornerVbo_);
  glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
  glGenBuffers(1, &spriteInstanceVbo_);
  glBindBuffer(GL_ARRAY_BUFFER, spriteInstanceVbo_);
  const GLsizei stride = sizeof(BillboardInstance);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, (void*)offsetof(BillboardInstance, centre));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, (void*)offsetof(BillboardInstance, size));
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, stride, (void*)offsetof(BillboardInstance, color));
  for (GLuint a = 1; a <= 3; ++a) glVertexAttribDivisor(a, 1);
  glBindVertexArray(0);

  const uint8_t white[4] = {255, 255, 255, 255};
  glGenTextures(1, &whiteTexture_);
  glBindTexture(GL_TEXTURE_2D, whiteTexture_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  return true;
}

GlBackend::~GlBackend() {
  lit_.release();
  unlit_.release();
  depth_.release();
  billboard_.release();
  const GLuint buffers[] = {instanceVbo_, spriteCornerVbo_, spriteInstanceVbo_};
  glDeleteBuffers(3, buffers);
  glDeleteVertexArrays(1, &spriteVao_);
  glDeleteTextures(1, &whiteTexture_);
  const GLuint fbos[] = {msFbo_, frameFbo_, shadowFbo_};
  glDeleteFramebuffers(3, fbos);
  const GLuint rbs[] = {msColor_, msDepth_, frameDepth_};
  glDeleteRenderbuffers(3, rbs);
  const GLuint textures[] = {frameColor_, shadowTexture_};
  glDeleteTextures(2, textures);
}

void GlBackend::forget(MeshEntry& mesh) {
  if (mesh.vao) glDeleteVertexArrays(1, &mesh.vao);
  const GLuint buffers[] = {mesh.vbo, mesh.ibo};
  glDeleteBuffers(2, buffers);
  mesh.vao = mesh.vbo = mesh.ibo = 0;
}

void GlBackend::forget(TextureEntry& texture) {
  if (texture.id) glDeleteTextures(1, &texture.id);
  texture.id = 0;
  texture.appliedLimit = texture.appliedAniso = -1;
}

bool GlBackend::upload(MeshEntry& mesh) {
  if (mesh.vao) return true;
  if (mesh.data.indices.empty()) return false;
  glGenVertexArrays(1, &mesh.vao);
  glBindVertexArray(mesh.vao);
  glGenBuffers(1, &mesh.vbo);
  glBindBuffer(GL_ARRAY_BUFFER, mesh.vbo);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(mesh.data.vertices.size() * sizeof(Vertex)), mesh.data.vertices.data(),
               GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), (void*)offsetof(Vertex, position));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), (void*)offsetof(Vertex, normal));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), (void*)offsetof(Vertex, uv));
  glGenBuffers(1, &mesh.ibo);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh.ibo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(mesh.data.indices.size() * sizeof(uint32_t)),
               mesh.data.indices.data(), GL_STATIC_DRAW);
  for (GLuint col = 0; col < 4; ++col) {
    glEnableVertexAttribArray(3 + col);
    glVertexAttribDivisor(3 + col, 1);
  }
  glBindVertexArray(0);
  return true;
}

void GlBackend::prepareTexture(TextureEntry& t) {
  if (!t.id) {
    glGenTextures(1, &t.id);
    glBindTexture(GL_TEXTURE_2D, t.id);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t.image.width, t.image.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 t.image.rgba.data());
    glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  } else {
    glBindTexture(GL_TEXTURE_2D, t.id);
  }
  // The master texture limit skips the finest mip levels: half, quarter or eighth resolution.
  const int limit = Quality::masterTextureLimit();
  if (t.appliedLimit != limit) {
    const int levels = int(std::floor(std::log2(float(std::max(t.image.width, t.image.height)))));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, std::min(limit, levels));
    t.appliedLimit = limit;
  }
  const int aniso = int(Quality::anisotropicFiltering());
  if (t.appliedAniso != aniso && maxAnisotropy_ > 1) {
    const float amount = aniso == 0 ? 1.0f : aniso == 1 ? std::min(4.0f, maxAnisotropy_) : maxAnisotropy_;
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, amount);
    t.appliedAniso = aniso;
  }
}

unsigned GlBackend::bind(RenderResources& res, TextureHandle handle, unsigned unit) {
  glActiveTexture(GL_TEXTURE0 + unit);
  if (TextureEntry* t = res.textures.get(handle); t && !t->image.empty()) {
    prepareTexture(*t);
    return t->id;
  }
  glBindTexture(GL_TEXTURE_2D, whiteTexture_);
  return whiteTexture_;
}

void GlBackend::ensureTargets(int width, int height, int samples) {
  if (width == targetWidth_ && height == targetHeight_ && samples == requestedSamples_) return;
  targetWidth_ = width;
  targetHeight_ = height;
  targetSamples_ = samples;
  requestedSamples_ = samples;
  if (!frameFbo_) {
    glGenFramebuffers(1, &frameFbo_);
    glGenTextures(1, &frameColor_);
    glGenRenderbuffers(1, &frameDepth_);
  }
  glBindTexture(GL_TEXTURE_2D, frameColor_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glBindRenderbuffer(GL_RENDERBUFFER, frameDepth_);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
  glBindFramebuffer(GL_FRAMEBUFFER, frameFbo_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, frameColor_, 0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, frameDepth_);

  if (samples > 0) {
    if (!msFbo_) {
      glGenFramebuffers(1, &msFbo_);
      glGenRenderbuffers(1, &msColor_);
      glGenRenderbuffers(1, &msDepth_);
    }
    glBindRenderbuffer(GL_RENDERBUFFER, msColor_);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, msDepth_);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH_COMPONENT24, width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, msFbo_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msColor_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, msDepth_);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      Log::warning("multisampled frame buffer incomplete; drawing without anti-aliasing");
      targetSamples_ = 0;
    }
  }
}

void GlBackend::ensureShadowMap(int resolution) {
  if (resolution == shadowResolution_) return;
  shadowResolution_ = resolution;
  if (!shadowFbo_) {
    glGenFramebuffers(1, &shadowFbo_);
    glGenTextures(1, &shadowTexture_);
  }
  glBindTexture(GL_TEXTURE_2D, shadowTexture_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, resolution, resolution, 0, GL_DEPTH_COMPONENT, GL_FLOAT,
               nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTexture_, 0);
  glDrawBuffer(GL_NONE);
  glReadBuffer(GL_NONE);
}

void GlBackend::setInstancePointer(int first) {
  // Instance matrices live in one buffer per frame; each batch points its columns at its range.
  glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
  for (GLuint col = 0; col < 4; ++col)
    glVertexAttribPointer(3 + col, 4, GL_FLOAT, GL_FALSE, sizeof(Mat4),
                          (void*)(size_t(first) * sizeof(Mat4) + col * sizeof(Vec4)));
}

void GlBackend::drawBatches(RenderResources& res, const std::vector<Batch>& batches, GlProgram& program,
                            bool materials, FrameStats& stats, bool countTriangles) {
  for (const Batch& b : batches) {
    MeshEntry* mesh = res.meshes.get(b.mesh);
    if (!mesh || !upload(*mesh)) continue;
    if (materials) {
      const Material* m = res.materials.get(b.material);
      if (!m) continue;
      setColor(program, "uColor", m->color);
      glUniform2f(program.location("uTiling"), m->tiling.x, m->tiling.y);
      const bool fades = shaderKindFor(m->shader) == ShaderKind::unlitAlphaFade;
      glUniform1f(program.location("uFade"), fades ? std::clamp(m->fade, 0.0f, 1.0f) : 1.0f);
      glUniform1i(program.location("uReceiveShadows"), m->receiveShadows ? 1 : 0);
      bind(res, m->texture, 0);
    }
    glBindVertexArray(mesh->vao);
    setInstancePointer(b.first);
    glDrawElementsInstanced(GL_TRIANGLES, GLsizei(mesh->data.indices.size()), GL_UNSIGNED_INT, nullptr, b.count);
    ++stats.drawCalls;
    if (countTriangles) stats.triangles += long(mesh->data.triangleCount()) * b.count;
  }
}

void GlBackend::sprites(const std::vector<BillboardInstance>& list) {
  glBindBuffer(GL_ARRAY_BUFFER, spriteInstanceVbo_);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(list.size() * sizeof(BillboardInstance)), list.data(), GL_STREAM_DRAW);
  glBindVertexArray(spriteVao_);
  glDrawArraysInstanced(GL_TRIANGLES, 0, 6, GLsizei(list.size()));
}

// One frame, pass by pass: sort and batch on the CPU, upload every instance matrix once, then the
// shadow cascades, the lit and unlit opaque passes, the blended passes and the resolve.
void GlBackend::draw(FrameQueue& frame, RenderResources& res, FrameStats& stats) {
  const CameraView& cam = frame.camera;
  const int width = std::max(1, int(cam.screenSize.x)), height = std::max(1, int(cam.screenSize.y));
  const int samples = maxSamples_ > 0 ? std::min(Quality::antiAliasing(), maxSamples_) : 0;
  ensureTargets(width, height, samples);
  stats.msaaSamples = targetSamples_;

  sortItems(frame, res);
  instances_.clear();
  planCameraBatches(cam);
  const bool shadows = planShadowBatches(frame, stats);
  stats.cascades = int(cascades_.size());
  glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(instances_.size() * sizeof(Mat4)), instances_.data(), GL_STREAM_DRAW);

  glFrontFace(GL_CW);  // left-handed view: outward-wound faces appear clockwise on screen
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_BLEND);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_TRUE);
  if (shadows) shadowPass(res, stats);
  clearCameraTarget(cam, width, height);
  litPass(frame, res, stats, shadows);
  unlitPass(cam, res, stats);
  blendedPasses(frame, res, stats);
  resolve(width, height);
}

// Opaque by shader kind, material, then mesh (fewest state changes, and equal neighbours make one
// instanced call); transparent far to near.
void GlBackend::sortItems(const FrameQueue& frame, RenderResources& res) {
  const CameraView& cam = frame.camera;
  opaque_.clear();
  transparent_.clear();
  for (const DrawItem& item : frame.items) {
    const Material* m = res.materials.get(item.material);
    if (!m) continue;
    const ShaderKind kind = shaderKindFor(m->shader);
    (kind == ShaderKind::unlitAlphaFade ? transparent_ : opaque_).push_back({&item, int(kind)});
  }
  std::sort(opaque_.begin(), opaque_.end(), [](const SortedItem& a, const SortedItem& b) {
    if (a.kind != b.kind) return a.kind < b.kind;
    if (a.item->material.slot != b.item->material.slot) return a.item->material.slot < b.item->material.slot;
    return a.item->mesh.slot < b.item->mesh.slot;
  });
  auto depthOf = [&](const SortedItem& i) { return glm::dot(i.item->centre - cam.position, cam.forward()); };
  std::sort(transparent_.begin(), transparent_.end(),
            [&](const SortedItem& a, const SortedItem& b) { return depthOf(a) > depthOf(b); });
}

// Appends the kept items of `items` to `out` as instanced batches: neighbours with the same mesh
// (and material, when `byMaterial`) share one, their matrices consecutive in instances_.
template <typename Keep>
void GlBackend::addBatches(std::vector<Batch>& out, const std::vector<SortedItem>& items, bool byMaterial,
                           const Keep& keep) {
  for (const SortedItem& sorted : items) {
    const DrawItem* item = sorted.item;
    if (!keep(*item)) continue;
    const bool sameBatch = !out.empty() && out.back().mesh == item->mesh &&
                           (!byMaterial || out.back().material == item->material) &&
                           out.back().first + out.back().count == int(instances_.size());
    if (!sameBatch) out.push_back({item->mesh, item->material, int(instances_.size()), 0});
    instances_.push_back(item->world);
    ++out.back().count;
    out.back().reach = std::max(out.back().reach, item->radius);
  }
}

void GlBackend::planCameraBatches(const CameraView& cam) {
  cameraPlanes_ = frustumPlanes(cam.viewProjection());
  auto visible = [&](const DrawItem& i) { return sphereInFrustum(cameraPlanes_, i.centre, i.radius); };
  litBatches_.clear();
  unlitBatches_.clear();
  transparentBatches_.clear();
  litItems_.clear();
  unlitItems_.clear();
  for (const SortedItem& i : opaque_) (i.kind == int(ShaderKind::lit) ? litItems_ : unlitItems_).push_back(i);
  addBatches(litBatches_, litItems_, true, visible);
  // Ground and other huge surfaces last: units and props drawn before them fill the depth buffer,
  // so the ground's (shadowed, filtered) shading is skipped wherever something stands on it.
  std::stable_sort(litBatches_.begin(), litBatches_.end(),
                   [](const Batch& a, const Batch& b) { return a.reach < b.reach; });
  addBatches(unlitBatches_, unlitItems_, true, visible);
  addBatches(transparentBatches_, transparent_, true, visible);
}

// The sun's cascades and, per cascade, its casters batched by mesh alone (depth needs no
// material). False when this frame draws no shadows.
bool GlBackend::planShadowBatches(const FrameQueue& frame, FrameStats& stats) {
  const QualityValues& q = Quality::current();
  cascades_.clear();
  cascadeRects_.clear();
  const bool shadows = frame.hasSun && frame.sun.shadows && q.shadows && q.shadowDistance > 0 &&
                       frame.sun.intensity > 0;
  if (!shadows) return false;
  const int count = q.shadowCascades >= 4 ? 4 : q.shadowCascades >= 2 ? 2 : 1;
  const int tile = count == 1 ? q.shadowResolution : q.shadowResolution / 2;
  ensureShadowMap(q.shadowResolution);
  ShadowFit fit;
  fit.distance = q.shadowDistance;
  fit.cascades = count;
  fit.projection = q.shadowProjection;
  fit.resolution = tile;
  cascades_ = fitShadowCascades(frame.camera, frame.sun.direction, fit);
  casters_.clear();
  const Vec3 light = glm::normalize(frame.sun.direction);
  for (const SortedItem& i : opaque_) {
    const DrawItem& item = *i.item;
    if (item.castShadows && shadowMayBeSeen(cameraPlanes_, item.centre, item.radius, light)) casters_.push_back(i);
  }
  std::sort(casters_.begin(), casters_.end(),
            [](const SortedItem& a, const SortedItem& b) { return a.item->mesh.slot < b.item->mesh.slot; });
  cascadeBatches_.resize(cascades_.size());
  for (size_t c = 0; c < cascades_.size(); ++c) {
    cascadeRects_.push_back(count == 1 ? Vec4(0, 0, 1, 1) : Vec4(float(c % 2) * 0.5f, float(c / 2) * 0.5f, 0.5f, 0.5f));
    cascadeBatches_[c].clear();
    const Mat4& m = cascades_[c].lightViewProjection;
    addBatches(cascadeBatches_[c], casters_, false,
               [&](const DrawItem& i) { return sphereInCascade(m, i.centre, i.radius); });
    for (const Batch& b : cascadeBatches_[c]) stats.shadowCasters += b.count;
  }
  return true;
}

void GlBackend::clearCameraTarget(const CameraView& cam, int width, int height) {
  glBindFramebuffer(GL_FRAMEBUFFER, targetSamples_ > 0 ? msFbo_ : frameFbo_);
  glViewport(0, 0, width, height);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glClearColor(cam.clearColor.r, cam.clearColor.g, cam.clearColor.b, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (targetSamples_ > 0) glEnable(GL_MULTISAMPLE);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
}

void GlBackend::litPass(const FrameQueue& frame, RenderResources& res, FrameStats& stats, bool shadows) {
  const CameraView& cam = frame.camera;
  const QualityValues& q = Quality::current();
  const Color ambient = RenderSettings::litAmbient();
  lit_.use();
  setMat4(lit_, "uViewProjection", cam.viewProjection());
  glUniform1i(lit_.location("uAlbedo"), 0);
  glUniform1i(lit_.location("uShadowMap"), 1);
  const Vec3 sunColor = frame.hasSun ? Vec3(frame.sun.color.r, frame.sun.color.g, frame.sun.color.b) * frame.sun.intensity
                                     : Vec3(0);
  setVec3(lit_, "uSunDirection", glm::normalize(frame.sun.direction));
  setVec3(lit_, "uSunColor", sunColor);
  setVec3(lit_, "uAmbient", Vec3(ambient.r, ambient.g, ambient.b));
  setVec3(lit_, "uCameraPosition", cam.position);
  setVec3(lit_, "uCameraForward", cam.forward());
  setVec3(lit_, "uFogColor", Vec3(cam.clearColor.r, cam.clearColor.g, cam.clearColor.b));
  glUniform1f(lit_.location("uFogDensity"), RenderSettings::fogDensity());
  glUniform1i(lit_.location("uCascadeCount"), int(cascades_.size()));
  glUniform1f(lit_.location("uShadowDistance"), q.shadowDistance);
  glUniform1f(lit_.location("uShadowStrength"), frame.sun.shadowStrength);
  glUniform1i(lit_.location("uShadowTaps"), frame.sun.softShadows ? q.shadowFilterTaps : 1);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, shadowTexture_);
  if (shadows) setCascadeUniforms();
  drawBatches(res, litBatches_, lit_, true, stats, true);
}

void GlBackend::setCascadeUniforms() {
  glUniform2f(lit_.location("uShadowTexel"), 1.0f / float(shadowResolution_), 1.0f / float(shadowResolution_));
  for (size_t c = 0; c < cascades_.size(); ++c) {
    char name[48];  // the longest is "uCascadeTexel[3]"; cascades number at most 4
    auto element = [&](const char* array) {
      std::snprintf(name, sizeof name, "%s[%d]", array, int(c & 3));
      return name;
    };
    setMat4(lit_, element("uCascadeMatrix"), cascades_[c].lightViewProjection);
    const Vec4 r = cascadeRects_[c];
    glUniform4f(lit_.location(element("uCascadeRect")), r.x, r.y, r.z, r.w);
    glUniform1f(lit_.location(element("uCascadeFar")), cascades_[c].farDistance);
    glUniform1f(lit_.location(element("uCascadeTexel")), cascades_[c].texelSize);
  }
}

void GlBackend::unlitPass(const CameraView& cam, RenderResources& res, FrameStats& stats) {
  unlit_.use();
  setMat4(unlit_, "uViewProjection", cam.viewProjection());
  glUniform1i(unlit_.location("uAlbedo"), 0);
  drawBatches(res, unlitBatches_, unlit_, true, stats, true);
}

// Everything here blends over what is drawn and leaves the depth buffer as it is: fading
// surfaces, particles, health bars.
void GlBackend::blendedPasses(FrameQueue& frame, RenderResources& res, FrameStats& stats) {
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDepthMask(GL_FALSE);
  drawBatches(res, transparentBatches_, unlit_, true, stats, true);
  glDisable(GL_CULL_FACE);
  particlePass(frame, res, stats);
  barPass(frame, stats);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glBindVertexArray(0);
}

void GlBackend::particlePass(FrameQueue& frame, RenderResources& res, FrameStats& stats) {
  const CameraView& cam = frame.camera;
  billboard_.use();
  setMat4(billboard_, "uViewProjection", cam.viewProjection());
  setVec3(billboard_, "uCameraRight", cam.right());
  setVec3(billboard_, "uCameraUp", cam.up());
  glUniform1i(billboard_.location("uAlbedo"), 0);
  const Vec3 fwd = cam.forward();
  for (SpriteBatch& batch : frame.particles) {
    std::sort(batch.sprites.begin(), batch.sprites.end(), [&](const BillboardInstance& a, const BillboardInstance& b) {
      return glm::dot(a.centre - cam.position, fwd) > glm::dot(b.centre - cam.position, fwd);
    });
    glBlendFunc(GL_SRC_ALPHA, batch.additive ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
    bind(res, batch.texture, 0);
    sprites(batch.sprites);
    ++stats.drawCalls;
  }
}

// The bars use the billboard program the particle pass left bound.
void GlBackend::barPass(const FrameQueue& frame, FrameStats& stats) {
  if (frame.bars.empty()) return;
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, whiteTexture_);
  sprites(frame.bars);
  ++stats.drawCalls;
}

// The finished picture stays in frameFbo_: the UI draws over it there, then present() copies it
// to the window, and readFrame() still has it after the swap.
void GlBackend::resolve(int width, int height) {
  if (targetSamples_ > 0) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, msFbo_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, frameFbo_);
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, frameFbo_);
  glDisable(GL_DEPTH_TEST);
}

void GlBackend::bindFrameTarget() {
  glBindFramebuffer(GL_FRAMEBUFFER, frameFbo_);
  glViewport(0, 0, targetWidth_, targetHeight_);
}

void GlBackend::present(int windowWidth, int windowHeight) {
  if (!frameFbo_) return;
  glBindFramebuffer(GL_READ_FRAMEBUFFER, frameFbo_);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  glBlitFramebuffer(0, 0, targetWidth_, targetHeight_, 0, 0, windowWidth, windowHeight, GL_COLOR_BUFFER_BIT,
                    GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void GlBackend::shadowPass(RenderResources& res, FrameStats& stats) {
  glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
  glViewport(0, 0, shadowResolution_, shadowResolution_);
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  glClear(GL_DEPTH_BUFFER_BIT);
  // Thin casters (planes, blades) need both faces; the slope-scaled offset keeps surfaces from
  // shadowing themselves.
  glDisable(GL_CULL_FACE);
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(1.5f, 3.0f);
  depth_.use();
  for (size_t c = 0; c < cascades_.size(); ++c) {
    const Vec4 r = cascadeRects_[c];
    glViewport(int(r.x * shadowResolution_), int(r.y * shadowResolution_), int(r.z * shadowResolution_),
               int(r.w * shadowResolution_));
    setMat4(depth_, "uViewProjection", cascades_[c].lightViewProjection);
    drawBatches(res, cascadeBatches_[c], depth_, false, stats, false);
  }
  glDisable(GL_POLYGON_OFFSET_FILL);
}

Bitmap GlBackend::readFrame() {
  if (!frameFbo_) return {};
  Bitmap img;
  img.width = targetWidth_;
  img.height = targetHeight_;
  img.rgba.resize(size_t(img.width) * img.height * 4);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, frameFbo_);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, img.width, img.height, GL_RGBA, GL_UNSIGNED_BYTE, img.rgba.data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  img.flipVertically();
  for (size_t i = 3; i < img.rgba.size(); i += 4) img.rgba[i] = 255;
  return img;
}

}  // namespace bs::detail

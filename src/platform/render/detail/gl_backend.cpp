/*
 * Draws frames with OpenGL 3.3 into an offscreen framebuffer that is later copied to the window or
 * read back. init() has to succeed once with a context current; after that draw() turns the queue
 * into a plan, fills the one instance buffer and runs its passes, which draw ranges of that
 * buffer. Meshes and textures reach the GPU when first drawn, and render targets and the shadow
 * map are rebuilt when their size or sample count changes. The passes hand GL state on to each
 * other (bound program, culling, colour mask, blending), so their order matters.
 */
#include "platform/render/detail/gl_backend.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include <glm/gtc/type_ptr.hpp>

#include "platform/core/log.h"
#include "platform/render/detail/shaders.h"
#include "platform/render/lap_timer.h"
#include "platform/render/quality.h"

namespace bs::detail {
namespace {

// The instance colour's vertex attribute (after the matrix's four columns, 3-6).
constexpr GLuint kColorAttribute = 7;

// Returns 0 on failure, with the shader already deleted and the driver's log in error if the
// caller passed one. A log longer than the buffer is cut at 2047 characters.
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

// The glUniform calls write to the program in use, not to p, which only supplies the location;
// p.use() must come first.
void setVec3(GlProgram& p, const char* name, Vec3 v) { glUniform3f(p.location(name), v.x, v.y, v.z); }
void setMat4(GlProgram& p, const char* name, const Mat4& m) {
  glUniformMatrix4fv(p.location(name), 1, GL_FALSE, glm::value_ptr(m));
}

}  // namespace

// Compiles both stages and links them. Whatever fails, no shader or program object is left behind
// and id_ is not left pointing at a half-built program.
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
  // A shader still attached is only marked for deletion, so it lives as long as the program does
  // and needs no further bookkeeping.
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

// The cached locations go with the program, since a newly linked one may number its uniforms
// differently. A repeated call finds id_ at 0 and deletes nothing.
void GlProgram::release() {
  if (id_) glDeleteProgram(id_);
  id_ = 0;
  locations_.clear();
}

void GlProgram::use() const { glUseProgram(id_); }

// Asks the driver once per name and remembers the answer. A uniform the program does not have
// yields -1, which is cached too; glUniform calls ignore -1, so drawBatches can set the same names
// for different programs.
int GlProgram::location(const char* name) {
  auto it = locations_.find(name);
  if (it != locations_.end()) return it->second;
  const int loc = glGetUniformLocation(id_, name);
  locations_.emplace(name, loc);
  return loc;
}

// Needs a current GL context. On false the caller gets the reason through error, and what was
// built until then is freed by the destructor.
bool GlBackend::init(std::string* error) {
  // epoxy reports the version as ten times the major number plus the minor: 3.3 gives 33, 4.1
  // gives 41.
  if (epoxy_gl_version() < 33) {
    if (error) *error = "OpenGL 3.3 is needed, the context offers " + std::to_string(epoxy_gl_version());
    return false;
  }
  // The chain stops at the first program that fails, so error describes that one.
  if (!lit_.build(shaders::kMeshVertex, shaders::kLitFragment, error) ||
      !unlit_.build(shaders::kMeshVertex, shaders::kUnlitFragment, error) ||
      !depth_.build(shaders::kDepthVertex, shaders::kDepthFragment, error) ||
      !billboard_.build(shaders::kBillboardVertex, shaders::kBillboardFragment, error))
    return false;
  glGetIntegerv(GL_MAX_SAMPLES, &maxSamples_);
  // Without the extension the query would be a GL error, so maxAnisotropy_ keeps its starting
  // value, and prepareTexture sets no anisotropy unless it is above 1.
  if (epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") ||
      epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic"))
    glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &maxAnisotropy_);

  glGenBuffers(1, &instanceVbo_);

  // Two triangles forming a square of side 1 around the origin; drawSprites counts on exactly
  // these six corners.
  const float corners[] = {-0.5f, -0.5f, 0.5f, -0.5f, 0.5f, 0.5f, -0.5f, -0.5f, 0.5f, 0.5f, -0.5f, 0.5f};
  glGenVertexArrays(1, &spriteVao_);
  glBindVertexArray(spriteVao_);
  glGenBuffers(1, &spriteCornerVbo_);
  glBindBuffer(GL_ARRAY_BUFFER, spriteCornerVbo_);
  glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
  glGenBuffers(1, &spriteInstanceVbo_);
  // glVertexAttribPointer records the buffer bound at the time of the call. The corners had to be
  // set while their own buffer was bound, and attributes 1 to 3 only after this switch.
  glBindBuffer(GL_ARRAY_BUFFER, spriteInstanceVbo_);
  const GLsizei stride = sizeof(BillboardInstance);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, (void*)offsetof(BillboardInstance, centre));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, (void*)offsetof(BillboardInstance, size));
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, stride, (void*)offsetof(BillboardInstance, color));
  // Divisor 1 moves these attributes on once per sprite, while the corner in attribute 0 still
  // moves on with each vertex.
  for (GLuint a = 1; a <= 3; ++a) glVertexAttribDivisor(a, 1);
  glBindVertexArray(0);

  // One white pixel that bind() uses where there is no texture, so the sampled value is 1 in all
  // four channels.
  const uint8_t white[4] = {255, 255, 255, 255};
  glGenTextures(1, &whiteTexture_);
  glBindTexture(GL_TEXTURE_2D, whiteTexture_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  return true;
}

// The context must still be current. GL ignores the name 0 in the delete calls, so targets that
// were never made need no check. Buffers of meshes and textures belong to their entries and are
// freed through forget().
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

// Frees the GPU copy only. With vao back at 0, the next upload() builds a new one from mesh.data.
void GlBackend::forget(MeshEntry& mesh) {
  if (mesh.vao) glDeleteVertexArrays(1, &mesh.vao);
  const GLuint buffers[] = {mesh.vbo, mesh.ibo};
  glDeleteBuffers(2, buffers);
  mesh.vao = mesh.vbo = mesh.ibo = 0;
}

// Filter settings live in the texture object, so the applied values go back to -1 to make
// prepareTexture set them again on the next one.
void GlBackend::forget(TextureEntry& texture) {
  if (texture.id) glDeleteTextures(1, &texture.id);
  texture.id = 0;
  texture.appliedLimit = texture.appliedAniso = -1;
}

// A nonzero vao means the mesh is already on the GPU, so a later change to mesh.data shows only
// after forget(). A mesh without indices returns false and its batches are skipped.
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
  // The index buffer binding is stored in the vertex array, unlike the GL_ARRAY_BUFFER one. It
  // must be made while mesh.vao is bound and must not be undone before the vertex array is
  // unbound.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh.ibo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(mesh.data.indices.size() * sizeof(uint32_t)),
               mesh.data.indices.data(), GL_STATIC_DRAW);
  // Only enabled here, with one step per instance; where they read from changes with each batch
  // and is set by setInstancePointer just before the draw.
  for (GLuint a = 3; a <= kColorAttribute; ++a) {
    glEnableVertexAttribArray(a);
    glVertexAttribDivisor(a, 1);
  }
  glBindVertexArray(0);
  return true;
}

// Leaves the texture bound to the active unit, creating it on first use. The settings below act on
// that binding, and each is sent only when its quality value has changed since last time.
void GlBackend::prepareTexture(TextureEntry& t) {
  if (!t.id) {
    glGenTextures(1, &t.id);
    glBindTexture(GL_TEXTURE_2D, t.id);
    // Four bytes per pixel keep rows a multiple of 4 long, so GL's default unpack alignment fits
    // whatever the width.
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
    // The number of the smallest mip level, a single pixel. A 1024x256 image has levels 0 to 10,
    // and a limit of 2 starts it at 256x64. A 2x2 image ends at level 1, so a limit of 3 is cut to
    // 1; starting past the last level would make the texture incomplete.
    const int levels = int(std::floor(std::log2(float(std::max(t.image.width, t.image.height)))));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, std::min(limit, levels));
    t.appliedLimit = limit;
  }
  const int aniso = int(Quality::anisotropicFiltering());
  if (t.appliedAniso != aniso && maxAnisotropy_ > 1) {
    // 0 turns anisotropy off, 1 allows up to 4 and the rest take the driver's maximum. With a
    // maximum of 16 setting 1 gives 4, with a maximum of 2 it gives 2.
    const float amount = aniso == 0 ? 1.0f : aniso == 1 ? std::min(4.0f, maxAnisotropy_) : maxAnisotropy_;
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, amount);
    t.appliedAniso = aniso;
  }
}

// The unit is made active first, because prepareTexture binds to whichever is active. A handle
// that finds no texture, or one with an empty image, falls back to the white pixel, so the surface
// is still drawn in its own colour.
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
  // Compared with the samples asked for, not those in use: after the fallback below targetSamples_
  // is 0, and comparing with it would rebuild the targets and log the warning on each frame.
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

  // The multisampled pair has the same size as the plain one because a multisampled blit, as in
  // resolve(), may not scale. When samples drops to 0 these buffers are kept but not drawn to.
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
      // The passes pick their framebuffer by targetSamples_, so 0 sends them straight to frameFbo_
      // and makes resolve() skip its blit.
      targetSamples_ = 0;
    }
  }
}

// One square depth texture holds the tiles of all cascades, so resolution is that of the whole
// map, not of a cascade.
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
  // Lookups return the result of a depth comparison rather than the depth: 1 where the reference
  // is no farther from the light than the stored caster. Linear filtering then blends comparison
  // results and softens the edge.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTexture_, 0);
  // There is no colour attachment, and GL 3.3 counts a framebuffer that names a missing one as
  // incomplete. The setting is kept in the framebuffer object, so once is enough.
  glDrawBuffer(GL_NONE);
  glReadBuffer(GL_NONE);
}

// The mesh's vertex array must be bound, as the pointers are stored in it. GL 3.3 has no draw call
// with a first instance, so the pointers move instead: with 80-byte instances, first = 10 puts the
// base at 800, matrix column 2 at 832 and the colour at 864. The buffer is bound anew because
// upload() may have bound a mesh's own.
void GlBackend::setInstancePointer(int first) {
  // Instances live in one buffer per frame; each batch points its matrix columns and colour at
  // its range.
  glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
  const size_t base = size_t(first) * sizeof(Instance);
  for (GLuint col = 0; col < 4; ++col)
    glVertexAttribPointer(3 + col, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                          (void*)(base + offsetof(Instance, world) + col * sizeof(Vec4)));
  glVertexAttribPointer(kColorAttribute, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                        (void*)(base + offsetof(Instance, color)));
}

// program must already be in use with its per-frame uniforms set; only what differs between
// batches is set here. A batch whose mesh is gone or has no indices is passed over and not
// counted.
void GlBackend::drawBatches(RenderResources& res, const std::vector<Batch>& batches, GlProgram& program,
                            FrameStats& stats, long& triangles) {
  for (const Batch& b : batches) {
    MeshEntry* mesh = res.meshes.get(b.mesh);
    if (!mesh || !upload(*mesh)) continue;
    const DrawState& state = plan_.states()[b.state];
    glUniform2f(program.location("uTiling"), state.tiling.x, state.tiling.y);
    glUniform1i(program.location("uReceiveShadows"), state.receiveShadows ? 1 : 0);
    bind(res, state.texture, 0);
    drawBatch(*mesh, b, stats, triangles);
  }
}

// Shared by the camera and shadow passes, which pass different counters as triangles. A mesh of 12
// triangles with 50 instances adds one draw call and 600 triangles.
void GlBackend::drawBatch(MeshEntry& mesh, const Batch& b, FrameStats& stats, long& triangles) {
  glBindVertexArray(mesh.vao);
  setInstancePointer(b.first);
  glDrawElementsInstanced(GL_TRIANGLES, GLsizei(mesh.data.indices.size()), GL_UNSIGNED_INT, nullptr, b.count);
  ++stats.drawCalls;
  triangles += long(mesh.data.triangleCount()) * b.count;
}

// Draws `count` sprites from `first` of the sprite buffer last filled by uploadSprites.
void GlBackend::drawSprites(int first, int count) {
  glBindVertexArray(spriteVao_);
  glBindBuffer(GL_ARRAY_BUFFER, spriteInstanceVbo_);
  const GLsizei stride = sizeof(BillboardInstance);
  // Only the per-sprite attributes move to the range; attribute 0 keeps pointing at the corners
  // set in init(). With first = 100 the reads start 100 sprites into the buffer.
  const size_t base = size_t(first) * sizeof(BillboardInstance);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, (void*)(base + offsetof(BillboardInstance, centre)));
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, (void*)(base + offsetof(BillboardInstance, size)));
  glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, stride, (void*)(base + offsetof(BillboardInstance, color)));
  glDrawArraysInstanced(GL_TRIANGLES, 0, 6, GLsizei(count));
}

// Replaces the whole content, so the sprites of one list must be drawn before the next is
// uploaded: particlePass finishes its groups before barPass fills the same buffer. Draw calls
// already issued still see the old data.
void GlBackend::uploadSprites(const std::vector<BillboardInstance>& list) {
  glBindBuffer(GL_ARRAY_BUFFER, spriteInstanceVbo_);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(list.size() * sizeof(BillboardInstance)), list.data(), GL_STREAM_DRAW);
}

// One frame, pass by pass: sort and batch on the CPU, upload every instance matrix once, then the
// shadow cascades, the lit and unlit opaque passes, the blended passes and the resolve.
void GlBackend::draw(FrameQueue& frame, RenderResources& res, FrameStats& stats) {
  const CameraView& cam = frame.camera;
  // A window without area reports 0, and a framebuffer attachment of size 0 is incomplete, so each
  // side is at least 1.
  const int width = std::max(1, int(cam.screenSize.x)), height = std::max(1, int(cam.screenSize.y));
  const int samples = maxSamples_ > 0 ? std::min(Quality::antiAliasing(), maxSamples_) : 0;
  ensureTargets(width, height, samples);
  // Read after ensureTargets, which may have fallen back to 0 samples.
  stats.msaaSamples = targetSamples_;

  LapTimer timer;
  plan_.planCamera(frame, res);
  const bool shadows = planShadows(frame, res);
  stats.cascades = int(cascades_.size());
  stats.shadowCasters = plan_.shadowCasters();
  stats.planMs = timer.lap();
  // Both plans must be complete by now: camera and shadow batches index this one array, and a
  // batch added after the upload would read past the buffer.
  const auto& instances = plan_.instances();
  glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(instances.size() * sizeof(Instance)), instances.data(), GL_STREAM_DRAW);

  glFrontFace(GL_CW);  // left-handed view: outward-wound faces appear clockwise on screen
  // State is set afresh because other drawing, such as the UI's, happens between frames. Scissor
  // and depth mask also limit glClear, so they must be right before the passes clear their
  // targets.
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_BLEND);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_TRUE);
  if (shadows) shadowPass(res, stats);
  stats.shadowPassMs = timer.lap();
  clearCameraTarget(cam, width, height);
  litPass(frame, res, stats, shadows);
  unlitPass(cam, res, stats);
  stats.cameraPassMs = timer.lap();
  blendedPasses(frame, res, stats);
  resolve(width, height);
  stats.blendedPassMs = timer.lap();
}

// The sun's cascades and their casters (FramePlan::planShadows). False when this frame draws no
// shadows.
bool GlBackend::planShadows(const FrameQueue& frame, const RenderResources& res) {
  const QualityValues& q = Quality::current();
  // Emptied before the early return, so a frame without shadows reports no cascades and hands the
  // lit shader a count of 0.
  cascades_.clear();
  cascadeRects_.clear();
  const bool shadows = frame.hasSun && frame.sun.shadows && q.shadows && q.shadowDistance > 0 &&
                       frame.sun.intensity > 0;
  if (!shadows) return false;
  // Rounded down to a layout the map can be cut into: 3 becomes 2, and 5 becomes 4.
  const int count = q.shadowCascades >= 4 ? 4 : q.shadowCascades >= 2 ? 2 : 1;
  // Several cascades share a 2 by 2 grid, so a 2048 map gives each 1024 texels a side. Two
  // cascades fill only one row of it.
  const int tile = count == 1 ? q.shadowResolution : q.shadowResolution / 2;
  ensureShadowMap(q.shadowResolution);
  ShadowFit fit;
  fit.distance = q.shadowDistance;
  fit.cascades = count;
  fit.projection = q.shadowProjection;
  fit.resolution = tile;
  cascades_ = fitShadowCascades(frame.camera, frame.sun.direction, fit);
  // Offset, then size, as fractions of the map: cascade 1 gets (0.5, 0, 0.5, 0.5) and cascade 3
  // gets (0.5, 0.5, 0.5, 0.5). shadowPass draws by these rectangles and the lit shader receives
  // the same ones.
  for (size_t c = 0; c < cascades_.size(); ++c)
    cascadeRects_.push_back(count == 1 ? Vec4(0, 0, 1, 1) : Vec4(float(c % 2) * 0.5f, float(c / 2) * 0.5f, 0.5f, 0.5f));
  plan_.planShadows(frame, res, cascades_);
  return true;
}

// Must follow shadowPass, which leaves its own framebuffer and viewport set, colour writes off and
// culling off; all of these are put right here. The colour mask has to come before glClear, which
// obeys it.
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
  // Samplers take texture unit numbers: 0 is where drawBatches binds each batch's texture, 1 is
  // where the shadow map goes below.
  glUniform1i(lit_.location("uAlbedo"), 0);
  glUniform1i(lit_.location("uShadowMap"), 1);
  // Without a sun its colour is black, so the shader needs no separate switch for it.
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
  // The batches bind their textures on unit 0 only, so the map stays on unit 1 for the whole pass.
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, shadowTexture_);
  if (shadows) setCascadeUniforms();
  drawBatches(res, plan_.lit(), lit_, stats, stats.triangles);
}

void GlBackend::setCascadeUniforms() {
  // Measured over the whole map, not a tile, so a 2048 map gives 1/2048 with four cascades as with
  // one.
  glUniform2f(lit_.location("uShadowTexel"), 1.0f / float(shadowResolution_), 1.0f / float(shadowResolution_));
  for (size_t c = 0; c < cascades_.size(); ++c) {
    char name[48];  // the longest is "uCascadeTexel[3]"; cascades number at most 4
    // The calls share one buffer, so a returned name holds only until the next call; each is used
    // within its own statement.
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

// Opaque like the lit pass and tested against the same depth buffer, so the order of the two does
// not change which surface is in front.
void GlBackend::unlitPass(const CameraView& cam, RenderResources& res, FrameStats& stats) {
  unlit_.use();
  setMat4(unlit_, "uViewProjection", cam.viewProjection());
  glUniform1i(unlit_.location("uAlbedo"), 0);
  drawBatches(res, plan_.unlit(), unlit_, stats, stats.triangles);
}

// Everything here blends over what is drawn and leaves the depth buffer as it is: fading
// surfaces, particles, health bars.
void GlBackend::blendedPasses(FrameQueue& frame, RenderResources& res, FrameStats& stats) {
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // Depth testing stays on, so opaque surfaces still hide what lies behind them; only writing
  // stops, so that one blended surface cannot cut away another.
  glDepthMask(GL_FALSE);
  // Relies on unlitPass having just left unlit_ in use with the camera matrix set; a pass with
  // another program put in between would break this call.
  drawBatches(res, plan_.transparent(), unlit_, stats, stats.triangles);
  // The sprite corners wind counterclockwise while draw() makes clockwise the front, so culling
  // could drop the quads.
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
  plan_.planSprites(frame);
  // Leaves only after the program and camera uniforms are set, because barPass needs them even in
  // a frame without particles.
  if (plan_.sprites().empty()) return;
  uploadSprites(plan_.sprites());
  for (const SpriteGroup& g : plan_.spriteGroups()) {
    // Additive sprites add to the picture, others cover it. A sprite value of 0.8 at alpha 0.5
    // over 0.5 gives 0.4 + 0.5 = 0.9 when additive and 0.4 + 0.25 = 0.65 otherwise.
    glBlendFunc(GL_SRC_ALPHA, g.additive ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA);
    bind(res, g.texture, 0);
    drawSprites(g.first, g.count);
    ++stats.drawCalls;
  }
}

// The bars use the billboard program the particle pass left bound.
void GlBackend::barPass(const FrameQueue& frame, FrameStats& stats) {
  if (frame.bars.empty()) return;
  // The last particle group may have left additive blending on, which would make the bars glow
  // instead of cover.
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, whiteTexture_);
  uploadSprites(frame.bars);
  drawSprites(0, int(frame.bars.size()));
  ++stats.drawCalls;
}

// The finished picture stays in frameFbo_: the UI draws over it there, then present() copies it
// to the window, and readFrame() still has it after the swap.
void GlBackend::resolve(int width, int height) {
  // Averages the samples into frameFbo_. Only colour is copied, so with anti-aliasing on the depth
  // buffer of frameFbo_ does not hold this frame's depth.
  if (targetSamples_ > 0) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, msFbo_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, frameFbo_);
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, frameFbo_);
  glDisable(GL_DEPTH_TEST);
}

// For drawing on top of the finished picture. It needs an earlier draw(), which creates the
// framebuffer and sets its size.
void GlBackend::bindFrameTarget() {
  glBindFramebuffer(GL_FRAMEBUFFER, frameFbo_);
  glViewport(0, 0, targetWidth_, targetHeight_);
}

// Does nothing before the first draw(). If the window's size differs from the target's, the
// picture is stretched; that is allowed because frameFbo_ has a single sample per pixel. Leaves
// the window's framebuffer bound.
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
  // One clear serves all tiles, as glClear ignores the viewport; inside the loop it would wipe the
  // cascades already drawn.
  glClear(GL_DEPTH_BUFFER_BIT);
  // Thin casters (planes, quads) need both faces. Of a closed mesh the faces turned toward the
  // light are the nearest to it and win the depth test anyway, so the faces turned away are culled:
  // the same map for half the triangles set up (a software GL does that on one thread). The
  // slope-scaled offset keeps surfaces from shadowing themselves.
  glCullFace(GL_BACK);
  glEnable(GL_POLYGON_OFFSET_FILL);
  // Pushes depth away from the light by 1.5 times the surface's depth slope plus 3 of the smallest
  // depth steps, so surfaces at a steep angle to the light get more. Larger values detach shadows
  // from their casters.
  glPolygonOffset(1.5f, 3.0f);
  depth_.use();
  for (size_t c = 0; c < cascades_.size(); ++c) {
    const Vec4 r = cascadeRects_[c];
    // For cascade 3 of a 2048 map this is a 1024 square starting at (1024, 1024). Triangles are
    // clipped to the view volume, which maps onto the viewport, so casters do not spill into the
    // neighbouring tile.
    glViewport(int(r.x * shadowResolution_), int(r.y * shadowResolution_), int(r.z * shadowResolution_),
               int(r.w * shadowResolution_));
    setMat4(depth_, "uViewProjection", cascades_[c].lightViewProjection);
    for (const Batch& b : plan_.cascade(c)) {
      MeshEntry* mesh = res.meshes.get(b.mesh);
      if (!mesh || !upload(*mesh)) continue;
      if (mesh->closed) glEnable(GL_CULL_FACE);
      else glDisable(GL_CULL_FACE);
      drawBatch(*mesh, b, stats, stats.shadowTriangles);
    }
  }
  glDisable(GL_CULL_FACE);
  glDisable(GL_POLYGON_OFFSET_FILL);
}

// Reads the resolved picture, including what was drawn over it since, and waits for the GPU to
// finish it. Before the first draw() it returns an empty bitmap.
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
  // GL delivers the bottom row first, so the rows are turned over to start at the top.
  img.flipVertically();
  // Blending also changes the target's alpha: a surface of alpha 0.5 over 1 leaves 0.25 + 0.5 =
  // 0.75. Without this the saved image would be see-through there.
  for (size_t i = 3; i < img.rgba.size(); i += 4) img.rgba[i] = 255;
  return img;
}

}  // namespace bs::detail

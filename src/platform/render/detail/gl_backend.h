#pragma once
// The OpenGL 3.3 side of the renderer. Created only with a current context.
#include <array>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/render/detail/frame.h"
#include "platform/render/detail/frame_plan.h"
#include "platform/render/shadows.h"

namespace bs::detail {

class GlProgram {
 public:
  bool build(const char* vertex, const char* fragment, std::string* error);
  void release();
  void use() const;
  int location(const char* name);
  unsigned id() const { return id_; }

 private:
  unsigned id_ = 0;
  std::unordered_map<std::string, int> locations_;
};

class GlBackend {
 public:
  GlBackend() = default;
  ~GlBackend();
  GlBackend(const GlBackend&) = delete;
  GlBackend& operator=(const GlBackend&) = delete;

  bool init(std::string* error);
  void draw(FrameQueue& frame, RenderResources& res, FrameStats& stats);
  Bitmap readFrame();
  void bindFrameTarget();
  void present(int windowWidth, int windowHeight);
  void forget(MeshEntry& mesh);
  void forget(TextureEntry& texture);

 private:
  void ensureTargets(int width, int height, int samples);
  void ensureShadowMap(int resolution);
  bool upload(MeshEntry& mesh);
  unsigned bind(RenderResources& res, TextureHandle texture, unsigned unit);
  void prepareTexture(TextureEntry& texture);
  // The camera's batches with their draw states; one batch's call.
  void drawBatches(RenderResources& res, const std::vector<Batch>& batches, GlProgram& program, FrameStats& stats,
                   long& triangles);
  void drawBatch(MeshEntry& mesh, const Batch& batch, FrameStats& stats, long& triangles);
  void setInstancePointer(int first);
  void uploadSprites(const std::vector<BillboardInstance>& sprites);
  void drawSprites(int first, int count);

  // The passes of draw(), in order.
  bool planShadows(const FrameQueue& frame, const RenderResources& res);
  void shadowPass(RenderResources& res, FrameStats& stats);
  void clearCameraTarget(const CameraView& cam, int width, int height);
  void litPass(const FrameQueue& frame, RenderResources& res, FrameStats& stats, bool shadows);
  void setCascadeUniforms();
  void unlitPass(const CameraView& cam, RenderResources& res, FrameStats& stats);
  void blendedPasses(FrameQueue& frame, RenderResources& res, FrameStats& stats);
  void particlePass(FrameQueue& frame, RenderResources& res, FrameStats& stats);
  void barPass(const FrameQueue& frame, FrameStats& stats);
  void resolve(int width, int height);

  GlProgram lit_, unlit_, depth_, billboard_;
  unsigned instanceVbo_ = 0;
  FramePlan plan_;
  unsigned spriteVao_ = 0, spriteCornerVbo_ = 0, spriteInstanceVbo_ = 0;
  unsigned whiteTexture_ = 0;

  // The frame is drawn into `msFbo_` (multisampled) or straight into `frameFbo_`, which then holds
  // the resolved picture that goes to the window and to readFrame.
  unsigned msFbo_ = 0, msColor_ = 0, msDepth_ = 0;
  unsigned frameFbo_ = 0, frameColor_ = 0, frameDepth_ = 0;
  int targetWidth_ = 0, targetHeight_ = 0, targetSamples_ = -1;
  // The samples asked for: a driver that cannot give them (targetSamples_ falls to 0) is asked
  // once per size, not every frame.
  int requestedSamples_ = -1;
  int maxSamples_ = 0;
  float maxAnisotropy_ = 1;

  unsigned shadowFbo_ = 0, shadowTexture_ = 0;
  int shadowResolution_ = 0;
  std::vector<ShadowCascade> cascades_;
  std::vector<Vec4> cascadeRects_;
};

}  // namespace bs::detail

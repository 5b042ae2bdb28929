#pragma once
// One frame's draw calls worked out on the CPU, without GL: the queued items sorted, culled and
// cut into instanced batches for the camera (lit, unlit, fading) and for each shadow cascade, every
// instance's matrix and colour laid out once in one array.
//
// A batch is one mesh drawn with one draw state: materials that differ only in colour (or fade)
// share a state, their colour travelling with each instance, so a battle's parts of every colour
// and kind go in about one call per mesh. Meshes with a low-detail version (the round primitives)
// are drawn with it where they look small on screen and always into the shadow maps, whose texels
// are coarser than the difference.
#include <array>
#include <vector>

#include "platform/render/detail/frame.h"
#include "platform/render/shadows.h"

namespace bs::detail {

struct Instance {
  Mat4 world{1};
  Color color{1, 1, 1, 1};  // the material's, its fade (fading shader) in alpha
};

// What a draw call sets from a material, colour aside.
struct DrawState {
  ShaderKind kind = ShaderKind::lit;
  TextureHandle texture;
  Vec2 tiling{1, 1};
  bool receiveShadows = true;
  bool operator==(const DrawState&) const = default;
};

struct Batch {
  MeshHandle mesh;
  int state = 0;    // into FramePlan::states()
  int first = 0;    // into FramePlan::instances()
  int count = 0;
  float reach = 0;  // largest bounding radius of its instances, metres
};

// A mesh whose bounding sphere spans fewer pixels of radius than this on screen is drawn with its
// low-detail version: the round primitives' coarser rings then differ from the full ones by under
// a pixel.
inline constexpr float kLowDetailPixels = 24;

// One draw call of particles: the sprites of a run of emitters with the same texture and blending,
// far to near, consecutive in FramePlan::sprites().
struct SpriteGroup {
  TextureHandle texture;
  bool additive = false;
  int first = 0;
  int count = 0;
};

class FramePlan {
 public:
  // The camera's batches of this frame's items. Items whose material or mesh is gone are left out.
  void planCamera(const FrameQueue& frame, const RenderResources& res);
  // Per cascade, the casters that may throw a shadow into the part of the view the cascade serves,
  // batched by mesh alone (depth needs no material). Call after planCamera.
  void planShadows(const FrameQueue& frame, const RenderResources& res, const std::vector<ShadowCascade>& cascades);

  // The particles in emitter order, each run of emitters with the same texture and blending one
  // group sorted far to near: a battle's hundreds of dust emitters (one per unit, made one after
  // another) make one call, while a blast's smoke still covers its fire.
  void planSprites(const FrameQueue& frame);

  const std::vector<Instance>& instances() const { return instances_; }
  const std::vector<BillboardInstance>& sprites() const { return sprites_; }
  const std::vector<SpriteGroup>& spriteGroups() const { return spriteGroups_; }
  const std::vector<DrawState>& states() const { return states_; }
  const std::vector<Batch>& lit() const { return lit_; }
  const std::vector<Batch>& unlit() const { return unlit_; }
  const std::vector<Batch>& transparent() const { return transparent_; }
  const std::vector<Batch>& cascade(size_t c) const { return cascades_[c]; }
  // Instances drawn into the shadow maps, summed over the cascades.
  int shadowCasters() const;

 private:
  // A queued item with what its material and the camera ask of it, looked up once per frame.
  struct Sorted {
    const DrawItem* item;
    int state;
    MeshHandle cameraMesh;  // the item's mesh, or its low-detail version where it looks small
    MeshHandle shadowMesh;
    Color color;
    float depth;  // of its centre along the view
  };
  struct Look {
    bool resolved = false;
    bool valid = false;
    int state = 0;
    Color color;
  };
  const Look& lookOf(const RenderResources& res, MaterialHandle material);
  MeshHandle cameraMeshOf(const RenderResources& res, const DrawItem& item, float depth, const CameraView& cam) const;
  void sortItems(const FrameQueue& frame, const RenderResources& res);
  template <typename Keep, typename MeshOf>
  void addBatches(std::vector<Batch>& out, const std::vector<Sorted>& items, bool byState, const Keep& keep,
                  const MeshOf& meshOf);

  std::vector<Look> looks_;  // by material slot, this frame
  std::vector<DrawState> states_;
  std::vector<Instance> instances_;
  // Kept between frames so that a frame allocates nothing once the battle's size is reached.
  std::vector<Sorted> opaque_, transparentItems_, litItems_, unlitItems_, casters_;
  std::vector<Batch> lit_, unlit_, transparent_;
  std::vector<std::vector<Batch>> cascades_;
  std::array<Vec4, 6> cameraPlanes_{};
  std::vector<BillboardInstance> sprites_;
  std::vector<SpriteGroup> spriteGroups_;
  std::vector<int> groupOfBatch_;
};

// The mesh that stands in for `mesh` where detail does not show: its low-detail version while it
// lives, else `mesh` itself.
MeshHandle lowDetailOf(const RenderResources& res, MeshHandle mesh);

}  // namespace bs::detail

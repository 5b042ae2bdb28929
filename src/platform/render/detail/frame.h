#pragma once
// What the renderer's front end (no GL) and its GL back end share: the resource pools and one
// frame's queued work.
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/core/handle_pool.h"
#include "platform/render/renderer.h"

namespace bs::detail {

struct MeshEntry {
  MeshData data;
  float radius = 0;  // about the mesh origin, metres
  std::string name;
  MeshHandle lowDetail;  // drawn instead where detail does not show (frame_plan.h); none: itself
  bool closed = false;   // a closed surface, seen only from outside: its back faces may be culled
  unsigned vao = 0, vbo = 0, ibo = 0;  // GL names once uploaded
};

struct TextureEntry {
  Bitmap image;
  std::string name;
  unsigned id = 0;           // GL name once uploaded
  int appliedLimit = -1;     // master texture limit the GL texture was last set up for
  int appliedAniso = -1;
};

struct RenderResources {
  HandlePool<MeshEntry, MeshHandle> meshes;
  HandlePool<TextureEntry, TextureHandle> textures;
  HandlePool<Material, MaterialHandle> materials;
  std::unordered_map<std::string, MeshHandle> meshByName;
  std::unordered_map<std::string, TextureHandle> textureByName;
};

struct DrawItem {
  MeshHandle mesh;
  MaterialHandle material;
  Mat4 world{1};
  Vec3 centre{0};     // of the bounding sphere, world
  float radius = 0;   // of the bounding sphere, world metres
  bool castShadows = true;
};

struct BillboardInstance {
  Vec3 centre{0};
  Vec2 size{1};
  Color color{1, 1, 1, 1};
};

struct SpriteBatch {
  TextureHandle texture;
  bool additive = false;
  std::vector<BillboardInstance> sprites;
};

struct FrameQueue {
  CameraView camera;
  bool hasSun = false;
  DirectionalLight sun;
  std::vector<DrawItem> items;
  std::vector<SpriteBatch> particles;
  std::vector<BillboardInstance> bars;  // back then fill, per bar
  int barCount = 0;
};

class GlBackend;

}  // namespace bs::detail

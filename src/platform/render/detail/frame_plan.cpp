#include "platform/render/detail/frame_plan.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace bs::detail {
namespace {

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
// Past a caster's shadow the lookups still reach (filter taps, the normal offset), metres.
constexpr float kCascadeMargin = 1.0f;
constexpr float kEndless = std::numeric_limits<float>::infinity();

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

}  // namespace

MeshHandle lowDetailOf(const RenderResources& res, MeshHandle mesh) {
  const MeshEntry* e = res.meshes.get(mesh);
  return e && res.meshes.get(e->lowDetail) ? e->lowDetail : mesh;
}

const FramePlan::Look& FramePlan::lookOf(const RenderResources& res, MaterialHandle material) {
  static const Look missing{true, false, 0, {}};
  if (material.slot >= looks_.size()) return missing;
  Look& look = looks_[material.slot];
  if (look.resolved) return look;
  look.resolved = true;
  const Material* m = res.materials.get(material);
  if (!m) return look;
  const DrawState state{shaderKindFor(m->shader), m->texture, m->tiling, m->receiveShadows};
  auto it = std::find(states_.begin(), states_.end(), state);
  if (it == states_.end()) it = states_.insert(states_.end(), state);
  look.valid = true;
  look.state = int(it - states_.begin());
  look.color = m->color;
  if (state.kind == ShaderKind::unlitAlphaFade) look.color.a *= std::clamp(m->fade, 0.0f, 1.0f);
  return look;
}

MeshHandle FramePlan::cameraMeshOf(const RenderResources& res, const DrawItem& item, float depth,
                                   const CameraView& cam) const {
  const float pixelsPerMetre =
      cam.screenSize.y * 0.5f / (std::max(depth, cam.nearClip) * std::tan(glm::radians(cam.fieldOfView) * 0.5f));
  return item.radius * pixelsPerMetre < kLowDetailPixels ? lowDetailOf(res, item.mesh) : item.mesh;
}

// Opaque by shader kind, draw state, then mesh (fewest state changes, and equal neighbours make
// one instanced call); transparent far to near.
void FramePlan::sortItems(const FrameQueue& frame, const RenderResources& res) {
  const CameraView& cam = frame.camera;
  looks_.assign(res.materials.slotCount(), Look{});
  states_.clear();
  opaque_.clear();
  transparentItems_.clear();
  for (const DrawItem& item : frame.items) {
    const Look& look = lookOf(res, item.material);
    if (!look.valid || !res.meshes.get(item.mesh)) continue;
    const float depth = glm::dot(item.centre - cam.position, cam.forward());
    const Sorted sorted{&item, look.state, cameraMeshOf(res, item, depth, cam), lowDetailOf(res, item.mesh), look.color,
                        depth};
    (states_[look.state].kind == ShaderKind::unlitAlphaFade ? transparentItems_ : opaque_).push_back(sorted);
  }
  // Within a batch near to far: the depth test then skips the shading of what nearer parts hide.
  std::sort(opaque_.begin(), opaque_.end(), [&](const Sorted& a, const Sorted& b) {
    const ShaderKind ka = states_[a.state].kind, kb = states_[b.state].kind;
    if (ka != kb) return ka < kb;
    if (a.state != b.state) return a.state < b.state;
    if (a.cameraMesh.slot != b.cameraMesh.slot) return a.cameraMesh.slot < b.cameraMesh.slot;
    return a.depth < b.depth;
  });
  std::stable_sort(transparentItems_.begin(), transparentItems_.end(),
                   [](const Sorted& a, const Sorted& b) { return a.depth > b.depth; });
}

// Appends the kept items of `items` to `out` as instanced batches: neighbours with the same mesh
// (and draw state, when `byState`) share one, their instances consecutive.
template <typename Keep, typename MeshOf>
void FramePlan::addBatches(std::vector<Batch>& out, const std::vector<Sorted>& items, bool byState, const Keep& keep,
                           const MeshOf& meshOf) {
  for (const Sorted& sorted : items) {
    const DrawItem* item = sorted.item;
    if (!keep(*item)) continue;
    const MeshHandle mesh = meshOf(sorted);
    const bool sameBatch = !out.empty() && out.back().mesh == mesh && (!byState || out.back().state == sorted.state) &&
                           out.back().first + out.back().count == int(instances_.size());
    if (!sameBatch) out.push_back({mesh, sorted.state, int(instances_.size()), 0});
    instances_.push_back({item->world, sorted.color});
    ++out.back().count;
    out.back().reach = std::max(out.back().reach, item->radius);
  }
}

void FramePlan::planCamera(const FrameQueue& frame, const RenderResources& res) {
  sortItems(frame, res);
  instances_.clear();
  cameraPlanes_ = frustumPlanes(frame.camera.viewProjection());
  auto visible = [&](const DrawItem& i) { return sphereInFrustum(cameraPlanes_, i.centre, i.radius); };
  auto cameraMesh = [](const Sorted& s) { return s.cameraMesh; };
  lit_.clear();
  unlit_.clear();
  transparent_.clear();
  litItems_.clear();
  unlitItems_.clear();
  for (const Sorted& i : opaque_) (states_[i.state].kind == ShaderKind::lit ? litItems_ : unlitItems_).push_back(i);
  addBatches(lit_, litItems_, true, visible, cameraMesh);
  // Ground and other huge surfaces last: units and props drawn before them fill the depth buffer,
  // so the ground's (shadowed, filtered) shading is skipped wherever something stands on it.
  std::stable_sort(lit_.begin(), lit_.end(), [](const Batch& a, const Batch& b) { return a.reach < b.reach; });
  addBatches(unlit_, unlitItems_, true, visible, cameraMesh);
  addBatches(transparent_, transparentItems_, true, visible, cameraMesh);
  cascades_.clear();
}

void FramePlan::planShadows(const FrameQueue& frame, const RenderResources&, const std::vector<ShadowCascade>& cascades) {
  casters_.clear();
  const CameraView& cam = frame.camera;
  const Vec3 light = glm::normalize(frame.sun.direction);
  for (const Sorted& i : opaque_) {
    const DrawItem& item = *i.item;
    if (item.castShadows && shadowMayBeSeen(cameraPlanes_, item.centre, item.radius, light)) casters_.push_back(i);
  }
  std::sort(casters_.begin(), casters_.end(),
            [](const Sorted& a, const Sorted& b) { return a.shadowMesh.slot < b.shadowMesh.slot; });
  cascades_.resize(cascades.size());
  auto shadowMesh = [](const Sorted& s) { return s.shadowMesh; };
  // The view depths where a caster's shadow can fall: along its sphere swept toward the light's end.
  auto reachOf = [&](const DrawItem& i) {
    const float a = glm::dot(i.centre - cam.position, cam.forward());
    const float b = glm::dot(i.centre + light * kShadowReach - cam.position, cam.forward());
    const float pad = i.radius + kCascadeMargin;
    return Vec2(std::min(a, b) - pad, std::max(a, b) + pad);
  };
  for (size_t c = 0; c < cascades.size(); ++c) {
    cascades_[c].clear();
    const Mat4& m = cascades[c].lightViewProjection;
    // A pixel takes its shadow from the first cascade whose far distance lies beyond it, so this
    // one serves the depths from the last one's far distance to its own (the first from the
    // camera, the last to the end of shadows): a caster whose shadow can only fall elsewhere is
    // left out of it.
    const float from = c == 0 ? -kEndless : cascades[c - 1].farDistance;
    const float to = c + 1 == cascades.size() ? kEndless : cascades[c].farDistance;
    auto keep = [&](const DrawItem& i) {
      const Vec2 reach = reachOf(i);
      return reach.y >= from && reach.x <= to && sphereInCascade(m, i.centre, i.radius);
    };
    addBatches(cascades_[c], casters_, false, keep, shadowMesh);
  }
}

void FramePlan::planSprites(const FrameQueue& frame) {
  const CameraView& cam = frame.camera;
  spriteGroups_.clear();
  groupOfBatch_.clear();
  for (const SpriteBatch& batch : frame.particles) {
    const bool same = !spriteGroups_.empty() && spriteGroups_.back().texture == batch.texture &&
                      spriteGroups_.back().additive == batch.additive;
    if (!same) spriteGroups_.push_back({batch.texture, batch.additive, 0, 0});
    spriteGroups_.back().count += int(batch.sprites.size());
    groupOfBatch_.push_back(int(spriteGroups_.size()) - 1);
  }
  int first = 0;
  for (SpriteGroup& g : spriteGroups_) {
    g.first = first;
    first += g.count;
    g.count = 0;
  }
  sprites_.resize(size_t(first));
  for (size_t b = 0; b < frame.particles.size(); ++b) {
    SpriteGroup& g = spriteGroups_[size_t(groupOfBatch_[b])];
    const auto& list = frame.particles[b].sprites;
    std::copy(list.begin(), list.end(), sprites_.begin() + g.first + g.count);
    g.count += int(list.size());
  }
  const Vec3 fwd = cam.forward();
  auto farther = [&](const BillboardInstance& a, const BillboardInstance& b) {
    return glm::dot(a.centre - cam.position, fwd) > glm::dot(b.centre - cam.position, fwd);
  };
  for (const SpriteGroup& g : spriteGroups_)
    std::stable_sort(sprites_.begin() + g.first, sprites_.begin() + g.first + g.count, farther);
}

int FramePlan::shadowCasters() const {
  int n = 0;
  for (const auto& batches : cascades_)
    for (const Batch& b : batches) n += b.count;
  return n;
}

}  // namespace bs::detail

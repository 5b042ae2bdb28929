// The CPU side of instanced drawing, without GL: which instance goes into which batch with which
// matrix and colour, frame after frame while parts come and go.
#include "platform/render/detail/frame_plan.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <tuple>
#include <vector>

namespace bs::detail {
namespace {

Mat4 at(Vec3 p, float scale = 1) { return glm::scale(glm::translate(Mat4(1), p), Vec3(scale)); }

// A camera at the origin looking along +z, a small resource table and a frame to fill.
class Plan : public ::testing::Test {
 protected:
  void SetUp() override {
    frame_.camera.screenSize = {1280, 720};
    sphere_ = addMesh(Primitives::sphere());
    cube_ = addMesh(Primitives::cube());
    lowSphere_ = addMesh(Primitives::sphere(12, 8));
    res_.meshes.get(sphere_)->lowDetail = lowSphere_;
  }

  MeshHandle addMesh(MeshData data) {
    MeshEntry e;
    e.radius = data.boundingRadius();
    e.data = std::move(data);
    return res_.meshes.add(std::move(e));
  }
  MaterialHandle material(Color color, const std::string& shader = "Standard") {
    Material m;
    m.color = color;
    m.shader = shader;
    return res_.materials.add(m);
  }
  void submit(MeshHandle mesh, MaterialHandle material, const Mat4& world) {
    DrawItem item;
    item.mesh = mesh;
    item.material = material;
    item.world = world;
    item.centre = Vec3(world[3]);
    item.radius = res_.meshes.get(mesh)->radius * glm::length(Vec3(world[0]));
    frame_.items.push_back(item);
  }

  // Every instance the batches draw: mesh, position, colour, sorted for comparing.
  using Drawn = std::tuple<uint32_t, float, float, float, float, float, float, float>;
  std::vector<Drawn> drawn(const std::vector<Batch>& batches) const {
    std::vector<Drawn> out;
    for (const Batch& b : batches)
      for (int i = b.first; i < b.first + b.count; ++i) {
        const Instance& in = plan_.instances()[size_t(i)];
        const Vec3 p(in.world[3]);
        out.emplace_back(b.mesh.slot, p.x, p.y, p.z, in.color.r, in.color.g, in.color.b, in.color.a);
      }
    std::sort(out.begin(), out.end());
    return out;
  }
  static Drawn expect(MeshHandle mesh, Vec3 p, Color c) { return {mesh.slot, p.x, p.y, p.z, c.r, c.g, c.b, c.a}; }

  RenderResources res_;
  FrameQueue frame_;
  FramePlan plan_;
  MeshHandle sphere_, cube_, lowSphere_;
};

// A battle's units change every frame: the dead leave, reinforcements arrive, a material is
// removed. Each frame's batches hold exactly that frame's visible parts, each once, at its own
// matrix and colour, and parts that differ only in colour share one batch per mesh.
TEST_F(Plan, EachFrameDrawsExactlyItsVisiblePartsWithTheirMatricesAndColours) {
  const Color red{0.9f, 0.1f, 0.1f, 1}, blue{0.1f, 0.2f, 0.9f, 1};
  const MaterialHandle redM = material(red), blueM = material(blue);
  std::vector<Drawn> want;
  for (int i = 0; i < 6; ++i) {
    const Vec3 p{float(i) - 2.5f, 0, 10};
    const bool isRed = i % 2 == 0;
    submit(cube_, isRed ? redM : blueM, at(p));
    want.push_back(expect(cube_, p, isRed ? red : blue));
  }
  submit(cube_, redM, at({0, 0, -10}));  // behind the camera
  plan_.planCamera(frame_, res_);
  std::sort(want.begin(), want.end());
  EXPECT_EQ(drawn(plan_.lit()), want);
  EXPECT_EQ(plan_.lit().size(), 1u);

  // Next frame: two of them died, one joined, and the blue material went away.
  frame_.items.clear();
  want.clear();
  res_.materials.remove(blueM);
  for (int i : {0, 4}) {
    const Vec3 p{float(i) - 2.5f, 0, 10};
    submit(cube_, redM, at(p));
    want.push_back(expect(cube_, p, red));
  }
  submit(cube_, blueM, at({1, 0, 10}));  // its material is gone: not drawn
  const Vec3 joined{0, 2, 12};
  submit(sphere_, redM, at(joined, 3));
  want.push_back(expect(sphere_, joined, red));
  plan_.planCamera(frame_, res_);
  std::sort(want.begin(), want.end());
  EXPECT_EQ(drawn(plan_.lit()), want);
  EXPECT_EQ(plan_.instances().size(), want.size());
  EXPECT_EQ(plan_.lit().size(), 2u);
}

// Which materials may share a draw call: those whose only difference is what travels with each
// instance (colour, and a fading material's fade, folded into the alpha).
struct StateCase {
  const char* name;
  Material second;  // against a plain white lit material, or the fading one
  bool fading;
  bool shareBatch;
  float secondAlpha;
};

class DrawStates : public Plan, public ::testing::WithParamInterface<StateCase> {};

TEST_P(DrawStates, OnlyMaterialsThatDrawAlikeShareABatch) {
  const StateCase& c = GetParam();
  Material first;
  first.shader = c.fading ? "Unlit/UnlitAlphaWithFade" : "Standard";
  submit(cube_, res_.materials.add(first), at({-1, 0, 10}));
  submit(cube_, res_.materials.add(c.second), at({1, 0, 10}));
  plan_.planCamera(frame_, res_);
  const size_t all = plan_.lit().size() + plan_.unlit().size() + plan_.transparent().size();
  EXPECT_EQ(all, c.shareBatch ? 1u : 2u);
  ASSERT_EQ(plan_.instances().size(), 2u);
  const auto second = std::find_if(plan_.instances().begin(), plan_.instances().end(),
                                   [](const Instance& in) { return in.world[3].x > 0; });
  ASSERT_NE(second, plan_.instances().end());
  EXPECT_FLOAT_EQ(second->color.a, c.secondAlpha);
}

Material withColor(Color c, const char* shader = "Standard") {
  Material m;
  m.shader = shader;
  m.color = c;
  return m;
}
Material withFade(float fade) {
  Material m = withColor({1, 1, 1, 0.8f}, "Unlit/UnlitAlphaWithFade");
  m.fade = fade;
  return m;
}
Material withTexture() {
  Material m;
  m.texture = TextureHandle{3, 1};
  return m;
}
Material withoutShadows() {
  Material m;
  m.receiveShadows = false;
  return m;
}
Material withTiling() {
  Material m;
  m.tiling = {4, 4};
  return m;
}

INSTANTIATE_TEST_SUITE_P(
    Materials, DrawStates,
    ::testing::Values(StateCase{"OtherColour", withColor({0.2f, 0.4f, 0.6f, 1}), false, true, 1},
                      StateCase{"OtherFade", withFade(0.5f), true, true, 0.4f},
                      StateCase{"OtherTexture", withTexture(), false, false, 1},
                      StateCase{"NoShadowsReceived", withoutShadows(), false, false, 1},
                      StateCase{"OtherTiling", withTiling(), false, false, 1},
                      StateCase{"OtherShader", withColor({1, 1, 1, 1}, "Unlit/Color"), false, false, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// A round part small on screen is drawn with the low-detail mesh, a near one with the full mesh,
// and every caster goes into the shadow maps with the low one; once the low mesh is removed, the
// full mesh stands in everywhere.
TEST_F(Plan, SmallRoundPartsAndShadowsUseTheLowDetailMeshWhileItLives) {
  const MaterialHandle white = material({1, 1, 1, 1});
  const Vec3 nearPart{0, 0, 3}, farPart{0, 0, 80};
  submit(sphere_, white, at(nearPart));
  submit(sphere_, white, at(farPart));
  frame_.hasSun = true;
  frame_.sun.direction = glm::normalize(Vec3(0.3f, -1, 0.2f));
  ShadowCascade everything;
  everything.lightViewProjection = glm::orthoLH_NO(-500.f, 500.f, -500.f, 500.f, -500.f, 500.f) *
                                   glm::lookAtLH(Vec3(0), frame_.sun.direction, Vec3(0, 0, 1));
  const Color w{1, 1, 1, 1};

  plan_.planCamera(frame_, res_);
  plan_.planShadows(frame_, res_, {everything});
  EXPECT_EQ(drawn(plan_.lit()), (std::vector<Drawn>{expect(sphere_, nearPart, w), expect(lowSphere_, farPart, w)}));
  EXPECT_EQ(drawn(plan_.cascade(0)), (std::vector<Drawn>{expect(lowSphere_, nearPart, w), expect(lowSphere_, farPart, w)}));
  EXPECT_EQ(plan_.shadowCasters(), 2);

  res_.meshes.remove(lowSphere_);
  plan_.planCamera(frame_, res_);
  plan_.planShadows(frame_, res_, {everything});
  EXPECT_EQ(drawn(plan_.lit()), (std::vector<Drawn>{expect(sphere_, nearPart, w), expect(sphere_, farPart, w)}));
  EXPECT_EQ(drawn(plan_.cascade(0)), (std::vector<Drawn>{expect(sphere_, nearPart, w), expect(sphere_, farPart, w)}));
}

// Each cascade serves a slice of the view's depth: a caster goes into the cascades whose slice its
// shadow can fall into, and only those.
TEST_F(Plan, ACasterGoesIntoTheCascadesWhoseSliceItsShadowCanReach) {
  frame_.camera.position = {0, 10, 0};
  frame_.camera.rotation = eulerToQuat({20, 0, 0});
  frame_.hasSun = true;
  frame_.sun.direction = glm::normalize(Vec3(0.2f, -1, 0.3f));
  ShadowFit fit;
  fit.distance = 70;
  fit.cascades = 2;
  const auto cascades = fitShadowCascades(frame_.camera, frame_.sun.direction, fit);
  ASSERT_EQ(cascades.size(), 2u);
  const float split = cascades[0].farDistance;
  const MaterialHandle white = material({1, 1, 1, 1});
  auto along = [&](float depth) { return frame_.camera.position + frame_.camera.forward() * depth; };
  const Vec3 nearCaster = along(split * 0.3f), farCaster = along(split * 2), onTheSplit = along(split);
  for (Vec3 p : {nearCaster, farCaster, onTheSplit}) submit(cube_, white, at(p));
  plan_.planCamera(frame_, res_);
  plan_.planShadows(frame_, res_, cascades);
  const Color w{1, 1, 1, 1};
  auto sorted = [](std::vector<Drawn> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  EXPECT_EQ(drawn(plan_.cascade(0)), sorted({expect(cube_, nearCaster, w), expect(cube_, onTheSplit, w)}));
  EXPECT_EQ(drawn(plan_.cascade(1)), sorted({expect(cube_, farCaster, w), expect(cube_, onTheSplit, w)}));
}

// Emitters in a row with the same texture and blending make one group holding all their
// sprites far to near; a change of either starts the next, so emitter order between kinds stays.
TEST_F(Plan, ParticlesOfEmittersInARowDrawInOneGroupPerTextureAndBlending) {
  const TextureHandle dust{1, 1}, spark{2, 1};
  struct Emitter {
    TextureHandle texture;
    bool additive;
    std::vector<float> depths;
  };
  const std::vector<Emitter> emitters = {{dust, false, {5, 9}},  {dust, false, {12, 3}}, {spark, true, {7}},
                                         {spark, true, {2, 20}}, {dust, true, {4}},      {dust, false, {6}}};
  for (const Emitter& e : emitters) {
    SpriteBatch batch;
    batch.texture = e.texture;
    batch.additive = e.additive;
    for (float z : e.depths) batch.sprites.push_back({{0, 0, z}, Vec2(1), {1, 1, 1, 1}});
    frame_.particles.push_back(batch);
  }
  plan_.planSprites(frame_);
  struct Want {
    TextureHandle texture;
    bool additive;
    std::vector<float> depths;
  };
  const std::vector<Want> want = {
      {dust, false, {12, 9, 5, 3}}, {spark, true, {20, 7, 2}}, {dust, true, {4}}, {dust, false, {6}}};
  ASSERT_EQ(plan_.spriteGroups().size(), want.size());
  for (size_t g = 0; g < want.size(); ++g) {
    const SpriteGroup& group = plan_.spriteGroups()[g];
    EXPECT_EQ(group.texture, want[g].texture);
    EXPECT_EQ(group.additive, want[g].additive);
    std::vector<float> depths;
    for (int i = group.first; i < group.first + group.count; ++i) depths.push_back(plan_.sprites()[size_t(i)].centre.z);
    EXPECT_EQ(depths, want[g].depths) << "group " << g;
  }
  // The next frame has fewer emitters: nothing of the last one is left over.
  frame_.particles.resize(1);
  plan_.planSprites(frame_);
  ASSERT_EQ(plan_.spriteGroups().size(), 1u);
  EXPECT_EQ(plan_.spriteGroups()[0].count, 2);
  EXPECT_EQ(plan_.sprites().size(), 2u);
}

}  // namespace
}  // namespace bs::detail

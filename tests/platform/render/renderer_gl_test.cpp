#include <glm/gtc/matrix_transform.hpp>

#include "rendered_scene.h"

namespace bs {
namespace {

using test::RenderedScene;

Mat4 placed(Vec3 position, Vec3 scale = Vec3(1)) {
  return glm::scale(glm::translate(Mat4(1), position), scale);
}

TEST_F(RenderedScene, SunlitGroundIsBrighterThanTheShadowOfABox) {
  const CameraView cam = camera({0, 20, 0}, {90, 0, 0});  // looking straight down, +z up the screen
  DirectionalLight sun;
  sun.direction = glm::normalize(Vec3(0, -1, 1));  // shadows fall toward +z, as long as things are tall
  const MeshHandle cube = renderer_.mesh("Cube"), plane = renderer_.mesh("Plane");
  const MaterialHandle ground = material({0.6f, 0.6f, 0.6f, 1}), box = material({0.9f, 0.1f, 0.1f, 1});
  const Bitmap img = draw(cam, &sun, [&] {
    renderer_.submit(plane, ground, placed({0, 0, 0}, {3, 1, 3}));
    renderer_.submit(cube, box, placed({0, 1.5f, 0}, {1, 3, 1}));
  }, "shadow_box");

  const float lit = brightness(at(img, cam.worldToScreenPoint({0, 0, -3})));
  const float litSide = brightness(at(img, cam.worldToScreenPoint({3, 0, 2})));
  const float shadowed = brightness(at(img, cam.worldToScreenPoint({0, 0, 2})));
  EXPECT_GT(lit, shadowed * 1.5f);
  EXPECT_GT(litSide, shadowed * 1.5f);
  const Color top = at(img, cam.worldToScreenPoint({0, 3, 0}));
  EXPECT_GT(top.r, 2 * top.g);
  EXPECT_GT(top.r, 2 * top.b);
  EXPECT_GE(renderer_.stats().cascades, 1);
  EXPECT_GE(renderer_.stats().shadowCasters, 2);
}


// The shadow pass leaves out casters whose shadows cannot reach the view; one standing wholly
// outside the view whose shadow falls into it must still darken the ground at the view's edge.
TEST_F(RenderedScene, ACasterOutsideTheViewStillShadowsTheGroundInIt) {
  const CameraView cam = camera({0, 20, 0}, {90, 0, 0});
  DirectionalLight sun;
  sun.direction = glm::normalize(Vec3(0, -1, 1));  // shadows fall toward +z, as long as things are tall
  float edge = 0;  // the lowest z of the ground the camera sees
  while (cam.sees({0, 0, edge - 0.25f})) edge -= 0.25f;
  const Vec3 behind{0, 3, edge - 4};  // 6 m tall, wholly out of view, its shadow 6 m long toward +z
  ASSERT_FALSE(cam.seesSphere(behind, 3.1f));
  const Bitmap img = draw(cam, &sun, [&] {
    renderer_.submit(renderer_.mesh("Plane"), material({0.6f, 0.6f, 0.6f, 1}), placed({0, 0, 0}, {8, 1, 8}));
    renderer_.submit(renderer_.mesh("Cube"), material({0.9f, 0.1f, 0.1f, 1}), placed(behind, {1, 6, 1}));
  }, "shadow_from_outside");
  const float shadowed = brightness(at(img, cam.worldToScreenPoint({0, 0, edge + 0.5f})));
  const float lit = brightness(at(img, cam.worldToScreenPoint({3, 0, edge + 0.5f})));
  EXPECT_GT(lit, shadowed * 1.5f);
}

// What the ground under a tall box's shadow looks like for a few light settings, relative to the
// same ground in the sun. Each case changes one thing the settings or the material control.
struct ShadowedGroundCase {
  const char* name;
  Color ambient;
  bool receiveShadows;
  float minRatio, maxRatio;  // shadowed brightness / sunlit brightness
  float minShadowed;         // absolute brightness in the shadow
};

class ShadowedGround : public RenderedScene, public ::testing::WithParamInterface<ShadowedGroundCase> {};

TEST_P(ShadowedGround, AmbientLightsTheShadowAndGroundThatReceivesNoShadowStaysInTheSun) {
  const ShadowedGroundCase& c = GetParam();
  RenderSettings::setAmbientLight(c.ambient);
  const CameraView cam = camera({0, 20, 0}, {90, 0, 0});
  DirectionalLight sun;
  sun.direction = glm::normalize(Vec3(0, -1, 1));
  sun.shadowStrength = 1;
  Material g;
  g.color = {0.6f, 0.6f, 0.6f, 1};
  g.receiveShadows = c.receiveShadows;
  const MaterialHandle ground = renderer_.addMaterial(g), box = material({0.9f, 0.1f, 0.1f, 1});
  const Bitmap img = draw(cam, &sun, [&] {
    renderer_.submit(renderer_.mesh("Plane"), ground, placed({0, 0, 0}, {3, 1, 3}));
    renderer_.submit(renderer_.mesh("Cube"), box, placed({0, 1.5f, 0}, {1, 3, 1}));
  });
  const float sunlit = brightness(at(img, cam.worldToScreenPoint({0, 0, -3})));
  const float shadowed = brightness(at(img, cam.worldToScreenPoint({0, 0, 3})));
  EXPECT_GE(shadowed / sunlit, c.minRatio);
  EXPECT_LE(shadowed / sunlit, c.maxRatio);
  EXPECT_GE(shadowed, c.minShadowed);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, ShadowedGround,
    ::testing::Values(ShadowedGroundCase{"NoAmbient", {0, 0, 0, 1}, true, 0, 0.05f, 0},
                      ShadowedGroundCase{"BrightAmbient", {0.6f, 0.6f, 0.6f, 1}, true, 0.2f, 0.7f, 0.2f},
                      ShadowedGroundCase{"NotReceiving", {0, 0, 0, 1}, false, 0.9f, 1.1f, 0.3f}),
    [](const auto& info) { return std::string(info.param.name); });

struct CubeCase {
  Vec3 cameraPosition;
  Vec3 cameraEuler;
  Vec3 cubePosition;
  bool onRightHalf;
};

class ColouredCube : public RenderedScene, public ::testing::WithParamInterface<CubeCase> {};

TEST_P(ColouredCube, FillsTheRectangleTheCameraProjectsItTo) {
  const CubeCase& c = GetParam();
  const CameraView cam = camera(c.cameraPosition, c.cameraEuler);
  const Color blue{0.1f, 0.3f, 0.9f, 1};
  const MaterialHandle flat = material(blue, "Unlit/Color");
  const Bitmap img = draw(cam, nullptr, [&] { renderer_.submit(renderer_.mesh("Cube"), flat, placed(c.cubePosition)); },
                         "coloured_cube");
  const Vec3 centre = cam.worldToScreenPoint(c.cubePosition);
  EXPECT_EQ(centre.x > cam.screenSize.x / 2, c.onRightHalf);
  // Every pixel of the projected front face's inner part has the material's colour exactly.
  const Vec3 face = c.cubePosition - cam.forward() * 0.5f;
  Vec3 lo(1e9f), hi(-1e9f);
  for (float sx : {-0.5f, 0.5f})
    for (float sy : {-0.5f, 0.5f}) {
      const Vec3 s = cam.worldToScreenPoint(face + cam.right() * sx + cam.up() * sy);
      lo = glm::min(lo, s);
      hi = glm::max(hi, s);
    }
  for (float fx : {0.15f, 0.5f, 0.85f})
    for (float fy : {0.15f, 0.5f, 0.85f}) {
      const Color p = at(img, {lo.x + (hi.x - lo.x) * fx, lo.y + (hi.y - lo.y) * fy, 0});
      EXPECT_NEAR(p.r, blue.r, 1.5f / 255);
      EXPECT_NEAR(p.g, blue.g, 1.5f / 255);
      EXPECT_NEAR(p.b, blue.b, 1.5f / 255);
    }
  // Just outside the cube is the clear colour.
  const Color outside = at(img, {hi.x + 20, (lo.y + hi.y) / 2, 0});
  EXPECT_NEAR(outside.b, cam.clearColor.b, 1.5f / 255);
  EXPECT_NEAR(outside.r, cam.clearColor.r, 1.5f / 255);
}

INSTANTIATE_TEST_SUITE_P(Placements, ColouredCube,
                         ::testing::Values(CubeCase{{0, 0, 0}, {0, 0, 0}, {1.5f, 0, 6}, true},
                                           CubeCase{{0, 0, 0}, {0, 0, 0}, {-1.5f, 0.5f, 6}, false},
                                           CubeCase{{0, 0, 0}, {0, 90, 0}, {6, 0, -1.5f}, true},  // facing +x
                                           CubeCase{{0, 3, -2}, {20, 0, 0}, {0, 1, 5}, false}));

TEST_F(RenderedScene, UnlitAlphaWithFadeBlendsByItsFade) {
  const CameraView cam = camera({0, 0, 0}, {0, 0, 0});
  const MeshHandle quad = renderer_.mesh("Quad");
  const MaterialHandle back = material({0, 0, 0, 1}, "Unlit/Color");
  auto fadeAt = [&](float fade) {
    Material m;
    m.shader = "Unlit/UnlitAlphaWithFade";
    m.color = {1, 1, 1, 1};
    m.fade = fade;
    const MaterialHandle front = renderer_.addMaterial(m);
    const Bitmap img = draw(cam, nullptr, [&] {
      renderer_.submit(quad, back, placed({0, 0, 6}, Vec3(4)));
      renderer_.submit(quad, front, placed({0, 0, 5}, Vec3(2)));
    });
    return at(img, cam.worldToScreenPoint({0, 0, 5})).r;
  };
  EXPECT_NEAR(fadeAt(1), 1, 1.5f / 255);
  EXPECT_NEAR(fadeAt(0.5f), 0.5f, 2.5f / 255);
  EXPECT_NEAR(fadeAt(0), 0, 1.5f / 255);
}

TEST_F(RenderedScene, AHealthBarFacesTheCameraAndFillsFromItsLeft) {
  const CameraView cam = camera({4, 6, -8}, {30, -25, 0});
  HealthBarDraw bar;
  bar.position = {0, 2, 0};
  bar.size = {2, 0.4f};
  bar.fill = 0.25f;
  bar.fillColor = {0, 1, 0, 1};
  bar.backColor = {1, 0, 0, 1};
  const Bitmap img = draw(cam, nullptr, [&] { renderer_.submitHealthBar(bar); }, "health_bar");
  auto along = [&](float f) { return at(img, cam.worldToScreenPoint(bar.position + cam.right() * (f - 0.5f) * 2.0f)); };
  EXPECT_GT(along(0.1f).g, 0.9f);  // filled quarter
  EXPECT_LT(along(0.1f).r, 0.1f);
  EXPECT_GT(along(0.6f).r, 0.9f);  // empty rest
  EXPECT_LT(along(0.6f).g, 0.1f);
  EXPECT_GT(along(0.9f).r, 0.9f);
  EXPECT_EQ(renderer_.stats().healthBars, 1);
}

TEST_F(RenderedScene, ParticlesDrawAsSpritesWhereTheyAre) {
  const CameraView cam = camera({0, 1, -6}, {0, 0, 0});
  ParticleSettings s;
  s.bursts = {{0, 40}};
  s.startSpeed = {0, 0};
  s.startSize = {0.6f, 0.6f};
  s.shape = EmitShape::point;
  s.startColor = s.endColor = {1, 0.2f, 0.1f, 1};
  ParticleEmitter e(s);
  e.play();
  e.step(0.02f, glm::translate(Mat4(1), Vec3(0, 1, 0)));
  const Bitmap img = draw(cam, nullptr, [&] { renderer_.submitParticles(e); }, "particles");
  const Color c = at(img, cam.worldToScreenPoint({0, 1, 0}));
  EXPECT_GT(c.r, 0.9f);
  EXPECT_LT(c.g, 0.4f);
  EXPECT_EQ(renderer_.stats().particles, 40);
}

// Counts colours along a slanted edge that are neither the cube's nor the background's.
int blendedEdgePixels(const Bitmap& img) {
  int blended = 0;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      const Color c = img.pixel(x, y);
      if (c.r > 0.05f && c.r < 0.95f && c.g < 0.05f) ++blended;
    }
  return blended;
}

TEST_F(RenderedScene, AntiAliasingSoftensEdgesAndTheTextureLimitDropsDetail) {
  const CameraView cam = camera({0, 0, 0}, {0, 0, 0});
  CameraView black = cam;
  black.clearColor = {0, 0, 0, 1};
  const MaterialHandle red = material({1, 0, 0, 1}, "Unlit/Color");
  auto tilted = [&] { renderer_.submit(renderer_.mesh("Cube"), red, glm::rotate(placed({0, 0, 5}, Vec3(2)), 0.3f, Vec3(0, 0, 1))); };
  Quality::setAntiAliasing(0);
  const int hard = blendedEdgePixels(draw(black, nullptr, tilted, "msaa_off"));
  Quality::setAntiAliasing(4);
  const int soft = blendedEdgePixels(draw(black, nullptr, tilted, "msaa_4"));
  EXPECT_EQ(hard, 0);
  EXPECT_GT(soft, 50);
  EXPECT_EQ(renderer_.stats().msaaSamples, 4);
  Quality::setAntiAliasing(0);

  // A fine black-and-white checker seen close: full resolution keeps it, the eighth limit greys it.
  Bitmap checker(64, 64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) checker.setPixel(x, y, ((x / 2 + y / 2) % 2) ? Color{1, 1, 1, 1} : Color{0, 0, 0, 1});
  Material m;
  m.shader = "Unlit/Texture";
  m.texture = renderer_.addTexture(checker, "checker");
  const MaterialHandle textured = renderer_.addMaterial(m);
  auto spread = [&](int limit) {
    Quality::setMasterTextureLimit(limit);
    const Bitmap img = draw(cam, nullptr, [&] { renderer_.submit(renderer_.mesh("Quad"), textured, placed({0, 0, 1}, Vec3(1))); });
    float lo = 1, hi = 0;
    // A block, not one row: a row on a boundary between checker rows is grey at any resolution.
    for (int y = 110; y < 130; ++y)
      for (int x = 100; x < 220; ++x) {
        const float v = img.pixel(x, y).r;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
      }
    return hi - lo;
  };
  EXPECT_GT(spread(0), 0.8f);
  EXPECT_LT(spread(3), 0.2f);
}

TEST_F(RenderedScene, ShadowsEndAtTheShadowDistance) {
  const CameraView cam = camera({0, 20, 0}, {90, 0, 0});
  DirectionalLight sun;
  sun.direction = glm::normalize(Vec3(0, -1, 1));
  const MaterialHandle grey = material({0.6f, 0.6f, 0.6f, 1}), box = material({0.9f, 0.1f, 0.1f, 1});
  auto shadowRatio = [&](float distance, int cascades) {
    Quality::setShadowDistance(distance);
    Quality::setShadowCascades(cascades);
    const Bitmap img = draw(cam, &sun, [&] {
      renderer_.submit(renderer_.mesh("Plane"), grey, placed({0, 0, 0}, {3, 1, 3}));
      renderer_.submit(renderer_.mesh("Cube"), box, placed({0, 1.5f, 0}, {1, 3, 1}));
    });
    return brightness(at(img, cam.worldToScreenPoint({0, 0, 2}))) /
           brightness(at(img, cam.worldToScreenPoint({0, 0, -3})));
  };
  EXPECT_LT(shadowRatio(60, 4), 0.7f);
  EXPECT_EQ(renderer_.stats().cascades, 4);
  EXPECT_LT(shadowRatio(60, 2), 0.7f);
  EXPECT_NEAR(shadowRatio(10, 1), 1, 0.05f);  // the ground is 20 m from the camera
  EXPECT_EQ(renderer_.stats().cascades, 1);
}

// A battle's parts of every colour go in one instanced call per mesh. Each must land where its
// own matrix puts it, in its own colour, and the next frame (some gone, others new) must show
// exactly the new set: nothing left over from the last frame's instance buffer.
TEST_F(RenderedScene, PartsOfManyColoursDrawInOneCallWhereTheirMatricesPutThem) {
  const CameraView cam = camera({0, 20, 0}, {90, 0, 0});
  const std::vector<Color> colours = {{0.9f, 0.1f, 0.1f, 1}, {0.1f, 0.8f, 0.2f, 1}, {0.1f, 0.2f, 0.9f, 1}, {0.9f, 0.8f, 0.1f, 1}};
  std::vector<MaterialHandle> materials;
  for (const Color& c : colours) materials.push_back(material(c, "Unlit/Color"));
  struct Part {
    Vec3 position;
    int colour;
  };
  auto frameOf = [&](const std::vector<Part>& parts, const char* name) {
    return draw(cam, nullptr, [&] {
      for (const Part& p : parts) renderer_.submit(renderer_.mesh("Cube"), materials[size_t(p.colour)], placed(p.position));
    }, name);
  };
  auto expectParts = [&](const Bitmap& img, const std::vector<Part>& parts) {
    for (const Part& p : parts) {
      const Color got = at(img, cam.worldToScreenPoint(p.position + Vec3(0, 0.5f, 0)));
      const Color& want = colours[size_t(p.colour)];
      EXPECT_NEAR(got.r, want.r, 1.5f / 255) << p.position.x << ", " << p.position.z;
      EXPECT_NEAR(got.g, want.g, 1.5f / 255) << p.position.x << ", " << p.position.z;
      EXPECT_NEAR(got.b, want.b, 1.5f / 255) << p.position.x << ", " << p.position.z;
    }
  };
  std::vector<Part> first;
  for (int i = 0; i < 12; ++i) first.push_back({{float(i % 4) * 2.5f - 3.75f, 0, float(i / 4) * 2.5f - 2.5f}, i % 4});
  expectParts(frameOf(first, "instances_first"), first);
  EXPECT_EQ(renderer_.stats().drawCalls, 1);

  // Every third part died; two came, at new places, in colours that change the batches' order.
  std::vector<Part> second;
  for (size_t i = 0; i < first.size(); ++i)
    if (i % 3 != 0) second.push_back(first[i]);
  second.push_back({{-5.5f, 0, 4.5f}, 3});
  second.push_back({{5.5f, 0, -4.5f}, 0});
  const Bitmap img = frameOf(second, "instances_second");
  expectParts(img, second);
  for (size_t i = 0; i < first.size(); i += 3) {
    const Color gone = at(img, cam.worldToScreenPoint(first[i].position + Vec3(0, 0.5f, 0)));
    EXPECT_NEAR(gone.b, cam.clearColor.b, 1.5f / 255) << "part " << i << " is still drawn";
  }
  EXPECT_EQ(renderer_.stats().drawCalls, 1);
}

// The shadow pass culls the faces of closed meshes turned away from the light and keeps both faces
// of open ones. Every caster must still throw its shadow, an open quad whichever way it faces, and
// a closed caster's picture must not change for the culling (the same mesh added as an open one
// is drawn with both faces).
struct CasterCase {
  const char* name;
  const char* mesh;
  Vec3 euler;  // of the caster, degrees
  Vec3 scale;
};

class ShadowCaster : public RenderedScene, public ::testing::WithParamInterface<CasterCase> {};

TEST_P(ShadowCaster, ThrowsItsShadowWhetherItsFacesAreCulledOrNot) {
  const CasterCase& c = GetParam();
  const CameraView cam = camera({0, 20, 0}, {90, 0, 0});
  DirectionalLight sun;
  sun.direction = glm::normalize(Vec3(0, -1, 1));
  sun.shadowStrength = 1;
  const MaterialHandle ground = material({0.6f, 0.6f, 0.6f, 1}), box = material({0.9f, 0.1f, 0.1f, 1});
  const Mat4 world = glm::scale(glm::translate(Mat4(1), Vec3(0, 2, 0)) * glm::mat4_cast(eulerToQuat(c.euler)), c.scale);
  auto scene = [&](MeshHandle caster, const char* name) {
    return draw(cam, &sun, [&] {
      renderer_.submit(renderer_.mesh("Plane"), ground, placed({0, 0, 0}, {3, 1, 3}));
      renderer_.submit(caster, box, world);
    }, name);
  };
  const Bitmap culled = scene(renderer_.mesh(c.mesh), "caster_culled");
  // The shadow of a caster 2 m up under a sun at 45 degrees lies 2 m toward +z.
  const float shadowed = brightness(at(culled, cam.worldToScreenPoint({0, 0, 2})));
  const float lit = brightness(at(culled, cam.worldToScreenPoint({0, 0, -4})));
  EXPECT_LT(shadowed, lit * 0.5f);

  MeshData copy = *renderer_.meshData(renderer_.mesh(c.mesh));
  const Bitmap twoSided = scene(renderer_.addMesh(std::move(copy)), "caster_two_sided");
  int differing = 0;
  for (int y = 0; y < culled.height; ++y)
    for (int x = 0; x < culled.width; ++x)
      if (std::abs(brightness(culled.pixel(x, y)) - brightness(twoSided.pixel(x, y))) > 4.0f / 255) ++differing;
  EXPECT_LE(differing, culled.width * culled.height / 500) << "culling changed the picture";
}

INSTANTIATE_TEST_SUITE_P(Casters, ShadowCaster,
                         ::testing::Values(CasterCase{"Cube", "Cube", {0, 0, 0}, {1.5f, 1.5f, 1.5f}},
                                           CasterCase{"Sphere", "Sphere", {0, 0, 0}, {1.5f, 1.5f, 1.5f}},
                                           CasterCase{"QuadFacingTheSun", "Quad", {-90, 0, 0}, {1.5f, 1.5f, 1.5f}},
                                           CasterCase{"QuadFacingAway", "Quad", {90, 0, 0}, {1.5f, 1.5f, 1.5f}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace bs

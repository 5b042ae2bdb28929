/*
 * Checks the shadow cascades fitted to a camera's view: each light matrix must cover its slice,
 * the slices must join up, and the two projections must differ in texel size and steadiness. The
 * tests fill a ShadowFit, call fitShadowCascades and then project world points through the
 * returned matrices or compare texel sizes. One light direction serves them all.
 */
#include "platform/render/shadows.h"

#include <gtest/gtest.h>

namespace bs {
namespace {

CameraView battleCamera(Vec3 euler) {
  CameraView c;
  c.position = {0, 12, -20};
  c.rotation = eulerToQuat(euler);
  return c;
}

// The way the light travels, with y pointing down, so subtracting a multiple of it from a point
// moves that point toward the sun.
const Vec3 kSun = glm::normalize(Vec3(-0.35f, -1.0f, 0.45f));

struct CascadeCase {
  int cascades;
  ShadowProjection projection;
};

class ShadowCascades : public ::testing::TestWithParam<CascadeCase> {};

TEST_P(ShadowCascades, EachCascadeHoldsItsWholeSliceOfTheView) {
  const CameraView cam = battleCamera({25, 10, 0});
  ShadowFit fit;
  fit.distance = 60;
  fit.cascades = GetParam().cascades;
  fit.projection = GetParam().projection;
  const auto cascades = fitShadowCascades(cam, kSun, fit);
  // A count of 0 still has to give one cascade; 2 and 4 give just that many.
  ASSERT_EQ(int(cascades.size()), std::max(1, GetParam().cascades));
  EXPECT_FLOAT_EQ(cascades.back().farDistance, 60);
  // Half the view's height at distance 1. At depth d the corners lie d * t up and down, and that
  // times the aspect to either side.
  const float t = std::tan(cam.fieldOfView * kDegToRad / 2);
  for (const ShadowCascade& c : cascades) {
    for (float d : {c.nearDistance, c.farDistance})
      for (float sx : {-1.0f, 1.0f})
        for (float sy : {-1.0f, 1.0f}) {
          const Vec3 corner = cam.position + cam.rotation * Vec3(sx * d * t * cam.aspect(), sy * d * t, d);
          const Vec4 p = c.lightViewProjection * Vec4(corner, 1);
          // Compared without dividing by w, which stays 1 under an orthographic matrix. The extra
          // 0.0001 allows for rounding when a corner lies right on the edge.
          EXPECT_LE(std::abs(p.x), 1.0001f);
          EXPECT_LE(std::abs(p.y), 1.0001f);
          EXPECT_LE(std::abs(p.z), 1.0001f);
        }
    // Something 30 m toward the sun above the slice still casts into it.
    const Vec3 mid = cam.position + cam.forward() * (c.nearDistance + c.farDistance) * 0.5f;
    // Only the near limit is tested: a z below -1 would leave the caster outside the light's depth
    // range.
    EXPECT_GE((c.lightViewProjection * Vec4(mid - kSun * 30.0f, 1)).z, -1.0f);
  }
  // Compares neighbours, so a single cascade skips this loop.
  for (size_t i = 1; i < cascades.size(); ++i) {
    EXPECT_FLOAT_EQ(cascades[i].nearDistance, cascades[i - 1].farDistance);
    EXPECT_GT(cascades[i].texelSize, cascades[i - 1].texelSize);  // near cascades are sharper
  }
}

INSTANTIATE_TEST_SUITE_P(Fits, ShadowCascades,
                         ::testing::Values(CascadeCase{0, ShadowProjection::closeFit},
                                           CascadeCase{2, ShadowProjection::closeFit},
                                           CascadeCase{4, ShadowProjection::closeFit},
                                           CascadeCase{1, ShadowProjection::stableFit},
                                           CascadeCase{2, ShadowProjection::stableFit},
                                           CascadeCase{4, ShadowProjection::stableFit}));

TEST(ShadowProjectionFit, StableFitKeepsItsTexelSizeWhileTheCameraTurnsAndCloseFitDoesNot) {
  ShadowFit fit;
  fit.distance = 50;
  // Writes the projection into the captured fit on each call. Pitch stays at 25, so between two
  // calls with the same projection only the yaw differs.
  auto texel = [&](ShadowProjection p, float yaw) {
    fit.projection = p;
    return fitShadowCascades(battleCamera({25, yaw, 0}), kSun, fit)[0].texelSize;
  };
  EXPECT_FLOAT_EQ(texel(ShadowProjection::stableFit, 0), texel(ShadowProjection::stableFit, 37));
  EXPECT_GT(std::abs(texel(ShadowProjection::closeFit, 0) - texel(ShadowProjection::closeFit, 37)), 1e-4f);
  EXPECT_LT(texel(ShadowProjection::closeFit, 0), texel(ShadowProjection::stableFit, 0));  // close is sharper
}

TEST(ShadowProjectionFit, StableFitDoesNotMoveForACameraStepSmallerThanATexel) {
  ShadowFit fit;
  fit.distance = 50;
  fit.projection = ShadowProjection::stableFit;
  CameraView cam = battleCamera({25, 0, 0});
  const auto before = fitShadowCascades(cam, kSun, fit)[0];
  cam.position.x += before.texelSize * 0.01f;
  const auto after = fitShadowCascades(cam, kSun, fit)[0];
  // The grid snap keeps the same texels under the same world points.
  const Vec4 a = before.lightViewProjection * Vec4(3, 0, 5, 1), b = after.lightViewProjection * Vec4(3, 0, 5, 1);
  EXPECT_NEAR(a.x, b.x, 1e-5f);
  EXPECT_NEAR(a.y, b.y, 1e-5f);
}

TEST(ShadowProjectionFit, NoDistanceMeansNoCascades) {
  ShadowFit fit;
  fit.distance = 0;
  EXPECT_TRUE(fitShadowCascades(battleCamera({25, 0, 0}), kSun, fit).empty());
}

}  // namespace
}  // namespace bs

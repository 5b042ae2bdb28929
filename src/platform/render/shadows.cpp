/*
 * Fits one orthographic light-space box around each slice of the camera's view that receives
 * shadows. fitShadowCascades limits the distance, cuts it into slices that each start where the
 * previous one ended, and uses one light rotation for all of them. fitOne then turns a slice's
 * corners into a matrix and a texel size.
 */
#include "platform/render/shadows.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include <glm/gtc/matrix_transform.hpp>

namespace bs {
namespace {

// Half the height at distance d is d * t: a 90 degree field of view gives t = 1, so 10 metres up
// and down at 10 metres.
std::array<Vec3, 8> sliceCorners(const CameraView& cam, float nearD, float farD) {
  const float t = std::tan(cam.fieldOfView * kDegToRad * 0.5f);
  std::array<Vec3, 8> corners;
  int i = 0;
  for (float d : {nearD, farD})
    for (float sy : {-1.0f, 1.0f})
      for (float sx : {-1.0f, 1.0f})
        corners[i++] = cam.position + cam.rotation * Vec3(sx * d * t * cam.aspect(), sy * d * t, d);
  return corners;
}

// World to light space: +z along the light, x and y across it.
Mat4 lightView(Vec3 lightDirection) {
  // A nearly vertical light would be parallel to the y axis and leave the roll undefined, so z
  // serves as up there.
  const Quat r = lookRotation(glm::normalize(lightDirection), std::abs(lightDirection.y) > 0.99f
                                                                  ? Vec3(0, 0, 1)
                                                                  : Vec3(0, 1, 0));
  return glm::inverse(glm::mat4_cast(r));
}

ShadowCascade fitOne(const CameraView& cam, const Mat4& toLight, float nearD, float farD,
                     const ShadowFit& fit) {
  const auto corners = sliceCorners(cam, nearD, farD);
  Vec3 lo(std::numeric_limits<float>::max()), hi(-std::numeric_limits<float>::max());
  for (Vec3 c : corners) {
    const Vec3 l = Vec3(toLight * Vec4(c, 1));
    lo = glm::min(lo, l);
    hi = glm::max(hi, l);
  }
  const float res = float(std::max(fit.resolution, 1));
  if (fit.projection == ShadowProjection::stableFit) {
    // The sphere through the slice depends only on the slice's shape, not on where the camera
    // looks, so the box keeps its size; snapping its centre to texels keeps edges in place.
    Vec3 centre(0);
    for (Vec3 c : corners) centre += c;
    centre /= 8.0f;
    float radius = 0;
    for (Vec3 c : corners) radius = std::max(radius, glm::length(c - centre));
    // Rounding up to sixteenths hides float noise that would otherwise resize the box as the
    // camera turns: 10.03 becomes 10.0625.
    radius = std::ceil(radius * 16.0f) / 16.0f;
    const float texel = 2 * radius / res;
    Vec3 lc = Vec3(toLight * Vec4(centre, 1));
    // With radius 16 and resolution 2048 a texel is 0.015625, so x = 1.02 snaps to 1.015625.
    lc.x = std::floor(lc.x / texel) * texel;
    lc.y = std::floor(lc.y / texel) * texel;
    lo = Vec3(lc.x - radius, lc.y - radius, lc.z - radius);
    hi = Vec3(lc.x + radius, lc.y + radius, lc.z + radius);
  }
  // Moves the near plane back toward the light, so casters standing outside the slice still reach
  // the map.
  lo.z -= fit.casterReach;
  ShadowCascade out;
  out.lightViewProjection = glm::orthoLH_NO(lo.x, hi.x, lo.y, hi.y, lo.z, hi.z) * toLight;
  out.nearDistance = nearD;
  out.farDistance = farD;
  out.texelSize = std::max(hi.x - lo.x, hi.y - lo.y) / res;
  return out;
}

}  // namespace

// Far ends as fractions of the shadow distance; a count of 3 is treated as 2. At 70 metres, four
// cascades end near 4.7, 14, 32.7 and 70.
std::vector<float> cascadeSplits(int cascades) {
  if (cascades >= 4) return {0.067f, 0.2f, 0.467f, 1.0f};
  if (cascades >= 2) return {0.333f, 1.0f};
  return {1.0f};
}

std::vector<ShadowCascade> fitShadowCascades(const CameraView& camera, Vec3 lightDirection,
                                             const ShadowFit& fit) {
  std::vector<ShadowCascade> out;
  const float distance = std::min(fit.distance, camera.farClip);
  // An empty result means no shadows: the distance ends before the near plane, or the light has no
  // direction.
  if (distance <= camera.nearClip || glm::length(lightDirection) < 1e-6f) return out;
  const Mat4 toLight = lightView(lightDirection);
  float nearD = camera.nearClip;
  for (float split : cascadeSplits(fit.cascades)) {
    // An early split can fall before the near plane: near 0.3 and distance 2 give 0.134, raised to
    // 0.31.
    const float farD = std::max(camera.nearClip + 0.01f, distance * split);
    out.push_back(fitOne(camera, toLight, nearD, farD, fit));
    nearD = farD;
  }
  return out;
}

}  // namespace bs

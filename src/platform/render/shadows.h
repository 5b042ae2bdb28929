#pragma once
// Fitting the directional light's shadow maps to the camera, without GL. The view up to the shadow
// distance is cut into 1, 2 or 4 slices (cascades); each slice gets an orthographic light view.
//
// Close fit boxes the slice's corners tightly in light space: the sharpest shadows, but the box
// changes size and position as the camera turns, so shadow edges shimmer. Stable fit boxes the
// slice's bounding sphere and snaps it to whole shadow-map texels: a bit blurrier, but still.
#include <vector>

#include "platform/render/camera.h"
#include "platform/render/quality.h"

namespace bs {

struct ShadowCascade {
  Mat4 lightViewProjection{1};  // world to the cascade's clip space (x, y, z in -1..1)
  float nearDistance = 0;       // view depth range the cascade serves, metres
  float farDistance = 0;
  float texelSize = 0;          // world metres per shadow-map texel
};

struct ShadowFit {
  float distance = 70;
  int cascades = 1;  // 0 or 1 = one map; 2 or 4
  ShadowProjection projection = ShadowProjection::stableFit;
  int resolution = 1024;  // texels per side of one cascade's tile
  float casterReach = 60;  // metres toward the light beyond the slice that still cast into it
};

// Fractions of the shadow distance where each cascade ends.
std::vector<float> cascadeSplits(int cascades);
// `lightDirection` is the direction the light travels (from the sun toward the ground).
std::vector<ShadowCascade> fitShadowCascades(const CameraView& camera, Vec3 lightDirection,
                                             const ShadowFit& fit);

}  // namespace bs

#pragma once
// The sun: one directional light for the whole frame.
#include "platform/core/math.h"

namespace bs {

struct DirectionalLight {
  Vec3 direction = glm::normalize(Vec3(-0.35f, -1.0f, 0.45f));  // the way the light travels
  Color color{1.0f, 0.96f, 0.88f, 1};
  float intensity = 1.0f;
  bool shadows = true;
  bool softShadows = true;       // filtered edges (as many taps as the quality allows); false = hard
  float shadowStrength = 0.85f;  // 0 = no darkening, 1 = shadowed areas get ambient light only
};

}  // namespace bs

#pragma once
// How a surface looks: a shader chosen by name, a colour and an optional texture.
//
// Shaders: "Standard" (the lit default: sun, shadows, ambient; also "Diffuse" and ""),
// "Unlit/Color" and "Unlit/Texture" (flat, opaque), and "Unlit/UnlitAlphaWithFade" (flat, alpha
// blended, its alpha multiplied by `fade` so an effect can fade out). Unknown names fall back to
// the lit default with a warning.
#include <string>

#include "platform/core/math.h"
#include "platform/render/handles.h"

namespace bs {

enum class ShaderKind { lit, unlit, unlitAlphaFade };

// The kind for a shader name; `known` is false for names no shader answers to.
ShaderKind shaderKindFor(const std::string& name, bool* known = nullptr);

struct Material {
  std::string shader = "Standard";
  Color color{1, 1, 1, 1};
  TextureHandle texture;  // none = white
  Vec2 tiling{1, 1};      // texture repeats across the mesh's 0..1 coordinates
  float fade = 1;         // Unlit/UnlitAlphaWithFade: alpha multiplier in [0, 1]
  bool receiveShadows = true;  // lit shader: false keeps the surface in full sun
};

}  // namespace bs

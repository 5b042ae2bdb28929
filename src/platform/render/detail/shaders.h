/*
 * Holds the GLSL sources as string constants in vertex and fragment stages that have to be paired
 * by matching names. kMeshVertex passes world position, normal, uv and colour on to either the lit
 * or the unlit fragment stage, the depth pair writes depth alone, and the billboard pair draws
 * sprites. Attribute locations and uniform names are the contract with the C++ side, which looks
 * uniforms up by name, so a change to one must be made on both sides. The `#version` directive has
 * to stay ahead of all other GLSL in each string.
 */
#pragma once
// GLSL 3.30 sources of the renderer's programs.

namespace bs::detail::shaders {

// Meshes: per-vertex position, normal, uv; per-instance world matrix (locations 3-6) and colour
// (location 7: the material's, its fade in alpha), so that parts of any colour share one call.
inline constexpr const char* kMeshVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in mat4 aWorld;
layout(location = 7) in vec4 aColor;
uniform mat4 uViewProjection;
uniform vec2 uTiling;
out vec3 vWorld;
out vec3 vNormal;
out vec2 vUv;
out vec4 vColor;
void main() {
  vColor = aColor;
  vec4 world = aWorld * vec4(aPosition, 1.0);
  vWorld = world.xyz;
  // The cofactor matrix is the inverse transpose up to a scale (normalised per pixel anyway), and
  // costs three cross products instead of an inverse per vertex: vertex work is the bottleneck of
  // software GL, which runs it on one thread.
  mat3 m = mat3(aWorld);
  vec3 c0 = cross(m[1], m[2]);
  vNormal = mat3(c0, cross(m[2], m[0]), cross(m[0], m[1])) * aNormal * sign(dot(m[0], c0));
  vUv = aUv * uTiling;
  gl_Position = uViewProjection * world;
}
)";

inline constexpr const char* kLitFragment = R"(#version 330 core
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUv;
in vec4 vColor;
out vec4 outColor;
uniform sampler2D uAlbedo;
uniform vec3 uSunDirection;   // the way the light travels
uniform vec3 uSunColor;       // colour * intensity, 0 without a sun
uniform vec3 uAmbient;
uniform vec3 uCameraPosition;
uniform vec3 uCameraForward;
uniform vec3 uFogColor;
uniform float uFogDensity;
uniform sampler2DShadow uShadowMap;
uniform int uCascadeCount;
uniform mat4 uCascadeMatrix[4];
uniform vec4 uCascadeRect[4];  // atlas tile: offset xy, scale zw
uniform float uCascadeFar[4];
uniform float uCascadeTexel[4];
uniform float uShadowDistance;
uniform float uShadowStrength;
uniform vec2 uShadowTexel;     // one atlas texel in uv
uniform int uShadowTaps;
uniform int uReceiveShadows;

float sunVisibility(vec3 n, float viewDepth) {
  if (uCascadeCount == 0 || uReceiveShadows == 0 || viewDepth > uShadowDistance) return 1.0;
  int c = uCascadeCount - 1;
  for (int i = 0; i < uCascadeCount; ++i) {
    if (viewDepth < uCascadeFar[i]) { c = i; break; }
  }
  // Pushing the lookup point out along the normal keeps lit faces from shadowing themselves.
  vec3 p = vWorld + n * uCascadeTexel[c] * 1.5;
  vec3 q = (uCascadeMatrix[c] * vec4(p, 1.0)).xyz * 0.5 + 0.5;
  if (q.z >= 1.0 || any(lessThan(q.xy, vec2(0.0))) || any(greaterThan(q.xy, vec2(1.0)))) return 1.0;
  vec2 uv = uCascadeRect[c].xy + q.xy * uCascadeRect[c].zw;
  vec2 lo = uCascadeRect[c].xy + uShadowTexel, hi = uCascadeRect[c].xy + uCascadeRect[c].zw - uShadowTexel;
  float lit = 0.0;
  if (uShadowTaps <= 1) {
    lit = texture(uShadowMap, vec3(uv, q.z));
  } else {
    // Four bilinear comparisons half a texel apart cover the same 3x3 texels as nine point taps,
    // at less than half the cost (shadow lookups dominate the lit shader in software GL).
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 2; ++x)
        lit += texture(uShadowMap, vec3(clamp(uv + (vec2(x, y) - 0.5) * uShadowTexel, lo, hi), q.z));
    lit *= 0.25;
  }
  float fade = clamp((uShadowDistance - viewDepth) / (0.1 * uShadowDistance), 0.0, 1.0);
  return mix(1.0, lit, fade);
}

void main() {
  vec3 n = normalize(vNormal);
  if (!gl_FrontFacing) n = -n;
  vec4 albedo = vColor * texture(uAlbedo, vUv);
  vec3 toSun = -uSunDirection;
  float diffuse = max(dot(n, toSun), 0.0);
  float viewDepth = dot(vWorld - uCameraPosition, uCameraForward);
  float visible = diffuse > 0.0 ? sunVisibility(n, viewDepth) : 1.0;
  float shadow = mix(1.0, visible, uShadowStrength);
  // Sky light from above, a little bounce from the ground below.
  vec3 ambient = uAmbient * (0.75 + 0.25 * n.y);
  vec3 toEye = normalize(uCameraPosition - vWorld);
  float specular = diffuse > 0.0 ? pow(max(dot(n, normalize(toSun + toEye)), 0.0), 24.0) * 0.12 : 0.0;
  vec3 color = albedo.rgb * (ambient + uSunColor * diffuse * shadow) + uSunColor * specular * shadow;
  float fog = 1.0 - exp(-uFogDensity * length(uCameraPosition - vWorld));
  outColor = vec4(mix(color, uFogColor, fog), albedo.a);
}
)";

// Pairs with kMeshVertex and takes the same inputs, but applies no light, shadow or fog. Alpha is
// the instance's times the texture's, so 0.5 over a texel of 0.5 gives 0.25; it shows as
// transparency only if blending is on.
inline constexpr const char* kUnlitFragment = R"(#version 330 core
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUv;
in vec4 vColor;
out vec4 outColor;
uniform sampler2D uAlbedo;
void main() { outColor = vColor * texture(uAlbedo, vUv); }
)";

// Reads locations 0 and 3 just as kMeshVertex does, so one attribute layout serves both programs.
// Normal, uv and colour are left out because depth needs position alone.
inline constexpr const char* kDepthVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 3) in mat4 aWorld;
uniform mat4 uViewProjection;
void main() { gl_Position = uViewProjection * aWorld * vec4(aPosition, 1.0); }
)";

// Empty on purpose: the fixed depth write still happens without a colour output.
inline constexpr const char* kDepthFragment = R"(#version 330 core
void main() {}
)";

// Camera-facing sprites: a unit quad corner per vertex, centre/size/colour per instance.
inline constexpr const char* kBillboardVertex = R"(#version 330 core
layout(location = 0) in vec2 aCorner;
layout(location = 1) in vec3 iCentre;
layout(location = 2) in vec2 iSize;
layout(location = 3) in vec4 iColor;
uniform mat4 uViewProjection;
uniform vec3 uCameraRight;
uniform vec3 uCameraUp;
out vec2 vUv;
out vec4 vColor;
void main() {
  vec3 p = iCentre + uCameraRight * aCorner.x * iSize.x + uCameraUp * aCorner.y * iSize.y;
  vUv = aCorner + 0.5;
  vColor = iColor;
  gl_Position = uViewProjection * vec4(p, 1.0);
}
)";

// Nearly invisible pixels are discarded, so they touch neither colour nor depth: alpha 0.05 times
// 0.05 is 0.0025 and is dropped, while 0.1 times 0.1 is 0.01 and stays.
inline constexpr const char* kBillboardFragment = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
out vec4 outColor;
uniform sampler2D uAlbedo;
void main() {
  vec4 c = vColor * texture(uAlbedo, vUv);
  if (c.a < 0.004) discard;
  outColor = c;
}
)";

}  // namespace bs::detail::shaders

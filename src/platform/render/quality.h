#pragma once
// Quality and render settings. Plain values, read by the renderer each frame and by the window
// for vertical sync, so the settings screen can change them with or without a GL context.
//
// Switching the quality level replaces every individual value with the level's own; the settings
// screen re-applies the player's own choices on top afterwards.
#include <string>
#include <vector>

#include "platform/core/math.h"

namespace bs {

enum class SkinWeights { oneBone = 1, twoBones = 2, fourBones = 4 };
enum class AnisotropicFiltering { disable, enable, forceEnable };
enum class ShadowProjection { closeFit, stableFit };

struct QualityValues {
  std::string name;
  bool shadows = true;
  int shadowResolution = 2048;   // pixels per side of the shadow atlas
  int shadowFilterTaps = 4;      // 1 = hard shadows, 4 = four filtered taps (a smooth 3x3 texel footprint)
  int antiAliasing = 0;          // MSAA samples: 0, 2, 4 or 8
  int vSyncCount = 1;            // 0 = off, otherwise swap every vertical blank
  int masterTextureLimit = 0;    // 0 full resolution, 1 half, 2 quarter, 3 eighth
  SkinWeights skinWeights = SkinWeights::twoBones;  // stored for skinned meshes
  AnisotropicFiltering anisotropicFiltering = AnisotropicFiltering::enable;
  float shadowDistance = 70;     // metres from the camera that still receive shadows
  int shadowCascades = 2;        // 0 or 1 = a single map, 2 or 4 = split along the view
  ShadowProjection shadowProjection = ShadowProjection::stableFit;
};

namespace Quality {

const std::vector<QualityValues>& levels();
std::vector<std::string> names();

// "Medium": the highest level without multisampling, where the GL draws on the CPU.
constexpr int kSoftwareRendererLevel = 2;

int level();
// Out-of-range indices are ignored.
void setLevel(int index);
// The values in force now (the level's, plus any individual change since).
const QualityValues& current();

int antiAliasing();
// 0 or 1 turn MSAA off; 2, 4 and 8 are sample counts; other values are ignored.
void setAntiAliasing(int samples);
int vSyncCount();
void setVSyncCount(int count);  // negative values are ignored
int masterTextureLimit();
void setMasterTextureLimit(int limit);  // clamped to [0, 3]
SkinWeights skinWeights();
void setSkinWeights(SkinWeights weights);
AnisotropicFiltering anisotropicFiltering();
void setAnisotropicFiltering(AnisotropicFiltering mode);
float shadowDistance();
void setShadowDistance(float metres);  // negative values are taken as 0 (no shadows)
int shadowCascades();
void setShadowCascades(int count);  // 0, 1, 2 or 4; other values are ignored
ShadowProjection shadowProjection();
void setShadowProjection(ShadowProjection projection);

// Back to the default level and its values (tests, program start).
void reset();

}  // namespace Quality

namespace RenderSettings {

Color ambientLight();
void setAmbientLight(Color c);
// Distance fog toward the camera's clear colour; density per metre, 0 = off.
float fogDensity();
void setFogDensity(float density);
// The player's brightness: a factor on every scene's ambient light (1 = as the scene is lit),
// clamped to [0, kMaxAmbientBrightness]. A player's choice, so scene changes and reset() keep it.
inline constexpr float kMaxAmbientBrightness = 4;
float ambientBrightness();
void setAmbientBrightness(float factor);
// The ambient light the renderer uses: the scene's colour scaled by the player's brightness.
Color litAmbient();
// The scene's values (ambient light, fog) back to their defaults.
void reset();

}  // namespace RenderSettings

}  // namespace bs

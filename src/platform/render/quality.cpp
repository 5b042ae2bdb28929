/*
 * Holds the quality and scene light settings in use, with the static calls that read and change
 * them. A fixed table describes whole levels; setLevel copies one row into the state, and the
 * single setters then change only that copy. Ambient light and fog are kept apart from the
 * brightness factor, and litAmbient joins them when read. The state is reached through
 * Engine::running(), so it belongs to the running engine.
 */
#include "platform/render/quality.h"

#include <algorithm>

#include "platform/core/engine.h"

namespace bs {
namespace Quality {
namespace {

// Five of the arguments in a row are plain ints, so two swapped in a table row would still
// compile; check them against this order.
QualityValues makeLevel(const char* name, bool shadows, int resolution, int taps, int aa, int vsync,
                        int textureLimit, SkinWeights skin, AnisotropicFiltering aniso, float distance,
                        int cascades) {
  QualityValues v;
  v.name = name;
  v.shadows = shadows;
  v.shadowResolution = resolution;
  v.shadowFilterTaps = taps;
  v.antiAliasing = aa;
  v.vSyncCount = vsync;
  v.masterTextureLimit = textureLimit;
  v.skinWeights = skin;
  v.anisotropicFiltering = aniso;
  v.shadowDistance = distance;
  v.shadowCascades = cascades;
  v.shadowProjection = ShadowProjection::stableFit;
  return v;
}

const std::vector<QualityValues>& table() {
  using S = SkinWeights;
  using A = AnisotropicFiltering;
  // Built once, on the first call, and not changed afterwards, so references to it stay good. A
  // row's position is its level number, which makes the order part of the interface.
  static const std::vector<QualityValues> levels = {
      makeLevel("Very Low", false, 512, 1, 0, 0, 1, S::oneBone, A::disable, 15, 1),
      makeLevel("Low", true, 1024, 1, 0, 0, 0, S::twoBones, A::disable, 20, 1),
      makeLevel("Medium", true, 1024, 4, 0, 1, 0, S::twoBones, A::enable, 40, 1),
      makeLevel("High", true, 2048, 4, 2, 1, 0, S::twoBones, A::enable, 70, 2),
      makeLevel("Very High", true, 2048, 4, 4, 1, 0, S::fourBones, A::enable, 100, 2),
      makeLevel("Ultra", true, 4096, 4, 4, 1, 0, S::fourBones, A::forceEnable, 150, 4),
  };
  return levels;
}

// Index of "High". State reads the table with it unchecked, so it must stay within the rows.
constexpr int kDefaultLevel = 3;

struct State {
  int level = kDefaultLevel;
  // A copy of the row, so that single setters never write to the table.
  QualityValues values = table()[kDefaultLevel];
};
// Quality's calls are static, from the settings screen and the renderer's free helpers.
State& state() { return Engine::running().part<State>(); }

}  // namespace

const std::vector<QualityValues>& levels() { return table(); }
std::vector<std::string> names() {
  std::vector<std::string> out;
  for (const auto& l : table()) out.push_back(l.name);
  return out;
}

// Reports the level last chosen, even if single setters have since moved the values away from that
// row.
int level() { return state().level; }
void setLevel(int index) {
  // An index outside 0 to 5 is ignored, not clamped, and leaves both level and values alone.
  if (index < 0 || index >= int(table().size())) return;
  state().level = index;
  // Overwrites every value, so changes made through the single setters are lost; apply those after
  // the level.
  state().values = table()[index];
}
// Refers to the live values, so a kept reference shows later changes; copy it to compare before
// and after.
const QualityValues& current() { return state().values; }

int antiAliasing() { return state().values.antiAliasing; }
void setAntiAliasing(int samples) {
  // 0 and 1 both mean no multisampling and are stored as 0. Counts other than 2, 4 and 8, such as
  // 3, leave the setting as it was.
  if (samples == 0 || samples == 1) state().values.antiAliasing = 0;
  else if (samples == 2 || samples == 4 || samples == 8) state().values.antiAliasing = samples;
}
int vSyncCount() { return state().values.vSyncCount; }
void setVSyncCount(int count) {
  if (count >= 0) state().values.vSyncCount = count;
}
int masterTextureLimit() { return state().values.masterTextureLimit; }
// Clamps where the sample and cascade setters ignore: 5 becomes 3 and -1 becomes 0.
void setMasterTextureLimit(int limit) { state().values.masterTextureLimit = std::clamp(limit, 0, 3); }
SkinWeights skinWeights() { return state().values.skinWeights; }
void setSkinWeights(SkinWeights weights) { state().values.skinWeights = weights; }
AnisotropicFiltering anisotropicFiltering() { return state().values.anisotropicFiltering; }
void setAnisotropicFiltering(AnisotropicFiltering mode) { state().values.anisotropicFiltering = mode; }
float shadowDistance() { return state().values.shadowDistance; }
void setShadowDistance(float metres) { state().values.shadowDistance = std::max(0.0f, metres); }
int shadowCascades() { return state().values.shadowCascades; }
void setShadowCascades(int count) {
  // Three cascades, or any other count not listed, keeps the old value.
  if (count == 0 || count == 1 || count == 2 || count == 4) state().values.shadowCascades = count;
}
ShadowProjection shadowProjection() { return state().values.shadowProjection; }
void setShadowProjection(ShadowProjection projection) { state().values.shadowProjection = projection; }

void reset() { state() = State{}; }

}  // namespace Quality

namespace RenderSettings {
namespace {
// A separate type from Quality's State, so each reset() restores only its own values.
struct State {
  Color ambient{0.42f, 0.45f, 0.5f, 1};
  float fog = 0;
};
// The scene's look is set by static calls from scene content and the lab panel.
State& state() { return Engine::running().part<State>(); }
}  // namespace

Color ambientLight() { return state().ambient; }
void setAmbientLight(Color c) { state().ambient = c; }
float fogDensity() { return state().fog; }
void setFogDensity(float density) { state().fog = std::max(0.0f, density); }
// Brightness is a part of its own, so resetting the scene's look leaves the settings screen's
// choice in place.
void reset() { state() = State{}; }

namespace {
struct Brightness {
  float factor = 1;
};
// Set by the settings screen through a static call.
float& brightness() { return Engine::running().part<Brightness>().factor; }
}  // namespace

float ambientBrightness() { return brightness(); }
void setAmbientBrightness(float factor) { brightness() = std::clamp(factor, 0.0f, kMaxAmbientBrightness); }
// Works out the product on each call and never stores it, so ambientLight() keeps returning the
// scene's own colour. A factor of 0.5 turns the default red of 0.42 into 0.21; alpha is not
// scaled.
Color litAmbient() {
  const Color c = state().ambient;
  const float f = brightness();
  return Color(c.r * f, c.g * f, c.b * f, c.a);
}

}  // namespace RenderSettings
}  // namespace bs

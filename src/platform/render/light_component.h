#pragma once
// The Light component: the scene's sun, a directional light shining along its object's forward
// axis. The first active, enabled light lights the frame; ambient light comes from SceneLighting
// (or the render settings' default).
#include "platform/core/reflection.h"
#include "platform/render/light.h"

namespace bs {

enum class LightShadows { None, Hard, Soft };

class Light : public Component {
 public:
  Color color{1.0f, 0.96f, 0.88f, 1};
  float intensity = 1;
  LightShadows shadows = LightShadows::Soft;
  float shadowStrength = 0.85f;  // 0..1

  // The first active, enabled light in creation order; null when none.
  static Light* sun(World& world);
  DirectionalLight toDirectional() const;

  static void reflect(TypeBuilder<Light>& t);
};

// Scene-wide light settings: ambient colour and distance fog, applied to the render settings while
// the component is active and enabled (the render settings' defaults return when it goes).
class SceneLighting : public Component {
 public:
  Color ambientLight{0.42f, 0.45f, 0.52f, 1};
  float fogDensity = 0;  // per metre

  void onEnable() override;
  void onDisable() override;

  static void reflect(TypeBuilder<SceneLighting>& t);
};

}  // namespace bs

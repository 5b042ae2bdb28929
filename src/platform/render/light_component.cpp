/*
 * Picks the light that serves as the sun and converts it to the plain struct the renderer takes,
 * limiting its numbers on the way. Scene-wide ambient and fog take another path, from the
 * component to the shared render settings.
 */
#include "platform/render/light_component.h"

#include <algorithm>

#include "platform/core/world.h"
#include "platform/render/quality.h"

namespace bs {

Light* Light::sun(World& world) {
  for (Object* o : world.allObjects()) {
    if (!o->activeInHierarchy()) continue;
    for (Light* l : o->getComponents<Light>())
      if (l->isActiveAndEnabled()) return l;
  }
  return nullptr;
}

DirectionalLight Light::toDirectional() const {
  DirectionalLight d;
  d.direction = transform().forward();
  d.color = color;
  d.intensity = std::max(0.0f, intensity);
  // None clears both flags, Hard sets only `shadows`, and Soft sets both.
  d.shadows = shadows != LightShadows::None;
  d.softShadows = shadows == LightShadows::Soft;
  d.shadowStrength = std::clamp(shadowStrength, 0.0f, 1.0f);
  return d;
}

void Light::reflect(TypeBuilder<Light>& t) {
  t.field("color", &Light::color)
      .field("intensity", &Light::intensity)
      .field("shadows", &Light::shadows)
      .field("shadowStrength", &Light::shadowStrength);
}
// The names follow the order of the enumerators and must be kept in step with them.
static const bool lightShadowNames = registerEnum<LightShadows>({"None", "Hard", "Soft"});
BS_REFLECT(Light);

void SceneLighting::onEnable() {
  // The fields are sent on enabling; nothing in this component sends later edits.
  RenderSettings::setAmbientLight(ambientLight);
  RenderSettings::setFogDensity(std::max(0.0f, fogDensity));
}

void SceneLighting::onDisable() { RenderSettings::reset(); }

void SceneLighting::reflect(TypeBuilder<SceneLighting>& t) {
  t.field("ambientLight", &SceneLighting::ambientLight).field("fogDensity", &SceneLighting::fogDensity);
}
BS_REFLECT(SceneLighting);

}  // namespace bs

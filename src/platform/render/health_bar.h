#pragma once
// The HealthBar component: a world-space slider above its object that always faces the camera.
// `value` in [0, 1] is the filled part, growing from the bar's left end as the player sees it.
#include "platform/render/render_component.h"

namespace bs {

class HealthBar : public RenderComponent {
 public:
  float value = 1;
  Vec3 offset{0, 2.3f, 0};     // from the object's position, world metres
  Vec2 size{0.9f, 0.12f};      // metres
  Color fillColor{0.25f, 0.85f, 0.25f, 1};
  Color backColor{0.08f, 0.08f, 0.08f, 0.75f};
  bool hideWhenFull = false;   // a full bar clutters a crowd; show it once the unit is hurt

  void setValue(float v);
  void submit(Renderer& renderer) override;

  static void reflect(TypeBuilder<HealthBar>& t);
};

}  // namespace bs

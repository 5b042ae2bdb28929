#pragma once
// The Physics Lab's control panel. The panel's controls call these operations from content:
// the time-scale slider `setTimeScale(value)`, the view drop-down `setView(index)` and the shove
// button `shove()`. Every frame it shows the lab's census on `censusText` ("standing=… fallen=…")
// and the standing share as the fill of `standingFill`.
//
// The views are the children of `views`, in order: the camera takes the pose of the one picked,
// so a new view is an empty object placed in the scene file, not code.
#include "platform/core/reflection.h"

namespace bs {

class Image;
class PhysicsLab;
class Text;

class LabPanel : public Component {
 public:
  // Pushes every standing humanoid's chest away from the middle of the crowd, hard enough to
  // stagger most and floor some. Logs "lab shove pushed=N".
  void shove();
  // 0 pauses the lab; the slider goes to 2.
  void setTimeScale(float scale);
  // Moves the camera to the pose of the index-th child of `views` (out of range: ignored).
  void setView(int index);

  void start() override;
  void update() override;

  static void reflect(TypeBuilder<LabPanel>& t);

 private:
  Ref<PhysicsLab> lab_;
  Ref<Text> censusText_;
  Ref<Text> timeScaleText_;
  Ref<Image> standingFill_;
  Ref<Object> camera_;
  Ref<Object> views_;
  float shoveForce_ = 16000;  // N over one step, as the lab's own blows; the ragdoll scales it down
};

}  // namespace bs

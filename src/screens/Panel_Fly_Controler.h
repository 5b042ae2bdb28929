#pragma once
// The battle scene's prompts and pause panel: the level notice, the video unlock and the diamond
// unlock of a locked roster unit fly in and out ("Up", "Up_return"), the pause panel drops in and
// out ("Down", "Down_return") with the music and effects volume sliders, and the reset button
// restarts the scene. The animator on the same object plays those four states; the end of
// "Up_return" calls Disable_All_Panel, which hides the prompts again.
#include "platform/anim/animator.h"
#include "platform/core/reflection.h"
#include "platform/core/routine.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"

namespace bs {

class Panel_Fly_Controler : public Component {
 public:
  static inline Ref<Panel_Fly_Controler> instance;

  Ref<Object> Panel_Background;
  Ref<Object> Panel_CharAds;
  Ref<Object> Panel_CharDiamond;
  Ref<Text> txtPanel_CharDiamond;
  Ref<Object> Panel_CharLevel;
  Ref<Text> txtPanel_CharLevel;
  Ref<Slider> sliderVolume_Music;
  Ref<Slider> sliderVolume_Voice;
  Ref<Object> Panel_Pause;

  // Game seconds from pausing to the frozen clock (the panel drops in first), and from resuming
  // to the hidden panel (it flies out first).
  static constexpr float kFreezeDelay = 0.6f;
  static constexpr float kHideDelay = 0.4f;

  void awake() override;
  void start() override;

  void Show_Panel_CharLevel(int _level);
  void Show_Panel_CharAds();
  void Show_Panel_CharDiamond(int _diamond);
  void btnExit();
  void btnCharDiamond_unlock();
  void btnCharAds_unlock();
  void Disable_All_Panel();
  void btnPause_Game();
  void btnResume();
  void btnResetGame();
  void sliderVolumeMusic();
  void sliderVolumeVoice();

  static void reflect(TypeBuilder<Panel_Fly_Controler>& t);

 private:
  void FlyUp();
  void FlyUp_return();
  void play(std::string_view state);
  Routine freezeAfter(float seconds);
  Routine hidePauseAfter(float seconds);

  Ref<Animator> myAni;
  // The pending freeze of a pause: a resume within kFreezeDelay stops it.
  RoutineHandle freeze_;
};

}  // namespace bs

#pragma once
// The options screen of the main menu: graphics, sound and camera choices on four panels, one
// shown at a time. Each choice is applied to the platform at once and stored under its own key;
// the menu's first frame applies the stored choices and shows them in the controls.
//
// First run: while no camera move speed is stored (a stored 0 counts as none, so the move-speed
// slider never reaches 0), the settings keys are cleared and seeded from the platform's current
// values and the controls' initial values, in one store transaction. Progress and wallet are kept.
//
// A stored value that no control or platform setting can take (a damaged or hand-edited store)
// is replaced by the platform's current value or clamped to the control's range, with a warning.
#include <string>

#include "platform/core/reflection.h"
#include "platform/ui/dropdown.h"
#include "platform/ui/graphic.h"
#include "platform/ui/slider.h"

namespace bs {

class KeyValueStore;

class Settings : public Component {
 public:
  bool deleteStoredValues = false;  // designer flag: seed the settings again at every first frame

  Ref<Dropdown> qualityDropdown;               // the platform's quality levels, by index
  Ref<Dropdown> antiAliasingDropdown;          // off, 2, 4, 8 samples
  Ref<Dropdown> VsyncDropdown;                 // vertical sync count
  Ref<Dropdown> textureQualityDropdown;        // master texture limit: full, half, quarter, eighth
  Ref<Dropdown> blendWeightsDropdown;          // one, two, four bones
  Ref<Dropdown> anisotropicFilteringDropdown;  // disabled, enabled, forced on
  Ref<Dropdown> shadowCascadesDropdown;        // 0, 2, 4 cascades
  Ref<Dropdown> shadowProjectionDropdown;      // close fit, stable fit
  Ref<Slider> brightnessSlider;                // factor on the scene's ambient light
  Ref<Slider> volumeSlider;                    // master volume, 0 to 1
  Ref<Slider> shadowDistanceSlider;            // metres
  Ref<Slider> camMoveSpeedSlider;              // its minimum must stay above 0
  Ref<Slider> camZoomSpeedSlider;
  Ref<Slider> camMouseSensitivitySlider;
  Ref<Slider> camClampAngleSlider;
  Ref<Object> settingsMenu;
  Ref<Object> generalPanel, musicPanel, lightingPanel, cameraPanel;
  // The tab of each panel: the one whose panel is shown is drawn in selectedTabColor.
  Ref<Image> generalTab, musicTab, lightingTab, cameraTab;
  Color tabColor{0.23f, 0.45f, 0.78f, 1};
  Color selectedTabColor{0.91f, 0.7f, 0.25f, 1};

  // Store keys.
  static constexpr const char* kQualityLevel = "QualityLevel";
  static constexpr const char* kAntiAliasing = "AntiAliasing";
  static constexpr const char* kVsync = "Vsync";
  static constexpr const char* kTextureQuality = "textureQuality";
  static constexpr const char* kBlendWeights = "blendWeights";
  static constexpr const char* kAnisotropicFiltering = "anisotropicFiltering";
  static constexpr const char* kAmbientLight = "ambientLight";
  static constexpr const char* kVolume = "volume";
  static constexpr const char* kShadowDistance = "shadowDistance";
  static constexpr const char* kShadowCascades = "shadowCascades";
  static constexpr const char* kShadowProjection = "shadowProjection";
  static constexpr const char* kCamMoveSpeed = "camMoveSpeed";
  static constexpr const char* kCamZoomSpeed = "camZoomSpeed";
  static constexpr const char* kCamMouseSensitivity = "camMouseSensitivity";
  static constexpr const char* kCamClampAngle = "camClampAngle";

  void start() override;

  void SetQuality(int index);
  void AntiAliasing(int option);
  void VSync(int index);
  void TextureQuality(int index);
  void SetBlendWeights(int index);
  void SetAnisotropicFiltering(int index);
  void SetShadowCascades(int index);
  void SetShadowProjection(int index);
  void SetAmbientLight();
  void SetVolume();
  void Mute();
  void SetShadowDistance();
  void SetCamMoveSpeed();
  void SetCamZoomSpeed();
  void SetCamMouseSensitivity();
  void SetCamClampAngle();

  void openSettingsMenu();
  void closeSettingsMenu();
  void GeneralPanelActive();
  void MusicPanelActive();
  void LightningPanelActive();
  void CameraPanelActive();

  static void reflect(TypeBuilder<Settings>& t);

 private:
  KeyValueStore& store() const;
  void DeleteStoredValues();
  // Each applies its stored value to the platform and shows it in its control.
  void applyCamera();
  void applyQuality();
  void applyChoicesOverQuality();
  void applyAntiAliasing();
  void applyVsync();
  void applyTextureLimit();
  void applyBlendWeights();
  void applyAnisotropicFiltering();
  void applyShadowCascades();
  void applyShadowProjection();
  void applyAmbientLight();
  void applyVolume();
  void applyShadowDistance();
  void showPanel(const Ref<Object>& panel);
  void markShownTab();
};

}  // namespace bs

/*
 * Keeps the player's graphics, sound and camera choices in the key-value store and carries them to
 * the platform and the menu. At start, missing values are filled in, then each apply method reads
 * its key, checks it, sets the platform and shows the result without triggering the widget's
 * handler. Apart from SetQuality, the drop-down handlers store a choice and run the matching apply
 * method; the slider handlers set the value directly and store it. The quality level must be
 * applied before the settings it overwrites.
 */
#include "screens/Settings.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "camera/CamController.h"
#include "platform/audio/audio.h"
#include "platform/core/log.h"
#include "platform/core/time.h"
#include "platform/render/quality.h"
#include "platform/store/store.h"

namespace bs {

void Settings::reflect(TypeBuilder<Settings>& t) {
  t.field("deleteStoredValues", &Settings::deleteStoredValues)
      .field("qualityDropdown", &Settings::qualityDropdown)
      .field("antiAliasingDropdown", &Settings::antiAliasingDropdown)
      .field("VsyncDropdown", &Settings::VsyncDropdown)
      .field("textureQualityDropdown", &Settings::textureQualityDropdown)
      .field("blendWeightsDropdown", &Settings::blendWeightsDropdown)
      .field("anisotropicFilteringDropdown", &Settings::anisotropicFilteringDropdown)
      .field("shadowCascadesDropdown", &Settings::shadowCascadesDropdown)
      .field("shadowProjectionDropdown", &Settings::shadowProjectionDropdown)
      .field("brightnessSlider", &Settings::brightnessSlider)
      .field("volumeSlider", &Settings::volumeSlider)
      .field("shadowDistanceSlider", &Settings::shadowDistanceSlider)
      .field("camMoveSpeedSlider", &Settings::camMoveSpeedSlider)
      .field("camZoomSpeedSlider", &Settings::camZoomSpeedSlider)
      .field("camMouseSensitivitySlider", &Settings::camMouseSensitivitySlider)
      .field("camClampAngleSlider", &Settings::camClampAngleSlider)
      .field("settingsMenu", &Settings::settingsMenu)
      .field("generalPanel", &Settings::generalPanel)
      .field("musicPanel", &Settings::musicPanel)
      .field("lightingPanel", &Settings::lightingPanel)
      .field("cameraPanel", &Settings::cameraPanel)
      .field("generalTab", &Settings::generalTab)
      .field("musicTab", &Settings::musicTab)
      .field("lightingTab", &Settings::lightingTab)
      .field("cameraTab", &Settings::cameraTab)
      .field("tabColor", &Settings::tabColor)
      .field("selectedTabColor", &Settings::selectedTabColor)
      .operation("SetQuality", &Settings::SetQuality)
      .operation("AntiAliasing", &Settings::AntiAliasing)
      .operation("VSync", &Settings::VSync)
      .operation("TextureQuality", &Settings::TextureQuality)
      .operation("SetBlendWeights", &Settings::SetBlendWeights)
      .operation("SetAnisotropicFiltering", &Settings::SetAnisotropicFiltering)
      .operation("SetShadowCascades", &Settings::SetShadowCascades)
      .operation("SetShadowProjection", &Settings::SetShadowProjection)
      .operation("SetAmbientLight", &Settings::SetAmbientLight)
      .operation("SetVolume", &Settings::SetVolume)
      .operation("Mute", &Settings::Mute)
      .operation("SetShadowDistance", &Settings::SetShadowDistance)
      .operation("SetCamMoveSpeed", &Settings::SetCamMoveSpeed)
      .operation("SetCamZoomSpeed", &Settings::SetCamZoomSpeed)
      .operation("SetCamMouseSensitivity", &Settings::SetCamMouseSensitivity)
      .operation("SetCamClampAngle", &Settings::SetCamClampAngle)
      .operation("openSettingsMenu", &Settings::openSettingsMenu)
      .operation("closeSettingsMenu", &Settings::closeSettingsMenu)
      .operation("GeneralPanelActive", &Settings::GeneralPanelActive)
      .operation("MusicPanelActive", &Settings::MusicPanelActive)
      .operation("LightningPanelActive", &Settings::LightningPanelActive)
      .operation("CameraPanelActive", &Settings::CameraPanelActive);
}
BS_REFLECT(Settings);

namespace {

// Anti-aliasing sample counts by drop-down option.
constexpr std::array<int, 4> kSampleCounts = {0, 2, 4, 8};
// The stored number is the position in this table, 0 for one bone up to 2 for four, so reordering
// it would change what stored values mean.
constexpr std::array<SkinWeights, 3> kSkinWeights = {SkinWeights::oneBone, SkinWeights::twoBones, SkinWeights::fourBones};
constexpr int kAnisotropicModes = 3;
constexpr int kShadowProjections = 2;
constexpr int kCascadeOptions = 3;  // 0, 2 or 4 cascades: twice the option
constexpr int kTextureLimits = 4;
constexpr int kVsyncCounts = 3;  // off, every blank, every second blank

void warnStored(const char* key, const std::string& value, const char* fallback) {
  Log::warning(std::string("the stored setting \"") + key + "\" = " + value + " is not a value it can take; " + fallback);
}

// A stored choice in [0, count), or -1 after a warning.
int storedChoice(KeyValueStore& store, const char* key, int count) {
  // A missing key reads as 0, which is a valid option and is accepted without a warning.
  const int v = store.getInt(key, 0);
  if (v >= 0 && v < count) return v;
  warnStored(key, std::to_string(v), "the current one is kept");
  return -1;
}

void show(const Ref<Dropdown>& dropdown, int option) {
  if (Dropdown* d = dropdown.get()) d->setValueWithoutNotify(option);
}

float sliderValue(const Ref<Slider>& slider, float fallback) {
  const Slider* s = slider.get();
  return s ? s->value() : fallback;
}

// The stored value of a slider's setting, within the slider's range: a value outside it is
// clamped and stored again (as a whole number for whole-number keys), after a warning.
float storedSliderValue(KeyValueStore& store, const char* key, const Ref<Slider>& slider, bool wholeNumber = false) {
  const float v = wholeNumber ? float(store.getInt(key, 0)) : store.getFloat(key, 0);
  const Slider* s = slider.get();
  // The slider supplies the limits, so without one the stored value goes through unchecked.
  if (!s) return v;
  const bool inRange = v >= s->minValue && v <= s->maxValue;  // false for NaN too
  if (inRange) return v;
  // NaN is sent to the minimum separately, because its comparisons are false and std::clamp would
  // hand it back. On a slider from 1 to 10, a stored 25 becomes 10 and a stored -3 becomes 1.
  const float clamped = std::isnan(v) ? s->minValue : std::clamp(v, s->minValue, s->maxValue);
  warnStored(key, std::to_string(v), ("it is set to " + std::to_string(clamped)).c_str());
  if (wholeNumber) store.setInt(key, int(clamped));
  else store.setFloat(key, clamped);
  return clamped;
}

void showSlider(const Ref<Slider>& slider, float v) {
  if (Slider* s = slider.get()) s->setValueWithoutNotify(v);
}

// Turns a sample count into its option: 4 gives 2, while a count outside the table, such as 3,
// gives -1.
int optionOf(int samples) {
  for (size_t i = 0; i < kSampleCounts.size(); i++)
    if (kSampleCounts[i] == samples) return int(i);
  return -1;
}

int skinWeightsOption(SkinWeights w) {
  for (size_t i = 0; i < kSkinWeights.size(); i++)
    if (kSkinWeights[i] == w) return int(i);
  return -1;
}

}  // namespace

KeyValueStore& Settings::store() const { return engine().system<KeyValueStore>(); }

// Order matters here: the options are filled before applyQuality selects one, missing values are
// written before the apply methods read them, and the quality level is set before the settings
// that a level overwrites.
void Settings::start() {
  if (Dropdown* quality = qualityDropdown.get()) {
    // The platform's own list names the levels, so the options can never disagree with it.
    quality->clearOptions();
    quality->addOptions(Quality::names());
  }
  // The camera speed serves as the mark of a filled store. A missing key reads as 0 and a stored 0
  // looks the same, so either one resets all the settings.
  if (deleteStoredValues || store().getFloat(kCamMoveSpeed, 0) == 0) DeleteStoredValues();
  applyCamera();
  applyQuality();
  applyAnisotropicFiltering();
  applyBlendWeights();
  applyAntiAliasing();
  applyVsync();
  applyTextureLimit();
  applyAmbientLight();
  applyVolume();
  applyShadowDistance();
  applyShadowCascades();
  applyShadowProjection();
  markShownTab();
}

// Clears the settings' keys and fills them again from the values now in use, taking the sliders'
// positions where sliders exist. It only writes the store; the caller still has to run the apply
// methods.
void Settings::DeleteStoredValues() {
  // Groups the deletes and the writes, so that the store is not left with only part of the
  // settings.
  KeyValueStore::Group group(store());
  for (const char* key : {kQualityLevel, kAntiAliasing, kVsync, kTextureQuality, kBlendWeights, kAnisotropicFiltering,
                          kAmbientLight, kVolume, kShadowDistance, kShadowCascades, kShadowProjection, kCamMoveSpeed,
                          kCamZoomSpeed, kCamMouseSensitivity, kCamClampAngle})
    store().deleteKey(key);
  store().setInt(kQualityLevel, Quality::level());
  store().setInt(kAntiAliasing, Quality::antiAliasing());
  store().setInt(kVsync, Quality::vSyncCount());
  store().setInt(kTextureQuality, Quality::masterTextureLimit());
  store().setFloat(kAmbientLight, sliderValue(brightnessSlider, RenderSettings::ambientBrightness()));
  store().setFloat(kVolume, sliderValue(volumeSlider, Audio::listenerVolume()));
  store().setInt(kShadowDistance, int(sliderValue(shadowDistanceSlider, Quality::shadowDistance())));
  // The option is stored, half the cascade count: 4 cascades are kept as 2, and
  // applyShadowCascades doubles it again.
  store().setInt(kShadowCascades, Quality::shadowCascades() / 2);
  store().setFloat(kCamMoveSpeed, sliderValue(camMoveSpeedSlider, CamController::movespeed));
  store().setFloat(kCamZoomSpeed, sliderValue(camZoomSpeedSlider, CamController::zoomSpeed));
  store().setFloat(kCamMouseSensitivity, sliderValue(camMouseSensitivitySlider, CamController::mouseSensitivity));
  store().setFloat(kCamClampAngle, sliderValue(camClampAngleSlider, CamController::clampAngle));
  if (const int w = skinWeightsOption(Quality::skinWeights()); w >= 0) store().setInt(kBlendWeights, w);
  store().setInt(kAnisotropicFiltering, int(Quality::anisotropicFiltering()));
  store().setInt(kShadowProjection, int(Quality::shadowProjection()));
}

void Settings::applyCamera() {
  struct CameraValue {
    const char* key;
    // A reference to the camera's static value, so assigning through a const CameraValue still
    // changes the camera.
    float& value;
    const Ref<Slider>& slider;
  };
  for (const CameraValue& c : {CameraValue{kCamMoveSpeed, CamController::movespeed, camMoveSpeedSlider},
                               CameraValue{kCamZoomSpeed, CamController::zoomSpeed, camZoomSpeedSlider},
                               CameraValue{kCamMouseSensitivity, CamController::mouseSensitivity, camMouseSensitivitySlider},
                               CameraValue{kCamClampAngle, CamController::clampAngle, camClampAngleSlider}}) {
    c.value = storedSliderValue(store(), c.key, c.slider);
    showSlider(c.slider, c.value);
  }
}

// Unlike the other drop-down choices, an unusable level is replaced in the store by the current
// one, so the warning does not come back at the next start.
void Settings::applyQuality() {
  int level = storedChoice(store(), kQualityLevel, int(Quality::levels().size()));
  if (level < 0) {
    level = Quality::level();
    store().setInt(kQualityLevel, level);
  }
  Quality::setLevel(level);
  show(qualityDropdown, level);
}

// Reads the choices back from the store, so they outlast a change of level without being
// remembered anywhere else. A setting that a quality level also controls belongs in this list;
// brightness, volume and the camera are not in it.
void Settings::applyChoicesOverQuality() {
  applyBlendWeights();
  applyAntiAliasing();
  applyVsync();
  applyTextureLimit();
  applyAnisotropicFiltering();
  applyShadowDistance();
  applyShadowCascades();
  applyShadowProjection();
}

// The stored number is a sample count, not an option, so it is checked against the table rather
// than a range: 4 is accepted, while 3 is refused and leaves the platform's value alone.
void Settings::applyAntiAliasing() {
  const int samples = store().getInt(kAntiAliasing, 0);
  const int option = optionOf(samples);
  if (option < 0) {
    warnStored(kAntiAliasing, std::to_string(samples), "the current one is kept");
  } else {
    Quality::setAntiAliasing(samples);
  }
  // Shows what the platform reports instead of what was asked for, so the drop-down agrees with
  // the setting in use.
  show(antiAliasingDropdown, optionOf(Quality::antiAliasing()));
}

// The option and the count are the same number here. A refused value leaves the current count, and
// the drop-down returns to it.
void Settings::applyVsync() {
  if (const int v = storedChoice(store(), kVsync, kVsyncCounts); v >= 0) Quality::setVSyncCount(v);
  show(VsyncDropdown, Quality::vSyncCount());
}

void Settings::applyTextureLimit() {
  if (const int v = storedChoice(store(), kTextureQuality, kTextureLimits); v >= 0) Quality::setMasterTextureLimit(v);
  show(textureQualityDropdown, Quality::masterTextureLimit());
}

void Settings::applyBlendWeights() {
  if (const int v = storedChoice(store(), kBlendWeights, int(kSkinWeights.size())); v >= 0) Quality::setSkinWeights(kSkinWeights[size_t(v)]);
  show(blendWeightsDropdown, skinWeightsOption(Quality::skinWeights()));
}

void Settings::applyAnisotropicFiltering() {
  if (const int v = storedChoice(store(), kAnisotropicFiltering, kAnisotropicModes); v >= 0)
    Quality::setAnisotropicFiltering(AnisotropicFiltering(v));
  show(anisotropicFilteringDropdown, int(Quality::anisotropicFiltering()));
}

// Doubles the option to get the count, 1 for 2 cascades and 2 for 4, and halves it again for the
// drop-down.
void Settings::applyShadowCascades() {
  if (const int v = storedChoice(store(), kShadowCascades, kCascadeOptions); v >= 0) Quality::setShadowCascades(2 * v);
  show(shadowCascadesDropdown, Quality::shadowCascades() / 2);
}

void Settings::applyShadowProjection() {
  if (const int v = storedChoice(store(), kShadowProjection, kShadowProjections); v >= 0)
    Quality::setShadowProjection(ShadowProjection(v));
  show(shadowProjectionDropdown, int(Quality::shadowProjection()));
}

void Settings::applyAmbientLight() {
  const float v = storedSliderValue(store(), kAmbientLight, brightnessSlider);
  RenderSettings::setAmbientBrightness(v);
  showSlider(brightnessSlider, v);
}

void Settings::applyVolume() {
  const float v = storedSliderValue(store(), kVolume, volumeSlider);
  Audio::setListenerVolume(v);
  showSlider(volumeSlider, v);
}

// Reads the key as a whole number, because SetShadowDistance and DeleteStoredValues write it with
// setInt.
void Settings::applyShadowDistance() {
  Quality::setShadowDistance(storedSliderValue(store(), kShadowDistance, shadowDistanceSlider, true));
  showSlider(shadowDistanceSlider, Quality::shadowDistance());
}

// Checks the index before storing it, so a bad one leaves both the store and the platform
// untouched.
void Settings::SetQuality(int index) {
  if (index < 0 || index >= int(Quality::levels().size())) {
    Log::warning("quality level " + std::to_string(index) + " does not exist; the quality stays as it is");
    return;
  }
  store().setInt(kQualityLevel, index);
  Quality::setLevel(index);
  // A level brings its own values for everything; the player's own choices go back on top.
  applyChoicesOverQuality();
}

// Option 3 stores 8 samples. An option outside the table stores nothing; applyAntiAliasing then
// works from the count stored before and returns the drop-down to the one in use.
void Settings::AntiAliasing(int option) {
  if (option >= 0 && option < int(kSampleCounts.size())) store().setInt(kAntiAliasing, kSampleCounts[size_t(option)]);
  applyAntiAliasing();
}

// Stores first and leaves the check to applyVsync, which warns about a number outside 0 to 2 and
// keeps the current count.
void Settings::VSync(int index) {
  store().setInt(kVsync, index);
  applyVsync();
}

void Settings::TextureQuality(int index) {
  store().setInt(kTextureQuality, index);
  applyTextureLimit();
}

void Settings::SetShadowCascades(int index) {
  store().setInt(kShadowCascades, index);
  applyShadowCascades();
}

void Settings::SetBlendWeights(int index) {
  store().setInt(kBlendWeights, index);
  applyBlendWeights();
}

void Settings::SetAnisotropicFiltering(int index) {
  store().setInt(kAnisotropicFiltering, index);
  applyAnisotropicFiltering();
}

void Settings::SetShadowProjection(int index) {
  store().setInt(kShadowProjection, index);
  applyShadowProjection();
}

// The value is read from the slider, so nothing has to be shown back. Without a slider the
// brightness in use is set and stored again.
void Settings::SetAmbientLight() {
  const float v = sliderValue(brightnessSlider, RenderSettings::ambientBrightness());
  RenderSettings::setAmbientBrightness(v);
  store().setFloat(kAmbientLight, v);
}

void Settings::SetVolume() {
  const float v = sliderValue(volumeSlider, Audio::listenerVolume());
  Audio::setListenerVolume(v);
  store().setFloat(kVolume, v);
}

// Stores 0 like any other level and does not keep the earlier one. The slider is moved without
// notifying, so SetVolume does not run as well.
void Settings::Mute() {
  Audio::setListenerVolume(0);
  store().setFloat(kVolume, 0);
  showSlider(volumeSlider, 0);
}

void Settings::SetShadowDistance() {
  const float v = sliderValue(shadowDistanceSlider, Quality::shadowDistance());
  // At 75.8 the platform uses 75.8 until the next start, which reads 75 from the store.
  Quality::setShadowDistance(v);
  // Whole metres are stored: the next start applies the truncated distance.
  store().setInt(kShadowDistance, int(v));
}

void Settings::SetCamMoveSpeed() {
  CamController::movespeed = sliderValue(camMoveSpeedSlider, CamController::movespeed);
  store().setFloat(kCamMoveSpeed, CamController::movespeed);
}

void Settings::SetCamZoomSpeed() {
  CamController::zoomSpeed = sliderValue(camZoomSpeedSlider, CamController::zoomSpeed);
  store().setFloat(kCamZoomSpeed, CamController::zoomSpeed);
}

void Settings::SetCamMouseSensitivity() {
  CamController::mouseSensitivity = sliderValue(camMouseSensitivitySlider, CamController::mouseSensitivity);
  store().setFloat(kCamMouseSensitivity, CamController::mouseSensitivity);
}

void Settings::SetCamClampAngle() {
  CamController::clampAngle = sliderValue(camClampAngleSlider, CamController::clampAngle);
  store().setFloat(kCamClampAngle, CamController::clampAngle);
}

// Stops game time while the menu is open, so whatever waits in game seconds stands still until
// closeSettingsMenu sets the scale to 1.
void Settings::openSettingsMenu() {
  Time::setTimeScale(0);
  if (Object* menu = settingsMenu.get()) menu->setActive(true);
}

void Settings::closeSettingsMenu() {
  Time::setTimeScale(1);
  if (Object* menu = settingsMenu.get()) menu->setActive(false);
}

// Compares addresses, not contents: panel must be one of the four members itself, as the callers
// below pass. A copy would match none and hide them all. The tabs are coloured afterwards because
// markShownTab looks at which panel is active.
void Settings::showPanel(const Ref<Object>& panel) {
  for (const Ref<Object>* p : {&generalPanel, &musicPanel, &lightingPanel, &cameraPanel})
    if (Object* o = p->get()) o->setActive(p == &panel);
  markShownTab();
}

// Takes the colours from the panels' own state instead of a remembered choice, so start can call
// it and match whichever panel the scene opens with. A missing panel counts as not shown.
void Settings::markShownTab() {
  const std::pair<Ref<Object>*, Ref<Image>*> tabs[] = {
      {&generalPanel, &generalTab}, {&musicPanel, &musicTab}, {&lightingPanel, &lightingTab}, {&cameraPanel, &cameraTab}};
  for (const auto& [panel, tab] : tabs) {
    Object* shown = panel->get();
    if (Image* image = tab->get()) image->color = shown && shown->activeSelf() ? selectedTabColor : tabColor;
  }
}

void Settings::GeneralPanelActive() { showPanel(generalPanel); }
void Settings::MusicPanelActive() { showPanel(musicPanel); }
void Settings::LightningPanelActive() { showPanel(lightingPanel); }
void Settings::CameraPanelActive() { showPanel(cameraPanel); }

}  // namespace bs

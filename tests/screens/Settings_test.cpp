// The options screen on the shipped menu: first-run seeding, each choice applied and stored, the
// stored choices restored at the menu's first frame, and a damaged store met with one warning.
#include "screens/Settings.h"

#include <gtest/gtest.h>

#include <ostream>

#include "platform/core/log.h"
#include "screens/menu_fixture.h"

namespace bs {
namespace {

class SettingsMenu : public testing::MenuTest {
 protected:
  static Dropdown& dropdown(const std::string& panelRow) { return component<Dropdown>("Settings Menu/Box/" + panelRow + "/Dropdown"); }
  static Slider& slider(const std::string& panelRow) { return component<Slider>("Settings Menu/Box/" + panelRow + "/Slider"); }
  // A missing key reads as -12345, which no setting takes, so a key that was never stored cannot
  // pass for a real 0.
  static int storedInt(const char* key) { return store().getInt(key, -12345); }
  static float storedFloat(const char* key) { return store().getFloat(key, -12345); }
};

TEST_F(SettingsMenu, TheFirstRunSeedsTheSettingsFromThePlatformAndTheControlsAndKeepsProgress) {
  // Progress shares the store with the settings, so it is written before the menu seeds them and
  // read back at the end.
  GLOBAL_VALUE::setDiamond(50);
  GLOBAL_VALUE::setCurrentLevel(3);
  Quality::setLevel(4);  // 4 samples, two cascades, four-bone skins
  openMenu();

  EXPECT_EQ(storedInt(Settings::kQualityLevel), 4);
  // Anti-aliasing is stored as a number of samples, while its dropdown counts options: 4 samples
  // are option 2, and 8 are option 3.
  EXPECT_EQ(storedInt(Settings::kAntiAliasing), 4);
  EXPECT_EQ(dropdown("Graphics/Anti-aliasing").value(), 2);
  // Cascades and skin weights are stored as option indices instead: 1 stands for two cascades and
  // 2 for four-bone skins.
  EXPECT_EQ(storedInt(Settings::kShadowCascades), 1);
  EXPECT_EQ(storedInt(Settings::kBlendWeights), 2);
  EXPECT_EQ(storedInt(Settings::kAnisotropicFiltering), 1);
  EXPECT_EQ(storedInt(Settings::kShadowProjection), 1);
  EXPECT_EQ(storedInt(Settings::kVsync), 1);
  EXPECT_EQ(storedInt(Settings::kTextureQuality), 0);
  // From the controls' own values, and applied at once.
  EXPECT_EQ(storedInt(Settings::kShadowDistance), int(slider("Lighting/Shadow distance").value()));
  EXPECT_EQ(Quality::shadowDistance(), slider("Lighting/Shadow distance").value());
  EXPECT_EQ(storedFloat(Settings::kCamMoveSpeed), slider("Camera/Move speed").value());
  EXPECT_EQ(CamController::movespeed, slider("Camera/Move speed").value());
  EXPECT_GT(CamController::movespeed, 0);
  EXPECT_EQ(storedFloat(Settings::kVolume), 1);
  EXPECT_EQ(storedFloat(Settings::kAmbientLight), 1);

  EXPECT_EQ(GLOBAL_VALUE::Diamond(), 50) << "seeding the settings never costs the player progress";
  EXPECT_EQ(GLOBAL_VALUE::CurrentLevel(), 3);
  EXPECT_GT(slider("Camera/Move speed").minValue, 0) << "a stored move speed of 0 would seed again";
}

TEST_F(SettingsMenu, EachChoiceIsAppliedAtOnceAndStoredUnderItsKey) {
  openMenu();
  Settings& s = settings();
  // Setting the control's value drives the whole path a player's choice takes: control, platform
  // setting and store.
  dropdown("Graphics/Anti-aliasing").setValue(3);
  EXPECT_EQ(storedInt(Settings::kAntiAliasing), 8);
  EXPECT_EQ(Quality::antiAliasing(), 8);

  // The index is what gets stored and the count is what gets applied: option 2 means four
  // cascades.
  dropdown("Lighting/Cascades").setValue(2);
  EXPECT_EQ(storedInt(Settings::kShadowCascades), 2);
  EXPECT_EQ(Quality::shadowCascades(), 4);

  // With whole numbers on, the slider could not hold 37.8. The fraction shows that the store cuts
  // it off, giving 37, where rounding would give 38.
  slider("Lighting/Shadow distance").wholeNumbers = false;
  slider("Lighting/Shadow distance").setValue(37.8f);
  EXPECT_FLOAT_EQ(Quality::shadowDistance(), 37.8f) << "applied as chosen";
  EXPECT_EQ(storedInt(Settings::kShadowDistance), 37) << "stored in whole metres";

  slider("Sound/Volume").setValue(0.6f);
  EXPECT_FLOAT_EQ(Audio::listenerVolume(), 0.6f);
  // Muting has to move the slider and the stored value along with the volume, or the three would
  // disagree.
  s.Mute();
  EXPECT_EQ(Audio::listenerVolume(), 0);
  EXPECT_EQ(slider("Sound/Volume").value(), 0);
  EXPECT_EQ(storedFloat(Settings::kVolume), 0);

  slider("Lighting/Brightness").setValue(1.5f);
  EXPECT_FLOAT_EQ(RenderSettings::ambientBrightness(), 1.5f);
  slider("Camera/Zoom speed").setValue(1200);
  EXPECT_EQ(CamController::zoomSpeed, 1200);
  EXPECT_EQ(storedFloat(Settings::kCamZoomSpeed), 1200);
}

TEST_F(SettingsMenu, ANewQualityLevelKeepsThePlayersOwnChoices) {
  openMenu();
  // The choices come before the quality change because a level brings its own values for these
  // settings. Made afterwards, they would hide a level that overwrites them.
  dropdown("Graphics/Anti-aliasing").setValue(3);
  dropdown("Graphics/Skin weights").setValue(0);
  dropdown("Graphics/Vertical sync").setValue(0);
  dropdown("Graphics/Textures").setValue(2);
  dropdown("Graphics/Anisotropic").setValue(2);
  dropdown("Lighting/Cascades").setValue(0);
  dropdown("Lighting/Projection").setValue(0);
  slider("Lighting/Shadow distance").setValue(37);

  dropdown("Graphics/Quality").setValue(0);
  // The level itself must change to 0, so the checks below cannot pass merely because the change
  // was ignored.
  EXPECT_EQ(Quality::level(), 0);
  EXPECT_EQ(storedInt(Settings::kQualityLevel), 0);
  EXPECT_EQ(Quality::antiAliasing(), 8);
  EXPECT_EQ(Quality::skinWeights(), SkinWeights::oneBone);
  EXPECT_EQ(Quality::vSyncCount(), 0);
  EXPECT_EQ(Quality::masterTextureLimit(), 2);
  EXPECT_EQ(Quality::anisotropicFiltering(), AnisotropicFiltering::forceEnable);
  EXPECT_EQ(Quality::shadowCascades(), 0);
  EXPECT_EQ(Quality::shadowProjection(), ShadowProjection::closeFit);
  EXPECT_EQ(Quality::shadowDistance(), 37);
  EXPECT_EQ(dropdown("Graphics/Anti-aliasing").value(), 3) << "the controls still show the choices";
}

TEST_F(SettingsMenu, TheStoredChoicesAreAppliedAndShownAtTheMenusFirstFrame) {
  openMenu();  // seeds
  // Written straight to the store, past the controls, as if an earlier run had left these values.
  // The first menu has already seeded the rest, so no key is missing.
  store().setInt(Settings::kQualityLevel, 1);
  store().setInt(Settings::kAntiAliasing, 8);
  store().setInt(Settings::kShadowCascades, 2);
  store().setInt(Settings::kShadowDistance, 37);
  store().setInt(Settings::kBlendWeights, 0);
  // A volume of 0 is a real choice and must come back as silence, not as an unset value to be
  // seeded with 1.
  store().setFloat(Settings::kVolume, 0);
  store().setFloat(Settings::kCamMoveSpeed, 33);
  store().setFloat(Settings::kCamClampAngle, 45);
  // These settings are static and outlast a scene load. Without the reset, the checks could pass
  // on values left by the first menu.
  testing::restorePlatformSettings();  // as a new run starts
  openMenu();

  EXPECT_EQ(Quality::level(), 1);
  EXPECT_EQ(dropdown("Graphics/Quality").value(), 1);
  // The label is checked as well as the value, since a dropdown could hold the right index and
  // still show the old text.
  EXPECT_EQ(component<Text>("Settings Menu/Box/Graphics/Quality/Dropdown/Label").text, Quality::names()[1]);
  EXPECT_EQ(Quality::antiAliasing(), 8);
  EXPECT_EQ(dropdown("Graphics/Anti-aliasing").value(), 3);
  EXPECT_EQ(Quality::shadowCascades(), 4);
  EXPECT_EQ(Quality::shadowDistance(), 37);
  EXPECT_EQ(Quality::skinWeights(), SkinWeights::oneBone);
  EXPECT_EQ(Audio::listenerVolume(), 0);
  EXPECT_EQ(slider("Sound/Volume").value(), 0);
  EXPECT_EQ(CamController::movespeed, 33);
  EXPECT_EQ(slider("Camera/Move speed").value(), 33);
  EXPECT_EQ(CamController::clampAngle, 45);
}

// One row of the damage table. The stored value is a float for every row and is cut to an int when
// the key holds whole numbers.
struct DamagedCase {
  const char* label;
  const char* key;
  bool isFloat;
  float stored;
  float storedAfter;  // what the store holds once the menu has started
};
// Without this, GoogleTest would print a failing row as raw bytes.
void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.label; }

class DamagedStore : public SettingsMenu, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedStore, AValueNoSettingCanTakeFallsBackWithOneWarning) {
  const DamagedCase& c = GetParam();
  // Seeding first leaves every other key valid, so the damaged one is the only cause for a
  // warning.
  openMenu();  // seeds
  if (c.isFloat) store().setFloat(c.key, c.stored);
  else store().setInt(c.key, int(c.stored));
  testing::restorePlatformSettings();
  // Taken after the reset and before the menu opens, so it holds the platform's own values,
  // untouched by the store.
  const QualityValues before = Quality::current();
  int warnings = 0;
  // Listens only while the menu starts on the damaged store, and is removed before the counter it
  // captures goes out of scope.
  const int listener = Log::addListener([&](LogLevel level, std::string_view line) {
    // The key is matched with its quotes, so a warning about a longer key that contains this one
    // is not counted.
    if (level == LogLevel::warning && line.find(std::string("\"") + c.key + "\"") != std::string_view::npos) warnings++;
  });
  openMenu();
  Log::removeListener(listener);

  EXPECT_EQ(warnings, 1);
  EXPECT_FLOAT_EQ(c.isFloat ? store().getFloat(c.key, -1) : float(store().getInt(c.key, -1)), c.storedAfter);
  // The platform keeps its own value where the stored one maps to nothing.
  EXPECT_EQ(Quality::level(), 3);
  // Checked for every row, not only the one that damages this key: one bad value must not disturb
  // the other settings.
  EXPECT_EQ(Quality::skinWeights(), before.skinWeights);
  EXPECT_EQ(Quality::antiAliasing(), before.antiAliasing);
  EXPECT_GT(CamController::movespeed, 0);
  EXPECT_GE(Audio::listenerVolume(), 0);
  EXPECT_LE(Audio::listenerVolume(), 1);
}

// The store ends up in one of two ways. A quality level, speed, volume or distance out of range is
// replaced by a usable value, so 99 becomes 3 and 100000 becomes 150. The skin weights and
// anti-aliasing rows keep their stored 3, and the platform simply does not take it.
INSTANTIATE_TEST_SUITE_P(
    Table, DamagedStore,
    ::testing::Values(DamagedCase{"unknown_quality_level", Settings::kQualityLevel, false, 99, 3},
                      DamagedCase{"blend_weights_outside_the_mapping", Settings::kBlendWeights, false, 3, 3},
                      DamagedCase{"anti_aliasing_of_three_samples", Settings::kAntiAliasing, false, 3, 3},
                      DamagedCase{"negative_move_speed", Settings::kCamMoveSpeed, true, -5, 1},
                      DamagedCase{"volume_above_full", Settings::kVolume, true, 7, 1},
                      DamagedCase{"shadow_distance_far_out", Settings::kShadowDistance, false, 100000, 150}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(SettingsMenu, PanelsShowOneAtATimeAndOnlyTheShownPanelsTabIsMarked) {
  openMenu();
  Settings& s = settings();
  // Checks all four panels on each call, so a panel left open or a tab left marked fails as surely
  // as a missing one. Each tab has the same name as its panel.
  auto marked = [&](const char* shown) {
    for (const char* panel : {"Graphics", "Sound", "Lighting", "Camera"}) {
      const bool selected = std::string(panel) == shown;
      EXPECT_EQ(at(std::string("Settings Menu/Box/") + panel)->activeSelf(), selected) << panel;
      const Color tab = component<Image>(std::string("Settings Menu/Box/Tabs/") + panel).color;
      EXPECT_EQ(tab, selected ? s.selectedTabColor : s.tabColor) << panel << " tab with " << shown << " shown";
    }
  };
  // If the two colours were equal, the tab checks would pass whichever tab was marked, so the test
  // stops here.
  ASSERT_NE(s.selectedTabColor, s.tabColor);
  s.openSettingsMenu();
  marked("Graphics");  // the panel the menu opens on is marked before any tab is chosen
  s.CameraPanelActive();
  marked("Camera");
  s.MusicPanelActive();
  marked("Sound");
}

}  // namespace
}  // namespace bs

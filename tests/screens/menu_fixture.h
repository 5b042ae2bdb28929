/*
 * Prepares and clears the state a menu test touches, much of it static and so not reset by loading
 * a scene. For that reason the platform settings are restored both before and after each test.
 * Control then passes to openMenu, which must run before settings is used, while the path lookups
 * need any loaded scene with a Canvas. Opening the menu again replaces its objects, so references
 * from the earlier one must be fetched anew.
 */
#pragma once
// The shipped main menu scene, loaded headless on a fresh in-memory store, with the platform
// settings the menu changes put back after each test.
#include <string>

#include "camera/CamController.h"
#include "data/GLOBAL_VALUE.h"
#include "data/LevelData.h"
#include "platform/audio/audio.h"
#include "platform/core/scene_manager.h"
#include "platform/render/quality.h"
#include "platform/store/store.h"
#include "platform/ui/ui_fixture.h"
#include "screens/Menu.h"
#include "screens/Settings.h"

namespace bs::testing {

// Also called in the middle of a test to imitate a new run: the store keeps its contents while the
// live settings go back to their defaults.
inline void restorePlatformSettings() {
  Quality::reset();
  RenderSettings::reset();
  RenderSettings::setAmbientBrightness(1);
  Audio::setListenerVolume(1);
  CamController::movespeed = CamController::kDefaultMoveSpeed;
  CamController::zoomSpeed = CamController::kDefaultZoomSpeed;
  CamController::mouseSensitivity = CamController::kDefaultMouseSensitivity;
  CamController::clampAngle = CamController::kDefaultClampAngle;
}

class MenuTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // The null backend needs no sound device, so the volume can be tested on a machine without
    // one.
    ASSERT_TRUE(Audio::open({Audio::Backend::null}));
    engine().system<KeyValueStore>().close();  // a fresh in-memory store
    LevelData::ActiveGame = 1;
    restorePlatformSettings();
  }
  void TearDown() override {
    UiTest::TearDown();
    engine().system<KeyValueStore>().close();
    restorePlatformSettings();
    Audio::close();
  }

  // Loads the menu and runs its first frame.
  Menu& openMenu() {
    engine().loadSceneNow("Menu");
    step();
    EXPECT_TRUE(Menu::instance);
    return *Menu::instance;
  }
  Settings& settings() { return *Menu::instance->getComponent<Settings>(); }

  // Takes a path below the Canvas and gives null when the Canvas or a part of the path is missing.
  static Object* at(const std::string& path) {
    Object* canvas = Engine::running().world().find("Canvas");
    Transform* t = canvas ? canvas->transform().find(path) : nullptr;
    return t ? &t->object() : nullptr;
  }
  template <class T>
  static T& component(const std::string& path) {
    Object* o = at(path);
    EXPECT_TRUE(o) << path;
    T* c = o ? o->getComponent<T>() : nullptr;
    EXPECT_TRUE(c) << path;
    return *c;
  }
  static KeyValueStore& store() { return Engine::running().system<KeyValueStore>(); }
  void stepSeconds(float seconds) { step(int(seconds * 60 + 0.5f)); }
};

}  // namespace bs::testing

#pragma once
// The small sandbox scene the sandbox tests share.
#include <gtest/gtest.h>

#include <cstdio>

#include "platform/core/scene_manager.h"
#include "platform/input/input.h"
#include "platform/render/camera_component.h"
#include "platform/store/store.h"
#include "platform/ui/text.h"
#include "sandbox/CharacterPlacement_SB.h"
#include "sandbox/Ozo_MenuManager_SB.h"
#include "support/engine_fixture.h"

namespace bs::testing {

// A small sandbox: one flat "Battle ground" over both halves, a camera straight above x = 0, two
// unit kinds with a red and a blue template each, the grid on (catalog gridSize 5, so each side's
// square is 20 m wide, centred on x = ±30) and the match screen with its two coin texts.
class Sandbox : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    engine().system<KeyValueStore>().close();  // a fresh in-memory store
    Input::reset();
    const char* unit = R"({"tag": "%s", "components": [{"type": "Unit", "lives": %d, "damage": 10, "attackTag": "%s"},
                          {"type": "NavMeshAgent", "speed": 2.5, "stoppingDistance": 1.5}],
                          "children": [{"name": "Health", "children": [{"name": "Healthbar", "components": [{"type": "HealthBar"}]}]}]})";
    char text[640];
    const struct { const char* file; const char* tag; int lives; const char* foe; } kinds[] = {
        {"Knights/01_Clubber.json", "Knight", 100, "Enemy"}, {"Knights/02_Giant_P.json", "Knight", 250, "Enemy"},
        {"Enemies/01_Clubber_B.json", "Enemy", 100, "Knight"}, {"Enemies/02_Giant_B.json", "Enemy", 250, "Knight"}};
    for (const auto& k : kinds) {
      std::snprintf(text, sizeof text, unit, k.tag, k.lives, k.foe);
      writeContent(k.file, text);
    }
    writeContent("Level data.json", R"({"asset": "LevelData", "chosenGame": "G_1", "gridSize": 5, "checkRange": 0.5,
      "placeRange": 200, "grid": true, "buttonEffectTime": 0, "list_TabsEnable": [false, false],
      "list_charCosts": [30, 50], "list_Enable1": [true, true],
      "game1": [{"gridSize": 1, "units": ["Enemies/01_Clubber_B"]}]})");
    writeContent("scenes/build.json", R"({"build": ["Sandbox"]})");
    writeContent("scenes/Sandbox.json", R"({"scene": "Sandbox", "objects": [
      {"name": "Ground", "tag": "Battle ground", "position": [0, -0.5, 0],
       "components": [{"type": "BoxCollider", "size": [100, 1, 100]}]},
      {"name": "Main Camera", "tag": "MainCamera", "position": [0, 90, 0], "rotation": [90, 0, 0],
       "components": [{"type": "Camera"}]},
      {"name": "Coins", "components": [{"type": "Text"}]},
      {"name": "Budget", "components": [{"type": "Text"}]},
      {"name": "Side", "components": [{"type": "Text"}]},
      {"name": "Finished", "active": false, "children": [{"name": "Red Win"}, {"name": "Blue Win"}]},
      {"name": "Game", "components": [{"type": "GameManager"}]},
      {"name": "Menu", "components": [{"type": "Ozo_MenuManager_SB", "txtCoinSB": "Coins", "txtCoinSB_Max": "Budget",
                                       "Panel_GameFinished": "Finished"}]},
      {"name": "Controller", "components": [{"type": "CharacterPlacement_SB", "sideText": "Side"}]}]})");
    openSandbox();
  }
  void TearDown() override {
    Input::reset();
    EngineTest::TearDown();
  }
  void openSandbox() {
    SceneManager::loadNow("Sandbox");
    step();
    controller = CharacterPlacement_SB::instance.get();
    ASSERT_NE(controller, nullptr);
  }

  Object& finished() const { return *Ozo_MenuManager_SB::instance->Panel_GameFinished; }
  std::string shown(const char* name) const { return world().find(name)->getComponent<Text>()->text; }
  bool shownChild(const char* name) const { return finished().transform().find(name)->object().activeSelf(); }
  // One press of the primary button over a ground point: down for a frame, then up.
  void clickAt(Vec3 world) {
    Input::moveMouse(Vec2(Camera::main()->worldToScreenPoint(world)));
    Input::setMouseButton(0, true);
    step();
    Input::setMouseButton(0, false);
    step();
  }
  // The placing block after a roster choice is over.
  void readyToPlace() { step(int(0.5f * 60) + 2); }

  CharacterPlacement_SB* controller = nullptr;
};

}  // namespace bs::testing

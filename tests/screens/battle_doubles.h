#pragma once
// Battle controllers as the screens and cameras see them: they hand out panel animators and count
// what is asked of them.
#include <memory>

#include "platform/anim/animator.h"
#include "platform/anim/animator_controller.h"
#include "platform/core/world.h"
#include "screens/BattleScreens.h"

namespace bs::testing {

class FakeCampaign : public Component, public CampaignBattle {
 public:
  Ref<Animator> grid;
  Ref<Animator> leftPanelAnimator;
  int coinsAdded = 0;
  int levelsOpened = 0;

  Animator* gridAnimator() const override { return grid.get(); }
  Animator* sidePanelAnimator() const override { return leftPanelAnimator.get(); }
  void Ozo_MoreCoin(int amount) override { coinsAdded += amount; }
  Routine openLevel() override {
    ++levelsOpened;
    co_await wait(0.5);
  }
};

class FakeSandbox : public Component, public BattlePanels {
 public:
  Ref<Animator> leftPanelAnimator;
  Animator* gridAnimator() const override { return nullptr; }
  Animator* sidePanelAnimator() const override { return leftPanelAnimator.get(); }
};

// An animator on its own object with the panels' bools "show" and "hide panel".
inline Animator& panelAnimator(const std::string& name, bool show, bool hidePanel) {
  static const auto controller = AnimatorController::fromJson(
      nlohmann::json::parse(R"({"controller": "Panels", "parameters": {"show": false, "hide panel": false},
        "layers": [{"default": "Idle", "states": [{"name": "Idle"}]}]})"),
      "Panels");
  Object* o = createObject(name);
  auto& animator = o->addComponent<Animator>();
  animator.controller = controller;
  animator.setBool("show", show);
  animator.setBool("hide panel", hidePanel);
  return animator;
}

}  // namespace bs::testing

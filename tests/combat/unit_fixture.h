#pragma once
// Small hand-built units for the combat tests, written into a scratch content folder.
#include <string>

#include "combat/CombatParts.h"
#include "combat/GameManager.h"
#include "combat/Unit.h"
#include "combat/combat_fixture.h"
#include "platform/anim/animator.h"
#include "platform/nav/nav_mesh_agent.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigidbody.h"
#include "platform/ragdoll/humanoid.h"
#include "platform/ragdoll/ragdoll.h"
#include "platform/ragdoll/ragdoll_controller.h"
#include "platform/render/particle_system.h"

namespace bs::testing {

// Two small unit shapes on the engine's own components: a single-object unit that leaves a dead
// body, and a ragdoll-driven unit (root with the unit object and the ragdoll object as children;
// the ragdoll follows the unit object's bones). Blue variants fight red. The fixture has no
// navmesh, so agents keep the destinations they are given without walking.
class UnitFixture : public CombatTest {
 protected:
  void SetUp() override {
    CombatTest::SetUp();
    // Clip-less states that stand still (speed 0): a test sets the normalized time it needs.
    writeContent("Fighter Animator.json", R"({"controller": "Fighter Animator",
        "parameters": {"Attacking": false, "Start": false},
        "layers": [{"default": "Run", "states": [{"name": "Run", "speed": 0}, {"name": "Idle", "speed": 0}]}]})");
    const char* unitParts = R"(
      "components": [{"type": "Unit", "lives": 100, "damage": 10, "attackTag": "Enemy", "ragdoll": "Units/Corpse"},
                     {"type": "NavMeshAgent", "stoppingDistance": 1.5}, {"type": "Animator", "controller": "Fighter Animator"},
                     {"type": "AudioSource", "playOnAwake": false}],
      "children": [{"name": "Health", "children": [{"name": "Healthbar", "components": [{"type": "HealthBar"}]}]},
                   {"name": "dust", "components": [{"type": "ParticleSystem", "preset": "Dust", "playOnAwake": false}]},
                   {"name": "SpriteShadow"}])";
    writeContent("Units/Corpse.json", R"({"name": "Corpse"})");
    writeContent("Units/Single.json", std::string(R"({"tag": "Knight",)") + unitParts + "}");
    writeContent("Units/SingleBlue.json",
                 R"({"base": "Units/Single", "tag": "Enemy", "components": [{"type": "Unit", "attackTag": "Knight"}]})");
    writeContent("Units/Puppet.json", std::string(R"({"children": [{"name": "Unit", "tag": "Knight",)") + unitParts +
                                          R"(}, {"name": "Ragdoll", "components": [
          {"type": "RagdollController", "target": "Unit", "mode": "kinematic", "skeleton": {"height": 1.8, "mass": 70}}]}]})");
    writeContent("Units/PuppetBlue.json",
                 R"({"base": "Units/Puppet", "children": [{"name": "Unit", "tag": "Enemy",
                     "components": [{"type": "Unit", "attackTag": "Knight"}]}]})");
    // A ragdoll-driven swordsman: the weapon trigger sits in front of the unit object.
    writeContent("Units/Swordsman.json", R"({"base": "Units/Puppet", "children": [{"name": "Unit", "children": [
        {"name": "Weapon", "position": [0, 1, 0.8], "components": [{"type": "Ozo_TriggerPusher_Melee"}]}]}]})");
    writeContent("Units/SwordsmanBlue.json",
                 R"({"base": "Units/Swordsman", "children": [{"name": "Unit", "tag": "Enemy",
                     "components": [{"type": "Unit", "attackTag": "Knight"}]}]})");
    Object* managerObject = createObject("GameManager");
    manager = &managerObject->addComponent<GameManager>();
    writeContent("Blood.json", R"({"components": [{"type": "ParticleSystem", "preset": "Blood", "playOnAwake": false}]})");
    manager->Blood_Prefabs = Resources::load<Template>("Blood");
    manager->BloodGrounds = {Resources::load<Template>("Units/Corpse")};
    manager->isBattleStart = true;
  }

  // Places a unit and returns its Unit component (on the unit object).
  Unit& spawn(const std::string& kind, Vec3 at) {
    Object* root = Resources::load<Template>("Units/" + kind)->instantiate(at, Quat(1, 0, 0, 0));
    Object* holder = GameManager::Ozo_FindChild_Unit_Puppet(root);
    return *holder->getComponent<Unit>();
  }
  // An opponent that is only a tagged marker: enough for the target search.
  Object* marker(const std::string& tag, Vec3 at) {
    Object* o = createObject("marker");
    o->setTag(tag);
    o->transform().setPosition(at);
    return o;
  }
  void fixedSteps(int n = 1) {
    for (int i = 0; i < n; i++) engine().runFixedStep();
  }
  int bloodSpurts() const { return manager->objBlood_Pool ? manager->objBlood_Pool->transform().childCount() : 0; }
  static RagdollController& ragdollOf(Unit& u) {
    return *GameManager::Ozo_Find_PUPPET(&u.transform().root()->object())->getComponent<RagdollController>();
  }
  static NavMeshAgent& agentOf(Unit& u) { return *u.getComponent<NavMeshAgent>(); }
  static Animator& animatorOf(Unit& u) { return *u.getComponent<Animator>(); }
  static ParticleSystem& dustOf(Unit& u) { return *u.transform().find("dust")->object().getComponent<ParticleSystem>(); }

  // A muscle of a ragdoll-driven unit (ragdoll::kPelvis, kChest …) as the physics queries report it.
  static ColliderView muscle(Unit& u, int index) { return viewOf(*ragdollOf(u).muscles()[static_cast<size_t>(index)].collider); }
  // Whether a push has loosened any muscle of the unit's body: a push lets go of the muscle it
  // lands on, a throw of every muscle, for a while.
  static bool pushed(Unit& u) {
    const ragdoll::Ragdoll* rig = ragdollOf(u).rig();
    for (int i = 0; rig && i < rig->muscleCount(); i++) {
      if (rig->musclePin(i) < 1) return true;
    }
    return false;
  }
  // The mean velocity of the unit's muscles: where a push sends the body.
  static Vec3 bodyVelocity(Unit& u) {
    Vec3 sum(0.0f);
    const auto& muscles = ragdollOf(u).muscles();
    for (const auto& m : muscles) sum += m.rigidbody->velocity();
    return muscles.empty() ? sum : sum / static_cast<float>(muscles.size());
  }

  GameManager* manager = nullptr;
};

}  // namespace bs::testing

// Every unit template the game ships, instantiated headless: the object structure the fighting
// code looks things up by, the two sides paired by position, and the roster of kinds the battles
// rely on (melee weapons, a shield, an impact area, an animal, a bomber, shooters and a boss).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "combat/Archer.h"
#include "combat/Archer_Ozo.h"
#include "combat/Arrow.h"
#include "combat/Arrow_explore.h"
#include "combat/GameManager.h"
#include "combat/Ozo_TriggerEnter.h"
#include "combat/Ozo_TriggerPusher_Bomb.h"
#include "combat/Ozo_TriggerPusher_Melee.h"
#include "combat/SpawnOnHit.h"
#include "combat/Unit.h"
#include "combat/i_FireDragon_Attack.h"
#include "platform/anim/animation_clip.h"
#include "platform/anim/animator.h"
#include "platform/audio/audio_source.h"
#include "platform/nav/nav_mesh_agent.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigidbody.h"
#include "platform/ragdoll/ragdoll_controller.h"
#include "platform/render/health_bar.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/particle_system.h"
#include "support/engine_fixture.h"

namespace bs {
namespace {

// Reads the folder in the source tree directly and not through Resources, because the parameter
// lists are built while gtest registers the tests, before a fixture has set up an engine. The stem
// drops the extension, so 01_Name.json gives 01_Name. A missing folder throws.
std::vector<std::string> templateNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(BATTLESIM_SOURCE_DIR) / "content" / folder)) {
    if (entry.path().extension() == ".json") names.push_back(entry.path().stem().string());
  }
  // A directory is listed in no particular order. Sorting gives both sides a comparable order and
  // keeps the list of tests the same from run to run.
  std::sort(names.begin(), names.end());
  return names;
}

// Answers a child only if it hangs directly below the parent. A match found deeper in the tree
// counts as missing, so a part that was moved down a level fails the structure checks.
Object* childNamed(Object& parent, const std::string& name) {
  Transform* t = parent.transform().find(name);
  return t && t->parent() == &parent.transform() ? &t->object() : nullptr;
}

// What tells the two armies apart: the template folder, the tag its units carry and the tag they
// attack.
struct Side {
  std::string folder, tag, attackTag;
};
// The rows mirror each other: the tag of one side is the attack tag of the other. The index into
// this array is the first half of the test parameter, 0 for Knights and 1 for Enemies.
const Side kSides[] = {{"Knights", "Knight", "Enemy"}, {"Enemies", "Enemy", "Knight"}};

class UnitTemplates : public testing::EngineTest {
 protected:
  // A path that does not load is reported with its name and gives null. The report does not end
  // the test, so callers assert on the result before using it.
  Object* spawn(const std::string& path) {
    auto t = Resources::load<Template>(path);
    EXPECT_TRUE(t) << path;
    return t ? t->instantiate(Vec3(0), Quat(1, 0, 0, 0)) : nullptr;
  }
};

// Compares the two sorted lists whole, so one extra, missing or renamed file on either side fails.
// With equal lists, position i means the same kind on both sides.
TEST_F(UnitTemplates, BothSidesHoldTheSameKindsInTheSameOrderWithDisplayNamesAfterThreeCharacters) {
  const auto knights = templateNames("Knights");
  ASSERT_GE(knights.size(), 7u);
  EXPECT_EQ(templateNames("Enemies"), knights);
  std::set<std::string> shown;
  for (const std::string& name : knights) {
    // Asserted first because the lines below read the first three characters and take the rest as
    // the shown name, which must not be empty.
    ASSERT_GT(name.size(), 3u) << name;
    EXPECT_TRUE(std::isdigit(name[0]) && std::isdigit(name[1]) && name[2] == '_') << name;
    // The insert reports false when the name is already in the set. 01_Archer and 07_Archer are
    // different files, yet both would show as Archer, so the second one fails.
    EXPECT_TRUE(shown.insert(name.substr(3)).second) << "two kinds would show as " << name.substr(3);
  }
}

class EveryUnitTemplate : public UnitTemplates, public ::testing::WithParamInterface<std::tuple<int, std::string>> {};

// Checks what both body types share first, then splits on whether the template has a puppet.
// Without one it must be a single object with a dead-body template, and the test ends there; with
// one, the unit and its ragdoll must be siblings under the root.
TEST_P(EveryUnitTemplate, HasTheStructureTheFightingCodeLooksUp) {
  const Side& side = kSides[std::get<0>(GetParam())];
  const std::string path = side.folder + "/" + std::get<1>(GetParam());
  Object* root = spawn(path);
  ASSERT_TRUE(root);
  step();

  Object* unitObject = GameManager::Ozo_FindChild_Unit_Puppet(root);
  Unit* unit = unitObject->getComponent<Unit>();
  ASSERT_TRUE(unit) << path << ": no Unit on the root or its direct children";
  EXPECT_EQ(unitObject->tag(), side.tag) << path;
  EXPECT_EQ(unit->attackTag, side.attackTag) << path;
  EXPECT_GT(unit->lives, 1) << path;
  EXPECT_GT(unit->damage, 0) << path;
  EXPECT_TRUE(unitObject->getComponent<NavMeshAgent>()) << path;
  EXPECT_TRUE(unitObject->getComponent<AudioSource>()) << path;
  EXPECT_TRUE(unitObject->getComponent<Collider>()) << path;

  // The bar is reached in two steps by exact names, Health and then Healthbar, each a direct child
  // of the one before.
  Object* health = childNamed(*unitObject, "Health");
  ASSERT_TRUE(health) << path;
  Object* bar = childNamed(*health, "Healthbar");
  ASSERT_TRUE(bar) << path;
  EXPECT_TRUE(bar->getComponent<HealthBar>()) << path;
  Object* dust = childNamed(*unitObject, "dust");
  ASSERT_TRUE(dust) << path;
  EXPECT_TRUE(dust->getComponent<ParticleSystem>()) << path;
  EXPECT_TRUE(childNamed(*unitObject, "SpriteShadow")) << path;

  // The animator contract, and a blow that lands through the attack clip's event.
  Animator* animator = unitObject->getComponent<Animator>();
  ASSERT_TRUE(animator && animator->controller) << path;
  const AnimatorController& controller = *animator->controller;
  for (const char* parameter : {"Attacking", "Start"}) {
    // The lookup gives an index, negative when the name is missing, so it is asserted before it is
    // used on the parameter list.
    const int i = controller.findParameter(parameter);
    ASSERT_GE(i, 0) << path << " has no parameter " << parameter;
    EXPECT_EQ(controller.parameters()[i].kind, ParameterKind::boolean) << path << " " << parameter;
  }
  ASSERT_FALSE(controller.layers().empty());
  EXPECT_GE(controller.layers()[0].findState("Idle"), 0) << path;
  // Shooters do not strike: a bow archer looses at the end of each loop, a thrower when its clip
  // calls Ozo_Shoot.
  const bool thrower = unitObject->getComponent<Archer_Ozo>() != nullptr;
  const bool shooter = thrower || unitObject->getComponent<Archer>();
  bool landsBlows = false, throws = false;
  // Both flags gather over all states of the first layer, so one clip with the event is enough.
  // States without a clip are skipped, and events in other layers do not count.
  for (const AnimatorState& state : controller.layers()[0].states) {
    if (!state.clip) continue;
    for (const ClipEvent& e : state.clip->events()) {
      landsBlows |= e.operation == "SlapHit_Go";
      throws |= e.operation == "Ozo_Shoot";
    }
  }
  // Shooters are excused from the striking event but not forbidden to have it.
  EXPECT_TRUE(landsBlows || shooter) << path << ": no clip calls SlapHit_Go";
  // An equality and not an implication: it fails for a thrower whose clips never call Ozo_Shoot,
  // and also for any other unit with a clip that does.
  EXPECT_EQ(throws, thrower) << path << ": a thrower's clip, and only a thrower's, calls Ozo_Shoot";
  // The component type is found by its registered name, as its header is not included here. The
  // dead-body checks below do the same.
  EXPECT_TRUE(unitObject->getComponent(*Registry::byName("OnSlapHit"))) << path << ": nothing receives SlapHit_Go";

  Object* ragdollObject = GameManager::Ozo_Find_PUPPET(root);
  // From here to the return the unit has no puppet, and the ragdoll checks after this block would
  // have nothing to read.
  if (!ragdollObject) {
    // An animal: one root that is the unit, leaving a dead body that tosses itself and bursts.
    EXPECT_EQ(unitObject, root) << path;
    EXPECT_FALSE(root->transform().parent());
    ASSERT_TRUE(unit->ragdoll) << path << ": a unit without a ragdoll needs a dead-body template";
    // Set 5 metres from the unit at the origin, so the two bodies do not overlap.
    Object* body = unit->ragdoll->instantiate(Vec3(0, 0, 5), Quat(1, 0, 0, 0));
    EXPECT_TRUE(body->getComponent<Rigidbody>()) << path;
    EXPECT_TRUE(body->getComponent(*Registry::byName("DeleteParticles"))) << path;
    EXPECT_TRUE(body->getComponent(*Registry::byName("Ozo_Multi_Object"))) << path;
    // The pushers strike units only through layer-9 colliders whose body answers hits.
    bool struckByPushers = false;
    for (Collider* c : root->getComponentsInChildren<Collider>()) {
      Rigidbody* owner = c->attachedRigidbody();
      // One collider is enough, but it must meet the whole chain: the ragdoll layer, an attached
      // rigid body, and a MuscleHit on the object that owns that body. The MuscleHit may therefore
      // sit on another object than the collider.
      struckByPushers |=
          c->object().layer() == physics::kRagdollLayer && owner && owner->object().getComponent<MuscleHit>();
    }
    EXPECT_TRUE(struckByPushers) << path << ": bombs and impact areas could never hurt it";
    return;
  }
  EXPECT_EQ(unitObject->transform().parent(), &root->transform()) << path;
  EXPECT_EQ(ragdollObject->transform().parent(), &root->transform()) << path;
  RagdollController* ragdoll = ragdollObject->getComponent<RagdollController>();
  ASSERT_TRUE(ragdoll);
  EXPECT_EQ(ragdoll->target(), unitObject) << path << ": the ragdoll must follow the unit's animated bones";
  ASSERT_FALSE(ragdoll->muscles().empty());
  for (const auto& muscle : ragdoll->muscles()) {
    // Each muscle must pass on its own, so one limb on the wrong layer or without a MuscleHit
    // fails the template. The mesh may sit on the muscle or below it.
    Object* m = muscle.object.get();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->layer(), 9) << path << " " << m->name();
    EXPECT_TRUE(m->getComponent<MuscleHit>()) << path << " " << m->name();
    EXPECT_FALSE(m->getComponentsInChildren<MeshRenderer>().empty()) << path << " " << m->name() << " is not dressed";
  }
  // Weapons swing with the physical arm and only touch: a solid weapon would shove its own body.
  for (auto* pusher : root->getComponentsInChildren<Ozo_TriggerPusher_Melee>()) {
    Collider* c = pusher->getComponent<Collider>();
    ASSERT_TRUE(c) << path;
    EXPECT_TRUE(c->isTrigger()) << path;
    // The MuscleHit is searched for upwards, so the weapon may hang several objects below the
    // hand. A unit without melee weapons skips this loop and passes.
    EXPECT_TRUE(pusher->getComponentInParent<MuscleHit>()) << path << ": the weapon is not held by a muscle";
  }
}

// Pairs every file with the index of its side, for example (0, 01_Name) and (1, 01_Name), so each
// template becomes a test of its own and a failure names it.
std::vector<std::tuple<int, std::string>> everyTemplate() {
  std::vector<std::tuple<int, std::string>> all;
  for (int side = 0; side < 2; side++) {
    for (const std::string& name : templateNames(kSides[side].folder)) all.emplace_back(side, name);
  }
  return all;
}

INSTANTIATE_TEST_SUITE_P(Content, EveryUnitTemplate, ::testing::ValuesIn(everyTemplate()),
                         [](const auto& info) {
                           // Both folders hold the same file names, so the folder goes in front to
                           // keep the test names unique. Characters gtest refuses become
                           // underscores: Knights_01_War-Lord turns into Knights_01_War_Lord.
                           std::string name = kSides[std::get<0>(info.param)].folder + "_" + std::get<1>(info.param);
                           std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
                           return name;
                         });

// Goes over the whole roster once and collects what it finds, judging only at the end: no single
// kind has to meet these demands, but some kind must meet each of them. One unit may satisfy
// several.
TEST_F(UnitTemplates, TheRosterHasMeleeFightersAShieldAnImpactAreaAnAnimalAndABomber) {
  struct Fighter {
    float lives, damage, reach, speed;
    // Orders fighters by all four values in turn, which lets the set drop exact duplicates. Two
    // kinds with equal lives, damage, reach and speed count as one fighter.
    bool operator<(const Fighter& o) const {
      return std::tie(lives, damage, reach, speed) < std::tie(o.lives, o.damage, o.reach, o.speed);
    }
  };
  std::set<Fighter> melee;
  bool shield = false, impact = false, animal = false, bomber = false;
  for (const std::string& name : templateNames("Knights")) {
    Object* root = spawn("Knights/" + name);
    ASSERT_TRUE(root);
    Object* unitObject = GameManager::Ozo_FindChild_Unit_Puppet(root);
    Unit* unit = unitObject->getComponent<Unit>();
    const NavMeshAgent* agent = unitObject->getComponent<NavMeshAgent>();
    const bool puppet = GameManager::Ozo_Find_PUPPET(root) != nullptr;
    // Animals are left out even if they carry a melee pusher, as this set is for ragdoll fighters
    // only.
    if (puppet && !root->getComponentsInChildren<Ozo_TriggerPusher_Melee>().empty()) {
      melee.insert({unit->lives, unit->damage, agent->stoppingDistance(), agent->speed()});
    }
    for (Collider* c : root->getComponentsInChildren<Collider>()) shield |= c->object().compareTag("Shield");
    impact |= puppet && !root->getComponentsInChildren<Ozo_TriggerEnter>().empty();
    animal |= !puppet;
    if (auto* spawner = unitObject->getComponent<SpawnOnHit>(); spawner && spawner->prefab) {
      // The blast has to be instantiated before its components can be looked at. It is placed 30
      // metres away from the unit it belongs to.
      Object* blast = spawner->prefab->instantiate(Vec3(0, 0, 30), Quat(1, 0, 0, 0));
      // Takes both halves: the bomb area on the spawned blast and the fire effect on the unit
      // itself.
      bomber |= blast->getComponent<Ozo_TriggerPusher_Bomb>() && unitObject->getComponent<i_FireDragon_Attack>();
    }
  }
  EXPECT_GE(melee.size(), 3u) << "three ragdoll fighters with weapons that differ in lives, damage, reach or speed";
  std::set<float> lives, damage, reach, speed;
  for (const Fighter& f : melee) {
    lives.insert(f.lives);
    damage.insert(f.damage);
    reach.insert(f.reach);
    speed.insert(f.speed);
  }
  // Stricter than the count above, since the smallest of the four sets must reach three. Three
  // fighters that differ only in lives pass the first check, but here give sizes 3, 1, 1 and 1 and
  // fail.
  EXPECT_GE(std::min({lives.size(), damage.size(), reach.size(), speed.size()}), 3u);
  EXPECT_TRUE(shield) << "a shield collider tagged \"Shield\"";
  EXPECT_TRUE(impact) << "a ragdoll unit whose blow is an impact area";
  EXPECT_TRUE(animal) << "a unit that is not ragdoll-driven";
  EXPECT_TRUE(bomber) << "a unit whose blow sets off a bomb area and a fire effect";
}

// What a shot needs to fly and strike: an Arrow on a rigid body with a trigger; what its
// explosion needs to push: an Arrow_explore.
struct ShotParts {
  // Both start false, which is also the answer for a shot template that is not set.
  bool flies = false, bursts = false;
};
// Instantiates the shot, and its explosion if it names one, only to look at their components. No
// step is run here, so nothing moves or goes off before it is read.
ShotParts shotParts(const std::shared_ptr<Template>& shot) {
  ShotParts parts;
  Object* o = shot ? shot->instantiate(Vec3(0, 50, 0), Quat(1, 0, 0, 0)) : nullptr;
  if (!o) return parts;
  const Collider* trigger = o->getComponent<Collider>();
  const Arrow* arrow = o->getComponent<Arrow>();
  parts.flies = arrow && o->getComponent<Rigidbody>() && trigger && trigger->isTrigger();
  // A shot bursts only if its Arrow names an explosion template and that template carries an
  // Arrow_explore; a plain arrow leaves the flag false.
  if (arrow && arrow->arrowExplosion_refabs) {
    Object* blast = arrow->arrowExplosion_refabs->instantiate(Vec3(0, 50, 0), Quat(1, 0, 0, 0));
    parts.bursts = blast && blast->getComponent<Arrow_explore>();
  }
  return parts;
}

TEST_F(UnitTemplates, TheShootersFireArrowsThatFlyAndSomeBurstAndTheBossDwarfsTheRest) {
  bool bow = false, burstingThrower = false, explosiveCaster = false;
  // Height is read from the navigation agent, not from the mesh, so it is the agent's setting that
  // makes a boss here.
  float tallest = 0, nextTallest = 0;
  for (const std::string& name : templateNames("Knights")) {
    Object* root = spawn("Knights/" + name);
    ASSERT_TRUE(root);
    Object* unitObject = GameManager::Ozo_FindChild_Unit_Puppet(root);
    const float height = unitObject->getComponent<NavMeshAgent>()->height();
    // Keeps the two largest heights in one pass and must run before tallest is raised, or a new
    // tallest would also be taken as the second. Heights 2, 5, 3 leave 2 as second after the 5 and
    // 3 after the 3. The final check then asks 5 >= 1.8 * 3 = 5.4 and fails; two equally tall
    // bosses fail as well.
    nextTallest = std::max(nextTallest, std::min(tallest, height));
    tallest = std::max(tallest, height);
    if (const Archer* archer = unitObject->getComponent<Archer>()) {
      const ShotParts parts = shotParts(archer->arrow);
      EXPECT_TRUE(parts.flies && archer->arrowSpawner) << name << ": an arrow that flies, from a spawn point";
      // A bow archer is told from a caster by its shot: the bow's arrow flies without bursting and
      // also has an arrow shown in the hand, while the caster's bolt bursts.
      bow |= parts.flies && !parts.bursts && archer->animationArrow;
      explosiveCaster |= parts.flies && parts.bursts;
    }
    // A separate check and not an else, because Archer and Archer_Ozo are looked up independently.
    if (const Archer_Ozo* thrower = unitObject->getComponent<Archer_Ozo>()) {
      const ShotParts parts = shotParts(thrower->arrow);
      EXPECT_TRUE(parts.flies && thrower->arrowSpawner) << name << ": a shot that flies, from a spawn point";
      burstingThrower |= parts.bursts;
    }
  }
  EXPECT_TRUE(bow) << "a bow archer with an arrow in its hand";
  EXPECT_TRUE(burstingThrower) << "a thrower whose shots burst";
  EXPECT_TRUE(explosiveCaster) << "a caster whose bolts explode";
  EXPECT_GE(tallest, 1.8f * nextTallest) << "the boss stands far taller than any other kind";
}

}  // namespace
}  // namespace bs

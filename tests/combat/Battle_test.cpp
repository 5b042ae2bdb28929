// Units made of the engine's own components (navmesh agent, animator with an attack clip whose
// event lands the blow, active ragdoll, weapon trigger, health bar) fighting on a real field.
#include <gtest/gtest.h>

#include "combat/GameManager.h"
#include "combat/Ozo_Destroy.h"
#include "combat/Ozo_TriggerPusher_Melee.h"
#include "combat/Unit.h"
#include "platform/core/random.h"
#include "platform/nav/nav_mesh_agent.h"
#include "platform/nav/navigation.h"
#include "platform/nav/nav_ground.h"
#include "platform/nav/nav_mesh_agent.h"
#include "platform/anim/animator.h"
#include "platform/physics/physics.h"
#include "platform/ragdoll/ragdoll_controller.h"
#include "support/engine_fixture.h"

namespace bs {
namespace {

// Lets complete fighters, assembled from content, act on one another and checks what comes of it.
// The controller starts the swing clip when the unit attacks, the clip's event halfway through
// lands the blow, and the damage ends in a limp, untagged body or a replacement one. fight()
// builds a field, runs two lines against each other and sums up the result, while the other tests
// stage a single weapon push or one death by hand. Tags are the shared measure of who is still
// standing, because a fallen unit loses its tag.
constexpr const char* kAttackClip = R"({"clip": "Swing", "length": 0.8, "loop": true,
  "channels": [{"path": "Pelvis/Chest/UpperArm.R", "property": "localRotation",
                "keys": [[0, [-100, 0, 0]], [0.4, [20, 0, 0]], [0.8, [-100, 0, 0]]]}],
  "events": [{"time": 0.4, "operation": "SlapHit_Go"}]})";

// Idle has no clip and so no events: blows can fall only while Attacking holds the state machine
// in Attack. The clip is named by its content path, which must match the file written in SetUp.
constexpr const char* kController = R"({"controller": "Fighter",
  "parameters": {"Attacking": false, "Start": true},
  "layers": [{"default": "Idle", "states": [{"name": "Idle"}, {"name": "Attack", "clip": "anim/Swing"}],
    "transitions": [{"from": "Idle", "to": "Attack", "when": [{"bool": "Attacking", "is": true}]},
                    {"from": "Attack", "to": "Idle", "when": [{"bool": "Attacking", "is": false}]}]}]})";

// The root has no tag or Unit itself; both sit on the child called "Unit", next to the "Ragdoll"
// that names it as target. Lookups such as find("Unit") depend on this layout.
constexpr const char* kSwordsman = R"({
  "children": [
    {"name": "Unit", "tag": "Knight", "components": [
       {"type": "Unit", "lives": 60, "damage": 8, "attackTag": "Enemy"},
       {"type": "NavMeshAgent", "speed": 3, "stoppingDistance": 1.3, "radius": 0.4},
       {"type": "Animator", "controller": "anim/Fighter"},
       {"type": "AudioSource", "playOnAwake": false},
       {"type": "OnSlapHit"}],
     "children": [
       {"name": "Health", "children": [{"name": "Healthbar", "components": [{"type": "HealthBar"}]}]},
       {"name": "dust", "components": [{"type": "ParticleSystem", "preset": "Dust", "playOnAwake": false}]},
       {"name": "Weapon", "position": [0.3, 1.2, 0.8], "components": [
          {"type": "SphereCollider", "isTrigger": true, "radius": 0.45},
          {"type": "Ozo_TriggerPusher_Melee"}]}]},
    {"name": "Ragdoll", "components": [
       {"type": "RagdollController", "target": "Unit", "skeleton": {"height": 1.8, "mass": 70}}]}]})";

class Battle : public testing::EngineTest {
 protected:
  // The blue swordsman overrides just the tag and the attacked side. Lives 60 and damage 8 come
  // from the red one, so neither side has an advantage in numbers.
  void SetUp() override {
    EngineTest::SetUp();
    writeContent("anim/Swing.json", kAttackClip);
    writeContent("anim/Fighter.json", kController);
    writeContent("Units/Swordsman.json", kSwordsman);
    writeContent("Units/SwordsmanBlue.json", R"({"base": "Units/Swordsman", "children": [{"name": "Unit",
        "tag": "Enemy", "components": [{"type": "Unit", "attackTag": "Knight"}]}]})");
    writeContent("Blood.json", R"({"components": [{"type": "ParticleSystem", "preset": "Blood"}]})");
    writeContent("Stain.json", R"({"name": "Stain"})");
  }
  // Navigation is reached through static calls, not through the world. The objects are cleared
  // first and the mesh rebuilt afterwards, so the field of this test is not carried into the next.
  void TearDown() override {
    engine().reset();
    Navigation::rebuild();
    EngineTest::TearDown();
  }

  struct Outcome {
    std::string winner;
    // Stays -1 when the time limit runs out, which is how the tests tell an undecided fight from a
    // finished one.
    double seconds = -1;
    float winnerLives = 0;
    // Compares every member exactly, floats included, so two runs are equal only if they match to
    // the last bit.
    bool operator==(const Outcome&) const = default;
  };

  // Two lines of `perSide` swordsmen 8 m apart; runs until one side has no tagged unit left.
  Outcome fight(uint64_t seed, int perSide, double limitSeconds) {
    // Reset and seed come before anything is created, so that a second fight in the same test
    // begins under the same conditions as the first.
    engine().reset();
    Random::seed(seed);
    Object* ground = createObject("Ground");
    ground->addComponent<MeshCollider>();
    auto& field = ground->addComponent<NavGround>();
    field.shape = NavGround::Shape::plane;
    field.size = Vec3(10, 0, 10);
    ground->transform().setLocalScale(Vec3(5, 1, 5));  // a 50 m field
    // The ground has to be in place and scaled before the rebuild, and the rebuild done before the
    // first agent is spawned onto it.
    Navigation::rebuild();
    Object* managerObject = createObject("GameManager");
    auto& manager = managerObject->addComponent<GameManager>();
    manager.Blood_Prefabs = Resources::load<Template>("Blood");
    manager.BloodGrounds = {Resources::load<Template>("Stain")};
    manager.isBattleStart = true;
    for (int i = 0; i < perSide; i++) {
      // Centres the line on x = 0 with 1.6 m between neighbours: three a side stand at -1.6, 0 and
      // 1.6, and twenty reach from -15.2 to 15.2, still inside the field.
      const float x = (i - (perSide - 1) / 2.0f) * 1.6f;
      Resources::load<Template>("Units/Swordsman")->instantiate(Vec3(x, 0, -4), Quat(1, 0, 0, 0));
      Resources::load<Template>("Units/SwordsmanBlue")->instantiate(Vec3(x, 0, 4), eulerToQuat(Vec3(0, 180, 0)));
    }
    const double start = Time::time();
    Outcome out;
    while (Time::time() - start < limitSeconds) {
      // Sides are counted every half second, so the time is known to that step. If the last of
      // both sides fall within one step, the winner is "none".
      engine().advance(0.5);
      const int knights = world().countWithTag("Knight");
      const int enemies = world().countWithTag("Enemy");
      if (knights > 0 && enemies > 0) continue;
      out.winner = knights > 0 ? "Knight" : enemies > 0 ? "Enemy" : "none";
      out.seconds = Time::time() - start;
      for (Object* o : world().findObjectsWithTag(out.winner)) out.winnerLives += o->getComponent<Unit>()->lives;
      break;
    }
    return out;
  }
};

// After the duel each unit is either alive with the winner's tag or dead with all the marks of a
// fallen one: no tag, the new layer and a limp ragdoll.
TEST_F(Battle, SwordsmenChaseHitBleedAndTheFallenLieLimpAndUntagged) {
  const Outcome out = fight(3, 1, 60);
  ASSERT_GT(out.seconds, 0) << "the duel did not end within a minute";
  // They start 8 m apart and stop at 1.3 m. Closing at 3 m/s each, they need about 1.1 s before
  // the first blow.
  EXPECT_GT(out.seconds, 1) << "they had to walk to each other first";
  int dead = 0;
  for (Unit* u : world().findObjectsOfType<Unit>()) {
    if (!u->dead) {
      EXPECT_EQ(u->object().tag(), out.winner);
      continue;
    }
    dead++;
    // Death comes below one life, not at zero, so a fallen unit may keep a fraction.
    EXPECT_LT(u->lives, 1);
    EXPECT_EQ(u->object().tag(), "Untagged");
    EXPECT_EQ(u->object().layer(), 10);
    EXPECT_TRUE(u->transform().root()->object().getComponentInChildren<RagdollController>()->isDead());
  }
  EXPECT_GE(dead, 1);
  EXPECT_GT(GameManager::instance->objBlood_Pool->transform().childCount(), 0) << "they bled";
}

// The fighters stand 6 m apart with their agents off, and the weapon alone is moved into the
// victim. Whatever it loses therefore comes from the trigger and not from a swing.
TEST_F(Battle, AWeaponSweptIntoABodyDuringABlowPushesThatMuscleAndHurtsItsUnit) {
  Object* ground = createObject("Ground");
  ground->addComponent<MeshCollider>();
  auto& manager = createObject("GameManager")->addComponent<GameManager>();
  manager.isBattleStart = true;
  Object* red = Resources::load<Template>("Units/Swordsman")->instantiate(Vec3(0, 0, -6), Quat(1, 0, 0, 0));
  Object* blue = Resources::load<Template>("Units/SwordsmanBlue")->instantiate(Vec3(0, 0, 0), Quat(1, 0, 0, 0));
  Unit& attacker = *red->transform().find("Unit")->object().getComponent<Unit>();
  Unit& victim = *blue->transform().find("Unit")->object().getComponent<Unit>();
  attacker.getComponent<NavMeshAgent>()->setEnabled(false);  // no navmesh here: hold them still
  victim.getComponent<NavMeshAgent>()->setEnabled(false);
  engine().advance(0.5);
  ASSERT_EQ(attacker.currentTarget.get(), &victim.object());

  Object& weapon = attacker.transform().find("Weapon")->object();
  // A blow too light to throw the body: only the muscle it meets is loosened.
  weapon.getComponent<Ozo_TriggerPusher_Melee>()->forceMax = weapon.getComponent<Ozo_TriggerPusher_Melee>()->forceMin;
  attacker.isHitTarget = true;  // a blow is landing, without the pulse that Hit_Target would count
  weapon.transform().setPosition(Vec3(0, 1.3f, 0));  // into the blue chest
  // Fixed steps are run without frames in between, so physics reports the overlap while the
  // animator gets no chance to land a blow of its own.
  engine().runFixedStep();
  engine().runFixedStep();
  EXPECT_TRUE(victim.isHitBomd);
  EXPECT_LT(victim.lives, 60);
  // One push costs at most 8 x 1.2 = 9.6 lives, which leaves 50.4 or more.
  EXPECT_GE(victim.lives, 60 - 8 * 1.2f - 1e-3f) << "one push however many muscles the sphere met";
  auto* controller = blue->getComponentInChildren<RagdollController>();
  int loosened = 0;
  // Each muscle whose pin is below full strength adds one to the count.
  for (int i = 0; i < controller->rig()->muscleCount(); i++) loosened += controller->rig()->musclePin(i) < 1;
  EXPECT_EQ(loosened, 1);
}

// Follows the other way to die: a unit with a "ragdoll" template is destroyed and a separate body
// takes its place. The manager has to exist beforehand, as the body is filed below its
// obj_Dead_Unit.
TEST_F(Battle, ABeastIsReplacedByABodyThatIsTossedUpAndBurstsIntoDebris) {
  writeContent("Units/Debris.json", R"({"name": "Debris", "components": [
      {"type": "SphereCollider", "radius": 0.15}, {"type": "Rigidbody", "mass": 1}, {"type": "Ozo_Destroy"}]})");
  writeContent("Units/BoarBody.json", R"({"name": "BoarBody", "components": [
      {"type": "BoxCollider", "size": [0.8, 0.8, 1.4], "center": [0, 0.45, 0]}, {"type": "Rigidbody", "mass": 3},
      {"type": "DeleteParticles"}, {"type": "Ozo_Multi_Object", "objPrefabs": "Units/Debris"}]})");
  writeContent("Units/Boar.json", R"({"tag": "Enemy", "components": [
      {"type": "Unit", "lives": 40, "damage": 6, "attackTag": "Knight", "ragdoll": "Units/BoarBody"},
      {"type": "NavMeshAgent", "stoppingDistance": 1.2}, {"type": "Animator", "controller": "anim/Fighter"}],
    "children": [{"name": "Health", "children": [{"name": "Healthbar", "components": [{"type": "HealthBar"}]}]},
                 {"name": "SpriteShadow"}]})");
  Object* ground = createObject("Ground");
  ground->addComponent<MeshCollider>();
  auto& manager = createObject("GameManager")->addComponent<GameManager>();
  Ref<Object> boar = Resources::load<Template>("Units/Boar")->instantiate(Vec3(2, 0, 0), Quat(1, 0, 0, 0));
  engine().advance(0.2);
  // Taken in full, this leaves 0.5 of 40 lives, which is below one and therefore kills.
  boar->getComponent<Unit>()->Take_Damage(39.5f);
  engine().advance(0.1);
  EXPECT_FALSE(boar) << "destroyed at the end of the frame it died in";
  EXPECT_EQ(world().countWithTag("Enemy"), 0);
  Object* body = world().find("BoarBody(Clone)");
  ASSERT_TRUE(body);
  EXPECT_EQ(body->layer(), 10);
  EXPECT_EQ(body->transform().parent(), &manager.obj_Dead_Unit->transform());
  EXPECT_GT(body->getComponent<Rigidbody>()->velocity().y, 0.3f) << "tossed upwards";
  const int pieces = static_cast<int>(world().findObjectsOfType<Ozo_Destroy>().size());
  EXPECT_GE(pieces, 2);
  EXPECT_LE(pieces, 4);
  engine().advance(5.0);
  EXPECT_TRUE(world().findObjectsOfType<Ozo_Destroy>().empty()) << "debris cleans itself up";
}

// A large fight to the finish. A result of "none" would mean that the last of both sides fell in
// the same half second, which this seed must not produce.
TEST_F(Battle, TwentyASideEndsWithOneSideWithoutTaggedUnits) {
  const Outcome out = fight(2, 20, 180);
  ASSERT_GT(out.seconds, 0) << "the battle did not end within three minutes";
  EXPECT_NE(out.winner, "none");
}

TEST_F(Battle, TheSameSeedEndsTheSameWay) {
  const Outcome first = fight(11, 3, 120);
  // Needed before the comparison, because two fights that both ran out of time would have equal,
  // empty results and pass without proving anything.
  ASSERT_GT(first.seconds, 0) << "the skirmish did not end within two minutes";
  EXPECT_EQ(fight(11, 3, 120), first);
}

}  // namespace
}  // namespace bs

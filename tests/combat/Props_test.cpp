// The small effect components: debris bursts, dead-body tosses, timers, scale compensation,
// objects shown at spawn or on a hit.
#include <gtest/gtest.h>

#include <set>

#include "combat/DeleteParticles.h"
#include "combat/GameManager.h"
#include "combat/Indicator_Scale.h"
#include "combat/Ozo_Destroy.h"
#include "combat/Ozo_Multi_Object.h"
#include "combat/SpawnEffect.h"
#include "combat/i_FireDragon_Attack.h"
#include "combat/combat_fixture.h"
#include "platform/render/particle_system.h"
#include "platform/core/random.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigidbody.h"

namespace bs {
namespace {

class Props : public testing::CombatTest {};

// The push a body took in the fixed steps run so far: a free body without gravity or drag keeps
// the velocity a force gave it, F·dt/m for one step.
Vec3 pushOf(const Rigidbody& body) { return body.velocity() * body.mass() / physics::kFixedStep; }

TEST_F(Props, DebrisBurstsIntoTwoToFourCopiesThatDoNotBurstAgain) {
  // A piece carries a burst of its own (of leaves) that must stay switched off on the copies.
  writeContent("Leaf.json", R"({"name": "Leaf"})");
  // Trigger spheres: the copies start in one spot and must not push each other apart.
  writeContent("Piece.json", R"({"components": [{"type": "SphereCollider", "isTrigger": true, "radius": 0.2},
      {"type": "Rigidbody", "mass": 2, "useGravity": false, "angularDrag": 0},
      {"type": "Ozo_Multi_Object", "objPrefabs": "Leaf"}]})");
  writeContent("Debris.json", R"({"components": [{"type": "Ozo_Multi_Object", "objPrefabs": "Piece"}]})");
  auto debris = Resources::load<Template>("Debris");
  // Collects the copy counts seen over all seeds. The comparison at the end fails if one of 2, 3
  // and 4 never comes up, as well as on any other count.
  std::set<int> counts;
  for (uint64_t seed = 1; seed <= 60; seed++) {
    // Removes the source and copies of the seed before, which the search below would otherwise
    // count too. The template is loaded once and used again after each reset.
    engine().reset();
    Random::seed(seed);
    Object* source = debris->instantiate(Vec3(3, 1, 0), Quat(1, 0, 0, 0));
    step(3);
    auto* burst = source->getComponent<Ozo_Multi_Object>();
    // Every piece carries a burst component, and the source still has its own, which is the one
    // taken off: three copies give four components. Those on the copies are switched off, yet the
    // search still finds them.
    const int copies = static_cast<int>(world().findObjectsOfType<Ozo_Multi_Object>().size()) - 1;
    EXPECT_EQ(copies, burst->intNumb);
    // A leaf in the scene would mean that a copy had burst in its turn.
    EXPECT_FALSE(world().find("Leaf(Clone)"));
    counts.insert(copies);
    EXPECT_GE(burst->force, 20.0f);
    EXPECT_LE(burst->force, 50.0f);
    for (auto* copy : world().findObjectsOfType<Ozo_Multi_Object>()) {
      if (copy == burst) continue;
      EXPECT_FALSE(copy->enabled()) << "a copy never bursts";
      const Rigidbody& body = *copy->getComponent<Rigidbody>();
      const Vec3 push = pushOf(body);
      // A force of 30 on the mass of 2 for one step of length dt gives a speed of 15 dt, and
      // pushOf turns that back into 30. A second push in the same direction would show as 60.
      EXPECT_NEAR(glm::length(push), burst->force, 1e-2f) << "thrown once";
      // Not exactly zero, because the thrown copy has already drifted a little in the steps since.
      EXPECT_LT(glm::distance(copy->transform().position(), Vec3(3, 1, 0)), 0.05f) << "from where the source stood";
    }
  }
  EXPECT_EQ(counts, (std::set<int>{2, 3, 4}));
}

TEST_F(Props, DebrisWithIncompleteBoundsOnlyWarns) {
  writeContent("Piece.json", R"({})");
  // ForcePush holds one number where the burst needs a lower and an upper bound. The result has to
  // be no debris at all, not a burst with half a range.
  writeContent("Debris.json", R"({"components": [{"type": "Ozo_Multi_Object", "objPrefabs": "Piece", "ForcePush": [20]}]})");
  Resources::load<Template>("Debris")->instantiate(Vec3(0), Quat(1, 0, 0, 0));
  step(2);
  EXPECT_FALSE(world().find("Piece(Clone)"));
}

TEST_F(Props, DeadBodyJoinsTheDeadAndIsTossedUpwards) {
  Object* manager = createObject("GameManager");
  auto& gm = manager->addComponent<GameManager>();
  // The scene is not reset between seeds, so all twenty bodies gather under the one manager.
  for (uint64_t seed = 1; seed <= 20; seed++) {
    Random::seed(seed);
    Object* body = createObject("Body");
    body->addComponent<SphereCollider>().setIsTrigger(true);  // the bodies of earlier seeds stay about
    auto& rb = body->addComponent<Rigidbody>();
    rb.setUseGravity(false);
    body->addComponent<DeleteParticles>();
    step(3);
    EXPECT_EQ(body->transform().parent(), &gm.obj_Dead_Unit->transform());
    const Vec3 push = pushOf(rb);
    const float strength = glm::length(push);
    // The toss is drawn between 500 and 1000; the extra 0.1 on either side takes up rounding in
    // working the force back from the velocity.
    EXPECT_GE(strength, 499.9f);
    EXPECT_LE(strength, 1000.1f);
    // The upward share of the push is the cosine of its angle to the vertical. At 45 degrees that
    // is about 0.707, so 0.7 leaves a small margin.
    EXPECT_GE(push.y / strength, 0.7f) << "at most 45 degrees off vertical";
    // Without gravity the velocity stays as it is, so a further push in these steps would show as
    // a changed strength.
    step(3);
    EXPECT_NEAR(glm::length(pushOf(rb)), strength, 1e-2f) << "pushed once";
  }
}

TEST_F(Props, SelfDestructRemovesItsObjectFiveGameSecondsAfterStart) {
  // A Ref turns false once its object is destroyed, so it can still be asked afterwards, which a
  // plain pointer could not.
  Ref<Object> o = createObject("Smoke");
  o->addComponent<Ozo_Destroy>();
  // The two advances stop at 4.9 s and 5.1 s, on either side of the five seconds.
  engine().advance(4.9);
  EXPECT_TRUE(o);
  engine().advance(0.2);
  EXPECT_FALSE(o);
}

TEST_F(Props, IndicatorScaleUndoesTheParentScaleOnlyWhenAsked) {
  Object* parent = createObject("Unit");
  parent->transform().setLocalScale(Vec3(2, 4, 0.5f));
  Object* mark = createObject("Indicator", &parent->transform());
  mark->transform().setLocalScale(Vec3(1, 2, 1));
  auto& scaler = mark->addComponent<Indicator_Scale>();
  step(2);
  EXPECT_EQ(mark->transform().localScale(), Vec3(1, 2, 1)) << "start and frames do nothing";
  scaler.ScaleMe();
  // Each axis is divided by the parent's: 1/2, 2/4 and 1/0.5 give (0.5, 0.5, 2). Under the
  // parent's scale the mark then measures (1, 2, 1), as its file-sized numbers say.
  EXPECT_EQ(mark->transform().localScale(), Vec3(0.5f, 0.5f, 2));
  // The component keeps the parent scale it divided by.
  EXPECT_EQ(scaler.demo, Vec3(2, 4, 0.5f));

  Object* loose = createObject("Loose");
  loose->transform().setLocalScale(Vec3(3));
  loose->addComponent<Indicator_Scale>().ScaleMe();
  EXPECT_EQ(loose->transform().localScale(), Vec3(3)) << "no parent: nothing to undo";
}

TEST_F(Props, SpawnAndFireEffectsSwitchTheirObjectsOn) {
  writeContent("Dragon.json", R"({
    "components": [{"type": "SpawnEffect", "objectShows": ["Flash"]},
                   {"type": "i_FireDragon_Attack", "objectShow": ["Flames", "Glow"], "fireParticle": "Fire"}],
    "children": [{"name": "Flash", "active": false}, {"name": "Flames", "active": false},
                 {"name": "Glow"}, {"name": "Fire", "components": [{"type": "ParticleSystem", "playOnAwake": false}]}]})");
  Object* dragon = Resources::load<Template>("Dragon")->instantiate(Vec3(0), Quat(1, 0, 0, 0));
  Object& flames = dragon->transform().find("Flames")->object();
  auto* fire = dragon->transform().find("Fire")->object().getComponent<ParticleSystem>();
  EXPECT_FALSE(dragon->transform().find("Flash")->object().activeSelf());
  step();
  EXPECT_TRUE(dragon->transform().find("Flash")->object().activeSelf()) << "shown at start";
  EXPECT_FALSE(flames.activeSelf()) << "fire waits for a hit";
  // One call does both jobs: it switches the listed objects on and starts the particle effect.
  // "Fire" has playOnAwake off, so it plays only because of the hit.
  dragon->getComponent<i_FireDragon_Attack>()->OnHitTouch();
  EXPECT_TRUE(flames.activeSelf());
  EXPECT_TRUE(fire->isPlaying());
}

}  // namespace
}  // namespace bs

// The game's humanoid clips, played on a skeleton with the ragdoll humanoid's bones (1.8 m, bind
// rotations all identity): they must read as a walk and a blow, with feet on the ground.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/anim/animator.h"
#include "support/engine_fixture.h"

namespace bs {
namespace {

// Takes the blow events of the attack clip.
struct BlowReceiver : Component {
  std::vector<Vec3> handAtBlow;
  // Must be set before the first event arrives, because the handler uses it without a check.
  Ref<Object> hand;
  // Records where the hand is in the world at the moment of the call. The offset is the same as in
  // hand() below, so a blow can be compared with the heights sampled there.
  void SlapHit_Go() { handAtBlow.push_back(hand->transform().transformPoint({0, -0.28f, 0})); }
  static void reflect(TypeBuilder<BlowReceiver>& t) { t.operation("SlapHit_Go", &BlowReceiver::SlapHit_Go); }
};
BS_REFLECT(BlowReceiver);

class HumanoidClips : public testing::EngineTest {
 protected:
  void SetUp() override {
    testing::EngineTest::SetUp();
    unit_ = createObject("Unit");
    // Positions are relative to the parent, so heights add up: a sole rests at 0.95 - 0.03 - 0.42
    // - 0.50 = 0, the ground, and the head at 0.95 + 0.10 + 0.42 = 1.47.
    Object* pelvis = bone("Pelvis", unit_, {0, 0.95f, 0});
    Object* chest = bone("Chest", pelvis, {0, 0.10f, 0});
    head_ = bone("Head", chest, {0, 0.42f, 0});
    // The inner call builds the upper arm, which becomes the forearm's parent. Keeping the forearm
    // is enough, since its world position already includes the upper arm's motion.
    handL_ = bone("Forearm.L", bone("UpperArm.L", chest, {-0.22f, 0.37f, 0}), {0, -0.30f, 0});
    handR_ = bone("Forearm.R", bone("UpperArm.R", chest, {0.22f, 0.37f, 0}), {0, -0.30f, 0});
    shinL_ = bone("Shin.L", bone("Thigh.L", pelvis, {-0.09f, -0.03f, 0}), {0, -0.42f, 0});
    shinR_ = bone("Shin.R", bone("Thigh.R", pelvis, {0.09f, -0.03f, 0}), {0, -0.42f, 0});
    animator_ = &unit_->addComponent<Animator>();
    animator_->controller = Resources::load<AnimatorController>("animations/Humanoid");
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on without a
    // controller.
    ASSERT_TRUE(animator_->controller);
  }

  static Object* bone(const char* name, Object* parent, Vec3 local) {
    Object* o = createObject(name, &parent->transform());
    o->transform().setLocalPosition(local);
    return o;
  }
  static Vec3 sole(Object* shin) { return shin->transform().transformPoint({0, -0.5f, 0}); }
  static Vec3 hand(Object* forearm) { return forearm->transform().transformPoint({0, -0.28f, 0}); }
  std::string state() { return std::string(animator_->currentState().name); }

  Object* unit_ = nullptr;
  Object *head_ = nullptr, *handL_ = nullptr, *handR_ = nullptr, *shinL_ = nullptr, *shinR_ = nullptr;
  Animator* animator_ = nullptr;
};

// The bools keep their values between steps: Attacking wins while Start is still true, clearing it
// falls back to Walk, and Idle then overrides Start.
TEST_F(HumanoidClips, TheControllerFollowsTheUnitsStartAttackingAndIdleBools) {
  animator_->advance(0.1f);
  EXPECT_EQ(state(), "Idle") << "before the battle";
  animator_->setBool("Start", true);
  animator_->advance(0.1f);
  EXPECT_EQ(state(), "Walk");
  animator_->setBool("Attacking", true);
  animator_->advance(0.3f);
  EXPECT_EQ(state(), "Attack");
  animator_->setBool("Attacking", false);
  animator_->advance(0.3f);
  EXPECT_EQ(state(), "Walk");
  animator_->setBool("Idle", true);
  animator_->advance(0.3f);
  EXPECT_EQ(state(), "Idle");
  animator_->setBool("Idle", false);
  animator_->setBool("Start", false);
  animator_->advance(0.3f);
  EXPECT_EQ(state(), "Idle") << "Start false keeps the pre-battle pose";
}

TEST_F(HumanoidClips, WalkingSwingsTheFeetPastEachOtherWithOneFootOnTheGround) {
  animator_->setBool("Start", true);
  animator_->play("Walk");
  // Read after play(), so that it is the length of Walk and not of the state before it.
  const float length = animator_->currentState().length;
  // Each extreme starts on the failing side of its limit, so the last two checks pass only if some
  // sampled pose reaches them.
  float mostAhead = -1, mostBehind = 1;
  for (int i = 0; i < 100; i++) {
    animator_->advance(length / 100);
    const Vec3 l = sole(shinL_), r = sole(shinR_);
    const float ahead = l.z - r.z;  // left foot ahead of the right
    mostAhead = std::max(mostAhead, ahead);
    mostBehind = std::min(mostBehind, ahead);
    EXPECT_GT(std::min(l.y, r.y), -0.03f) << "no foot sinks into the ground, at " << i;
    EXPECT_LT(std::min(l.y, r.y), 0.03f) << "the lower foot carries the body, at " << i;
    const float kneeAhead = shinL_->transform().position().z - shinR_->transform().position().z;
    // Near the crossing the signs are about to flip, so only clear strides are judged. Knees 0.2
    // apart with hands at -0.3 give -0.06, below 0 as required.
    if (std::abs(kneeAhead) > 0.15f) {
      // Each arm swings against its own leg.
      EXPECT_LT((hand(handL_).z - hand(handR_).z) * kneeAhead, 0) << "at " << i;
    }
  }
  EXPECT_GT(mostAhead, 0.4f);
  EXPECT_LT(mostBehind, -0.4f);
}

TEST_F(HumanoidClips, AttackingRaisesTheRightHandOverTheHeadAndLandsTheBlowInFront) {
  auto& receiver = unit_->addComponent<BlowReceiver>();
  receiver.hand = handR_;
  animator_->setBool("Start", true);
  // Needed besides play(), because the controller goes from Attack to Walk when Attacking is false
  // and Start is true.
  animator_->setBool("Attacking", true);
  animator_->play("Attack");
  const float length = animator_->currentState().length;
  float highest = 0;
  for (int i = 0; i < 200; i++) {  // two loops
    animator_->advance(length / 100);
    highest = std::max(highest, hand(handR_).y);
    EXPECT_GT(std::min(sole(shinL_).y, sole(shinR_).y), -0.03f);
    EXPECT_LT(std::min(sole(shinL_).y, sole(shinR_).y), 0.03f);
  }
  EXPECT_GT(highest, head_->transform().position().y + 0.2f) << "the wind-up";
  // Stops on a wrong count, since with an empty list the loop below would check nothing.
  ASSERT_EQ(receiver.handAtBlow.size(), 2u) << "one blow a loop";
  for (const Vec3& h : receiver.handAtBlow) {
    EXPECT_GT(h.z, 0.3f) << "the blow lands in front of the body";
    EXPECT_LT(h.y, highest - 0.3f) << "on the way down";
  }
}

}  // namespace
}  // namespace bs

/*
 * Drives an animator by hand and checks what comes out: events called, child objects posed, fields
 * written and states entered. Clips and controllers are written as JSON content first, then a
 * controller is loaded onto a fresh object, and only then is the clock moved, mostly by calling
 * advance with chosen seconds so that the expected values can be worked out on paper. Small
 * reflected components give the clips something to call and to write by name. Receivers and
 * children are added before the first advance, except where a late arrival is the point of the
 * test.
 */
#include "platform/anim/animator.h"

#include <gtest/gtest.h>

#include "platform/ui/text.h"
#include "support/engine_fixture.h"

namespace bs {
namespace {

// Receives clip events and records them.
struct EventLog : Component {
  // Holds one entry per call in the order received, with the argument written out, so a single
  // comparison checks count, order and arguments.
  std::vector<std::string> calls;
  void hit() { calls.push_back("hit"); }
  void say(int n) { calls.push_back("say " + std::to_string(n)); }
  void note(const std::string& s) { calls.push_back("note " + s); }
  // A clip event finds its receiver by these strings, so they must match the "operation" values in
  // the JSON. The three signatures cover no argument, a number and a text.
  static void reflect(TypeBuilder<EventLog>& t) {
    t.operation("hit", &EventLog::hit).operation("say", &EventLog::say).operation("note", &EventLog::note);
  }
};
BS_REFLECT(EventLog);

// A second receiver type, to see that every component with the operation gets the call.
struct OtherHitReceiver : Component {
  int hits = 0;
  void hit() { hits++; }
  static void reflect(TypeBuilder<OtherHitReceiver>& t) { t.operation("hit", &OtherHitReceiver::hit); }
};
BS_REFLECT(OtherHitReceiver);

// Stands in for a UI rect: a size field for clips to grow.
struct Panel : Component {
  Vec2 size{0, 0};
  // A channel reaches this as "Panel.size", the type's name and then the field's name given here.
  static void reflect(TypeBuilder<Panel>& t) { t.field("size", &Panel::size); }
};
BS_REFLECT(Panel);

// A field declared on a base type, as UI graphics declare their colour.
struct TintBase : Component {
  Color tint{1, 1, 1, 1};
  static void reflect(TypeBuilder<TintBase>& t) { t.field("tint", &TintBase::tint); }
};
BS_REFLECT(TintBase);
struct TintedLabel : TintBase {
  // Declares no field of its own: "TintedLabel.tint" can only be found by following the base link
  // to TintBase.
  static void reflect(TypeBuilder<TintedLabel>& t) { t.base<TintBase>(); }
};
BS_REFLECT(TintedLabel);

// Fixture for driving one animator. A test writes its content, calls makeAnimator, adds children
// and receivers under root_, then advances.
class AnimatorTest : public testing::EngineTest {
 protected:
  // A one-layer controller over one clip, with an Idle state that has no clip.
  void writeOneClip(const std::string& clipJson, const std::string& stateExtra = "") {
    writeContent("anim/Clip.json", clipJson);
    // stateExtra is pasted inside the state's JSON object right after the clip, so it has to bring
    // its own leading comma, as in `, "speed": 0.5`.
    const std::string clipState = R"({"name": "Clip", "clip": "anim/Clip")" + stateExtra + "}";
    writeContent("anim/Ctl.json", R"({"controller": "Ctl", "layers": [{"default": "Clip", "states": [)" + clipState +
                                      R"(, {"name": "Idle"}]}]})");
  }

  // Loads the controller at once, so the content must be written before this call. It does not
  // advance: the first pose and the events at time 0 are still to come when it returns, which
  // leaves room to add children and receivers.
  Animator& makeAnimator(const std::string& controllerPath = "anim/Ctl") {
    root_ = createObject("Unit");
    Animator& a = root_->addComponent<Animator>();
    a.controller = Resources::load<AnimatorController>(controllerPath);
    EXPECT_TRUE(a.controller) << controllerPath;
    return a;
  }

  // Set by makeAnimator and null until then; a further call points it at the newer object.
  Object* root_ = nullptr;
};

// --- Events ---------------------------------------------------------------------------------

struct EventCase {
  // Becomes the suffix of the test's name, so it must be unique in the suite and hold only
  // letters, digits and underscores.
  const char* name;
  float eventTime;
  bool loop;
  std::vector<float> steps;  // seconds per advance
  int expectedFires;
};

// AnimatorTest already brings the gtest base class, so only the parameter interface is added here
// to supply GetParam.
class AnimationEvents : public AnimatorTest, public ::testing::WithParamInterface<EventCase> {};

TEST_P(AnimationEvents, FireOncePerPassOverTheirTime) {
  const EventCase& c = GetParam();
  writeOneClip(R"({"clip": "C", "length": 1, "loop": )" + std::string(c.loop ? "true" : "false") +
               R"(, "events": [{"time": )" + std::to_string(c.eventTime) + R"(, "operation": "hit"}]})");
  Animator& a = makeAnimator();
  // Has to be in place before the first advance, because an event at time 0 fires as the state is
  // entered.
  auto& log = root_->addComponent<EventLog>();
  for (float s : c.steps) a.advance(s);
  EXPECT_EQ(static_cast<int>(log.calls.size()), c.expectedFires);
}

// Round brackets are needed: with braces the vector would be a list of two floats instead of
// `times` copies of `step`.
std::vector<float> repeat(float step, int times) { return std::vector<float>(static_cast<size_t>(times), step); }

// The clip is 1 s long. A step of 2.6 s passes 0.5, 1.5 and 2.5, hence 3. Four steps of 0.25 land
// on 0.5 and then leave it, which must count once. An event at 1.0 fires at 1 and 2 in 2 s of
// steps; one at 0 fires on entering and again at 1. Quarter steps add up exactly in floating
// point, so these cases really do land on the boundary.
INSTANTIATE_TEST_SUITE_P(
    Cases, AnimationEvents,
    ::testing::Values(EventCase{"small_steps_three_loops", 0.5f, true, repeat(0.1f, 30), 3},
                      EventCase{"one_big_step_passes_it_three_times", 0.5f, true, {2.6f}, 3},
                      EventCase{"steps_landing_exactly_on_the_key", 0.5f, true, repeat(0.25f, 4), 1},
                      EventCase{"at_loop_end_each_loop", 1.0f, true, repeat(0.25f, 8), 2},
                      EventCase{"at_the_start_fires_on_entering_and_each_loop_start", 0.0f, true, repeat(0.25f, 4), 2},
                      EventCase{"not_yet_reached", 0.5f, true, repeat(0.1f, 4), 0},
                      EventCase{"without_loop_only_once", 0.5f, false, repeat(0.1f, 30), 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AnimatorTest, EventsCallEveryComponentOfTheObjectThatHasTheOperationWithItsArgument) {
  writeOneClip(R"({"clip": "C", "length": 1, "loop": true, "events": [
    {"time": 0.2, "operation": "hit"}, {"time": 0.4, "operation": "say", "argument": 7},
    {"time": 0.6, "operation": "note", "argument": "left"}]})");
  Animator& a = makeAnimator();
  auto& log = root_->addComponent<EventLog>();
  auto& other = root_->addComponent<OtherHitReceiver>();
  // A child's receiver is not the animator's object.
  auto& childLog = createObject("Child", &root_->transform())->addComponent<EventLog>();
  // One step crosses all three events, so this also shows that they are called in order of time
  // within a step.
  a.advance(0.7f);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"hit", "say 7", "note left"}));
  EXPECT_EQ(other.hits, 1);
  EXPECT_TRUE(childLog.calls.empty());
}

// Switches its animator off from an event.
struct AnimatorSwitch : Component {
  // Runs in the middle of the animator's own advance, while later events of the same step are
  // still due.
  void off() { getComponent<Animator>()->setEnabled(false); }
  static void reflect(TypeBuilder<AnimatorSwitch>& t) { t.operation("off", &AnimatorSwitch::off); }
};
BS_REFLECT(AnimatorSwitch);

TEST_F(AnimatorTest, AnEventThatSwitchesTheAnimatorOffEndsItsStep) {
  writeOneClip(
      R"({"clip": "C", "length": 1, "loop": true, "events": [{"time": 0.1, "operation": "off"}, {"time": 0.2, "operation": "hit"}]})");
  Animator& a = makeAnimator();
  root_->addComponent<AnimatorSwitch>();
  auto& log = root_->addComponent<EventLog>();
  // The step reaches past both events. The one at 0.1 disables the animator, so the one at 0.2
  // must not be called although its time lies within the step.
  a.advance(0.5f);
  EXPECT_FALSE(a.enabled());
  EXPECT_TRUE(log.calls.empty());
}

// --- Time and pose -------------------------------------------------------------------------

TEST_F(AnimatorTest, NormalizedTimeCountsLoopsAndItsFractionIsThePositionInTheLoop) {
  writeOneClip(R"({"clip": "C", "length": 2, "loop": true, "channels": [
    {"path": "Arm", "property": "localPosition", "keys": [[0, [0, 0, 0]], [2, [2, 0, 0]]]}]})",
               R"(, "speed": 0.5)");
  Animator& a = makeAnimator();
  Object* arm = createObject("Arm", &root_->transform());
  a.speed = 2;  // × state speed 0.5: clip time runs at real time
  // The speeds multiply to 1, so 4.5 s pass on a 2 s clip: 4.5 / 2 = 2.25 loops. The fraction 0.25
  // is 0.5 s into the clip, where x has gone from 0 to 0.5.
  a.advance(4.5f);
  const AnimatorStateInfo s = a.currentState(0);
  EXPECT_EQ(s.name, "Clip");
  EXPECT_NEAR(s.normalizedTime, 2.25, 1e-6);
  EXPECT_NEAR(arm->transform().localPosition().x, 0.5f, 1e-5) << "clip time = fraction × length";
}

TEST_F(AnimatorTest, ChannelsInterpolateBetweenKeysOnChildObjectsAndHoldOutsideThem) {
  // A bare property belongs to the object's transform, while "Type.field" names a component on it
  // and a reflected field. Colour keys may be an array or a hex string, and both forms meet in one
  // channel here.
  writeOneClip(R"({"clip": "C", "length": 2, "channels": [
    {"path": "Body/Arm", "property": "localPosition", "keys": [[0.5, [0, 1, 0]], [1.5, [2, 3, 0]]]},
    {"path": "Body/Arm", "property": "localRotation", "keys": [[0, [0, 0, 0]], [1, [0, 90, 0]]]},
    {"path": "Body", "property": "localScale", "keys": [[0, [1, 1, 1]], [1, [3, 1, 1]]]},
    {"path": "Label", "property": "Text.color", "keys": [[0, [1, 0, 0, 0]], [1, "#ff0000ff"]]},
    {"path": "Label", "property": "Panel.size", "keys": [[0, [100, 20]], [1, [200, 40]]]},
    {"path": "Label", "property": "TintedLabel.tint", "keys": [[0, [0, 0, 0, 1]], [1, [1, 1, 1, 1]]]}]})");
  Animator& a = makeAnimator();
  Object* body = createObject("Body", &root_->transform());
  Object* arm = createObject("Arm", &body->transform());
  Object* label = createObject("Label", &root_->transform());
  auto& text = label->addComponent<Text>();
  auto& panel = label->addComponent<Panel>();
  auto& tinted = label->addComponent<TintedLabel>();

  a.advance(0.25f);
  EXPECT_NEAR(arm->transform().localPosition().y, 1, 1e-5) << "held before the first key";
  // Time 1 is halfway between the arm's position keys at 0.5 and 1.5, so (0, 1) and (2, 3) give
  // (1, 2). The rotation and scale channels are at their last keys.
  a.advance(0.75f);  // t = 1
  EXPECT_NEAR(arm->transform().localPosition().x, 1, 1e-5);
  EXPECT_NEAR(arm->transform().localPosition().y, 2, 1e-5);
  EXPECT_NEAR(arm->transform().forward().x, 1, 1e-4) << "yaw 90 turns forward to +x";
  EXPECT_NEAR(body->transform().localScale().x, 3, 1e-5);
  a.advance(-0.5f);         // time never runs backwards
  a.play("Clip", 0, 0.25);  // t = 0.5 of a 2 s clip
  // A step of zero applies the pose of the time just set without moving on. At 0.5 s, alpha is
  // halfway from 0 to 1, the width halfway from 100 to 200 and the yaw halfway to 90.
  a.advance(0);
  EXPECT_NEAR(text.color.a, 0.5f, 1e-5);
  EXPECT_NEAR(text.color.r, 1, 1e-5);
  EXPECT_NEAR(panel.size.x, 150, 1e-3);
  EXPECT_NEAR(tinted.tint.g, 0.5f, 1e-5) << "a field of the component's base type";
  EXPECT_NEAR(glm::degrees(glm::angle(arm->transform().localRotation())), 45, 1e-2);
  // Far beyond the 2 s length; as the clip does not loop, the last key's value stays.
  a.advance(5);
  EXPECT_NEAR(arm->transform().localPosition().x, 2, 1e-5) << "held after the last key";
}

TEST_F(AnimatorTest, ObjectsThatAppearAfterTheFirstPoseAreFoundWithinHalfASecond) {
  writeOneClip(R"({"clip": "C", "length": 1, "loop": true, "channels": [
    {"path": "Pelvis", "property": "localPosition", "keys": [[0, [0, 1, 0]], [1, [0, 1, 0]]]}]})");
  Animator& a = makeAnimator();
  // Quiet because this first step poses a path that has no object yet.
  Log::setQuiet(true);
  a.advance(0.01f);
  Log::setQuiet(false);
  Object* pelvis = createObject("Pelvis", &root_->transform());  // a ragdoll builds its bones late
  // Thirty steps of 1/60 s make up the half second allowed for finding the object. Both keys hold
  // the same height, so the result does not depend on where the clip stands.
  for (int i = 0; i < 30; i++) a.advance(1.0f / 60);
  EXPECT_NEAR(pelvis->transform().localPosition().y, 1, 1e-5);
}

TEST_F(AnimatorTest, RelativePositionChannelsOffsetTheRestPositionInEveryClip) {
  writeContent("anim/Bob.json", R"({"clip": "Bob", "length": 1, "channels": [
    {"path": "Hips", "property": "localPosition", "relative": true, "keys": [[0, [0, 0, 0]], [1, [0, -0.2, 0]]]}]})");
  writeContent("anim/Sway.json", R"({"clip": "Sway", "length": 1, "channels": [
    {"path": "Hips", "property": "localPosition", "relative": true, "keys": [[0, [0.1, 0, 0]]]},
    {"path": "Tall", "property": "localPosition", "relative": true, "restLength": 1, "keys": [[0, [0, -0.1, 0]]]}]})");
  writeContent("anim/Ctl.json", R"({"controller": "Ctl", "layers": [{"states": [
    {"name": "Bob", "clip": "anim/Bob"}, {"name": "Sway", "clip": "anim/Sway"}]}]})");
  Animator& a = makeAnimator();
  Object* hips = createObject("Hips", &root_->transform());
  // Placed before the first advance, since the position found then is the rest that the relative
  // offsets are added to.
  hips->transform().setLocalPosition({0, 0.9f, 0});
  Object* tall = createObject("Tall", &root_->transform());
  tall->transform().setLocalPosition({0, 1.5f, 0});
  // Halfway through Bob the offset is -0.1, so the hips stand at 0.9 - 0.1 = 0.8.
  a.advance(0.5f);
  EXPECT_NEAR(hips->transform().localPosition().y, 0.8f, 1e-5);
  a.play("Sway");
  // Sway keys no height change for the hips, so they return to 0.9; taking Bob's last pose as the
  // rest would leave them at 0.8. For Tall, the offset scales by rest height over restLength: -0.1
  // × 1.5 / 1 = -0.15, and 1.5 - 0.15 = 1.35.
  a.advance(0.1f);
  EXPECT_NEAR(hips->transform().localPosition().y, 0.9f, 1e-5) << "from where it stood, not from the last pose";
  EXPECT_NEAR(hips->transform().localPosition().x, 0.1f, 1e-5);
  EXPECT_NEAR(tall->transform().localPosition().y, 1.35f, 1e-5) << "an offset written for 1 m, on a 1.5 m rest";
}

TEST_F(AnimatorTest, ADisabledAnimatorOrOneOnAnInactiveObjectDoesNotAdvance) {
  writeOneClip(R"({"clip": "C", "length": 1, "loop": true, "events": [{"time": 0.1, "operation": "hit"}]})");
  Animator& a = makeAnimator();
  auto& log = root_->addComponent<EventLog>();
  a.setEnabled(false);
  // Runs whole engine frames, so here the update pass, not the test, decides whether the animator
  // advances.
  step(30);
  EXPECT_EQ(a.currentState().normalizedTime, 0);
  a.setEnabled(true);
  root_->setActive(false);
  step(30);
  EXPECT_EQ(a.currentState().normalizedTime, 0);
  EXPECT_TRUE(log.calls.empty());
  root_->setActive(true);
  Time::setTimeScale(0.5f);
  // Half a second at scale 0.5 is 0.25 s of a 1 s clip. That passes the event at 0.1 once, which
  // shows the clock started from 0 and nothing was saved up while it was off.
  step(30);  // half a second of frames at half speed
  EXPECT_NEAR(a.currentState().normalizedTime, 0.25, 1e-3) << "scaled frame time";
  EXPECT_EQ(log.calls.size(), 1u);
}

TEST_F(AnimatorTest, LaterLayersOverrideTheChannelsTheyKeyByTheirWeightAndCrossFadesBlendPoses) {
  writeContent("anim/Low.json", R"({"clip": "Low", "length": 1, "loop": true, "channels": [
    {"path": "Arm", "property": "localPosition", "keys": [[0, [0, 0, 0]]]},
    {"path": "Leg", "property": "localPosition", "keys": [[0, [0, 0, 0]]]}]})");
  writeContent("anim/High.json", R"({"clip": "High", "length": 1, "loop": true, "channels": [
    {"path": "Arm", "property": "localPosition", "keys": [[0, [0, 2, 0]]]}]})");
  // No default is named in either layer, so each starts in its first state: Low in the base and
  // Raised above it.
  writeContent("anim/Ctl.json", R"({"controller": "Ctl", "parameters": {"Up": false}, "layers": [
    {"states": [{"name": "Low", "clip": "anim/Low"}, {"name": "High", "clip": "anim/High"}],
     "transitions": [{"from": "Low", "to": "High", "when": [{"bool": "Up", "is": true}], "duration": 0.4}]},
    {"name": "Arms", "weight": 0.25, "states": [{"name": "Raised", "clip": "anim/High"}]}]})");
  Animator& a = makeAnimator();
  Object* arm = createObject("Arm", &root_->transform());
  Object* leg = createObject("Leg", &root_->transform());
  leg->transform().setLocalPosition({5, 5, 5});
  // Low puts the arm at 0, and the upper layer at weight 0.25 moves it a quarter of the way to 2,
  // giving 0.5. The leg leaves (5, 5, 5) because Low keys it and High does not.
  a.advance(0.1f);
  EXPECT_EQ(a.layerCount(), 2);
  EXPECT_EQ(a.currentState(1).name, "Raised");
  EXPECT_NEAR(arm->transform().localPosition().y, 0.5f, 1e-5) << "a quarter of the way to the upper layer's pose";
  EXPECT_NEAR(leg->transform().localPosition().x, 0, 1e-5) << "what the upper layer does not key stays";

  a.setBool("Up", true);
  // This step only takes the transition and leaves the fade at 0. The next 0.2 of its 0.4 s is
  // then exactly half; had this step counted too, the fade would be at three quarters.
  a.advance(0.1f);  // the fade starts
  a.advance(0.2f);  // halfway
  EXPECT_TRUE(a.isInTransition());
  // Base layer: halfway from 0 to 2 is 1; the upper layer then takes a quarter of the way to 2.
  EXPECT_NEAR(arm->transform().localPosition().y, 1.25f, 1e-5);
  // Brings the fade to 0.5 s, past its 0.4. Both layers now ask for 2, so the weight no longer
  // matters.
  a.advance(0.3f);
  EXPECT_FALSE(a.isInTransition());
  EXPECT_NEAR(arm->transform().localPosition().y, 2, 1e-5);
}

// --- State machine -------------------------------------------------------------------------

class StateMachine : public AnimatorTest {
 protected:
  // The base set-up comes first, as writing content relies on the engine fixture being ready.
  void SetUp() override {
    AnimatorTest::SetUp();
    writeContent("anim/Loop.json", R"({"clip": "Loop", "length": 1, "loop": true})");
    writeContent("anim/Once.json", R"({"clip": "Once", "length": 0.5})");
    // A parameter's starting value sets its kind: false is a bool, 0.0 a float and "trigger" a
    // trigger. "*" leaves from any state. Exit times count in clip lengths, so Jump's exitTime 1
    // falls at 0.5 s.
    writeContent("anim/Ctl.json", R"({"controller": "Ctl",
      "parameters": {"Run": false, "Jump": "trigger", "Speed": 0.0, "Stop": false},
      "layers": [{"default": "Idle", "states": [
          {"name": "Idle", "clip": "anim/Loop"}, {"name": "Run", "clip": "anim/Loop"},
          {"name": "Jump", "clip": "anim/Once"}, {"name": "Sprint", "clip": "anim/Loop"}],
        "transitions": [
          {"from": "Idle", "to": "Run", "when": [{"bool": "Run", "is": true}]},
          {"from": "Run", "to": "Idle", "when": [{"bool": "Run", "is": false}], "duration": 0.2},
          {"from": "Run", "to": "Sprint", "when": [{"float": "Speed", "greater": 5}]},
          {"from": "Sprint", "to": "Run", "when": [{"float": "Speed", "less": 5}]},
          {"from": "*", "to": "Jump", "when": [{"trigger": "Jump"}]},
          {"from": "Jump", "to": "Idle", "exitTime": 1},
          {"from": "*", "to": "Idle", "when": [{"bool": "Stop", "is": true}]}]}]})");
  }
  // Gives the state being entered while a cross-fade runs, since that is the one currentState
  // names.
  std::string state(Animator& a) { return std::string(a.currentState().name); }
};

TEST_F(StateMachine, BoolAndFloatConditionsMoveBetweenStates) {
  Animator& a = makeAnimator();
  EXPECT_EQ(state(a), "Idle");
  a.advance(0.1f);
  EXPECT_EQ(state(a), "Idle");
  a.setBool("Run", true);
  EXPECT_TRUE(a.getBool("Run"));
  a.advance(0.1f);
  EXPECT_EQ(state(a), "Run");
  EXPECT_EQ(a.currentState().normalizedTime, 0) << "a new state starts at its beginning";
  // Run stays true, so the transition back to Idle, listed earlier, does not compete with the one
  // to Sprint.
  a.setFloat("Speed", 6);
  a.advance(0.1f);
  EXPECT_EQ(state(a), "Sprint");
  a.setFloat("Speed", 5);
  a.advance(0.1f);
  EXPECT_EQ(state(a), "Sprint") << "5 is not less than 5";
  a.setFloat("Speed", 4);
  a.advance(0.1f);
  EXPECT_EQ(state(a), "Run");
}

TEST_F(StateMachine, ATriggerFiresOneTransitionAndIsConsumed) {
  Animator& a = makeAnimator();
  a.setTrigger("Jump");
  a.advance(0.1f);
  EXPECT_EQ(state(a), "Jump");
  // Entering Jump used up the previous step, so its clock starts here: 0.3 s of 0.5 is 0.6, short
  // of the exit time. The next 0.3 s brings it to 1.2 and it leaves.
  a.advance(0.3f);
  EXPECT_EQ(state(a), "Jump") << "waits for its exit time";
  a.advance(0.3f);
  EXPECT_EQ(state(a), "Idle");
  // A trigger still set would show here, because the "*" transition would lead from Idle straight
  // back to Jump.
  a.advance(0.1f);
  EXPECT_EQ(state(a), "Idle") << "the trigger was used up";

  a.setTrigger("Jump");
  a.resetTrigger("Jump");
  a.advance(0.1f);
  EXPECT_EQ(state(a), "Idle");
}

TEST_F(AnimatorTest, AnExitTimeBelowOneInALoopingStateIsThatPointOfEveryLoop) {
  writeContent("anim/Loop.json", R"({"clip": "Loop", "length": 1, "loop": true})");
  writeContent("anim/Ctl.json", R"({"controller": "Ctl", "parameters": {"Go": false, "Again": "trigger"}, "layers": [{
    "states": [{"name": "A", "clip": "anim/Loop"}, {"name": "B", "clip": "anim/Loop"}],
    "transitions": [{"from": "A", "to": "B", "when": [{"bool": "Go", "is": true}], "exitTime": 0.5},
                    {"from": "*", "to": "B", "when": [{"trigger": "Again"}], "toSelf": true}]}]})");
  Animator& a = makeAnimator();
  a.advance(0.7f);
  a.setBool("Go", true);
  // Moves A from 0.7 to 0.9 with Go already true. The step does not cross 0.5, so the condition
  // alone is not enough; the 0.7 s that follow reach 1.6 and cross 1.5.
  a.advance(0.2f);
  EXPECT_EQ(a.currentState().name, "A") << "past this loop's point: waits for the next";
  a.advance(0.7f);  // crosses 1.5
  EXPECT_EQ(a.currentState().name, "B");

  // Moves B off its beginning, so that a time of 0 after the trigger can only mean a restart.
  a.advance(0.3f);
  a.setTrigger("Again");
  a.advance(0.1f);
  EXPECT_EQ(a.currentState().name, "B");
  EXPECT_EQ(a.currentState().normalizedTime, 0) << "an any-state transition allowed to restart its own state";
}

TEST_F(StateMachine, AnyStateTransitionsDoNotRestartTheStateTheyLeadTo) {
  Animator& a = makeAnimator();
  a.setBool("Stop", true);
  // Stop remains true, so the "*" transition to Idle has its condition met in both steps. Without
  // "toSelf" it is passed over while Idle is current, and the clock reaches 0.6 instead of going
  // back to 0.
  a.advance(0.3f);
  a.advance(0.3f);
  EXPECT_EQ(state(a), "Idle");
  EXPECT_NEAR(a.currentState().normalizedTime, 0.6, 1e-6);
}

TEST_F(StateMachine, CrossFadesBlendForTheirDurationAndPlayByNameSwitchesAtOnce) {
  Animator& a = makeAnimator();
  a.setBool("Run", true);
  a.advance(0.1f);
  a.setBool("Run", false);
  // Starts the 0.2 s fade from Run to Idle. Idle is the current state from here on, 0.15 s later
  // the fade still runs, and at 0.25 s it is over.
  a.advance(0.1f);
  EXPECT_EQ(state(a), "Idle");
  EXPECT_TRUE(a.isInTransition());
  a.advance(0.15f);
  EXPECT_TRUE(a.isInTransition());
  a.advance(0.1f);
  EXPECT_FALSE(a.isInTransition());

  // Takes effect without an advance: the state, its time and the end of any fade are read straight
  // afterwards. This controller has one layer, and -1 reaches the state there.
  a.play("Sprint", -1, 0.5);
  EXPECT_EQ(state(a), "Sprint");
  EXPECT_NEAR(a.currentState().normalizedTime, 0.5, 1e-6);
  EXPECT_FALSE(a.isInTransition());
  Log::setQuiet(true);
  a.play("Flying");
  Log::setQuiet(false);
  EXPECT_EQ(state(a), "Sprint") << "an unknown state changes nothing";
}

TEST_F(StateMachine, ParametersWorkBeforeTheFirstFrameAndUnknownNamesAnswerFalse) {
  Animator& a = makeAnimator();
  a.setBool("Run", true);
  EXPECT_TRUE(a.getBool("Run"));
  // The calls up to the next setQuiet name a parameter of another kind or one that does not exist.
  // The setter must leave it alone and the getters must answer false or 0.
  Log::setQuiet(true);
  a.setBool("Jump", true);  // a trigger, not a bool
  EXPECT_FALSE(a.getBool("Jump"));
  EXPECT_FALSE(a.getBool("Missing"));
  EXPECT_EQ(a.getFloat("Run"), 0);
  Log::setQuiet(false);
  EXPECT_TRUE(a.hasParameter("Speed"));
  EXPECT_FALSE(a.hasParameter("Missing"));
}

TEST_F(StateMachine, AutomationAndContentReachTheOperationsByName) {
  Animator& a = makeAnimator();
  // Arguments go in a JSON array in the operation's order. play is given only a name here, so its
  // layer and start time can be left out, and the new state shows without an advance.
  EXPECT_TRUE(callOperation(a, "setBool", Json::array({"Run", true})));
  EXPECT_TRUE(callOperation(a, "setFloat", Json::array({"Speed", 2.5})));
  EXPECT_TRUE(callOperation(a, "play", Json::array({"Jump"})));
  EXPECT_TRUE(a.getBool("Run"));
  EXPECT_EQ(a.getFloat("Speed"), 2.5f);
  EXPECT_EQ(state(a), "Jump");
}

}  // namespace
}  // namespace bs

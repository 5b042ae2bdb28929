/*
 * Moves the object and component model on frame by frame and checks which hooks arrive, how often
 * and in what order. A recorder component appends one labelled entry per hook to a static list,
 * which the fixture empties before each test; the tests then count entries or compare their
 * positions. destroy() only asks for an object's end and a later step() carries it out, so Ref
 * handles are held across that step and looked at afterwards. Activity, lookups by name, tag and
 * type, world poses and child paths are checked on small trees built in code.
 */
#include "platform/core/object.h"

#include <gtest/gtest.h>

#include "platform/core/reflection.h"
#include "platform/core/world.h"
#include "support/engine_fixture.h"

namespace bs {
namespace {

// Records the hooks it receives, in order.
struct HookRecorder : Component {
  // Shared by all recorders, so hooks of different objects land in one sequence, and the entries
  // outlive the component that wrote them: onDestroy can still be counted once its owner is gone.
  static inline std::vector<std::string> calls;
  // Becomes the prefix of each entry. On an active object addComponent() has run awake and
  // onEnable before it returns, so those two are still logged as "r" when a test sets the label
  // afterwards.
  std::string label = "r";
  void awake() override { calls.push_back(label + ".awake"); }
  void onEnable() override { calls.push_back(label + ".onEnable"); }
  void start() override { calls.push_back(label + ".start"); }
  void update() override { calls.push_back(label + ".update"); }
  void fixedUpdate() override { calls.push_back(label + ".fixedUpdate"); }
  void lateUpdate() override { calls.push_back(label + ".lateUpdate"); }
  void onDisable() override { calls.push_back(label + ".onDisable"); }
  void onDestroy() override { calls.push_back(label + ".onDestroy"); }
  static void reflect(TypeBuilder<HookRecorder>& t) { t.field("label", &HookRecorder::label); }
};
BS_REFLECT(HookRecorder);

// Matches the whole entry, label included; a misspelt name simply counts as 0.
int countOf(const std::string& call) {
  return static_cast<int>(std::count(HookRecorder::calls.begin(), HookRecorder::calls.end(), call));
}

class ObjectModel : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // The list is static and would otherwise carry entries over from the test before, which breaks
    // exact counts and comparisons.
    HookRecorder::calls.clear();
  }
};

TEST_F(ObjectModel, RefToDestroyedObjectTurnsFalseOnlyAfterTheEndOfTheFrame) {
  Object* o = createObject("doomed");
  o->setTag("Enemy");
  Ref<Object> ref(o);
  Ref<HookRecorder> componentRef(o->addComponent<HookRecorder>());
  destroy(o);
  EXPECT_TRUE(ref);
  EXPECT_EQ(ref->tag(), "Enemy");
  EXPECT_EQ(world().findWithTag("Enemy"), o) << "until the flush it still exists and keeps its tag";
  step();
  EXPECT_FALSE(ref);
  // Only the object was named in destroy(), yet a handle to its component dies with it.
  EXPECT_FALSE(componentRef);
  // The slot is reused by a new object, but the old handle stays dead.
  Object* fresh = createObject("fresh");
  EXPECT_FALSE(ref);
  EXPECT_TRUE(Ref<Object>(fresh));
}

#ifndef NDEBUG
// A handle whose target is gone reads as null through get() and `if (ref)`; reaching through it
// is a caller's fault that stops the program at the spot instead of reading through null.
TEST_F(ObjectModel, ReachingThroughAStaleRefStops) {
  Object* o = createObject("gone");
  Ref<Object> ref(o);
  destroy(o);
  step();
  EXPECT_EQ(ref.get(), nullptr);
  // A death test runs its statement in a child process, so the arrow and the star can be tried one
  // after the other; the text is matched against what the child prints as it dies.
  EXPECT_DEATH((void)ref->name(), "target is gone");
  EXPECT_DEATH((void)(*ref).name(), "target is gone");
}
#endif

TEST_F(ObjectModel, DestroyingAParentDestroysItsChildrenAndDeliversOnDestroy) {
  Object* parent = createObject("parent");
  Object* child = createObject("child", &parent->transform());
  // The label is in place long before the teardown, so the two hooks counted below carry "child".
  child->addComponent<HookRecorder>().label = "child";
  Ref<Object> childRef(child);
  destroy(parent);
  step();
  EXPECT_FALSE(childRef);
  EXPECT_EQ(countOf("child.onDisable"), 1);
  EXPECT_EQ(countOf("child.onDestroy"), 1);
}

// Destroys another object when it goes, as a unit's teardown may take its effects with it.
struct TakesAlong : Component {
  Ref<Object> other;
  // Runs while the flush is tearing objects down, so this request arrives in the middle of it; the
  // test below expects the target to be gone within the same step.
  void onDestroy() override { destroy(other.get()); }
  static void reflect(TypeBuilder<TakesAlong>&) {}
};
BS_REFLECT(TakesAlong);

// A battle destroys many roots in one frame; they leave the world together.
TEST_F(ObjectModel, ManyRootsDestroyedInOneFrameEachGoOnceAndTheRestKeepRunning) {
  auto recorded = [](Object* o, const std::string& label) {
    o->addComponent<HookRecorder>().label = label;
    return o;
  };
  Object* a = recorded(createObject("a"), "a");
  Object* aChild = recorded(createObject("aChild", &a->transform()), "aChild");
  Object* b = recorded(createObject("b"), "b");
  Object* takenAlong = recorded(createObject("takenAlong"), "takenAlong");
  // The test never passes takenAlong to destroy() itself; it goes only because b's teardown names
  // it.
  b->addComponent<TakesAlong>().other = takenAlong;
  Object* survivor = recorded(createObject("survivor"), "survivor");
  survivor->setTag("Enemy");
  // Both a and survivor now carry the tag, and a is the older one, so a lookup that still knew a
  // after the step could return it in place of the survivor.
  a->setTag("Enemy");
  std::vector<Ref<Object>> doomed{a, aChild, b, takenAlong};
  // The child is named after its parent, so it is already gone with it when its own turn comes.
  destroy(a);
  destroy(aChild);
  destroy(b);
  step();
  for (const Ref<Object>& ref : doomed) EXPECT_FALSE(ref);
  for (const char* label : {"a", "aChild", "b", "takenAlong"}) {
    // Exactly one also holds for aChild, which is asked to go twice: through its parent and by
    // name.
    EXPECT_EQ(countOf(std::string(label) + ".onDestroy"), 1) << label;
  }
  // Gives the position of the first such entry. A missing entry gives the list's size and would
  // pass as "later", which is why the counts above come first.
  const auto at = [](const std::string& call) {
    return std::find(HookRecorder::calls.begin(), HookRecorder::calls.end(), call) - HookRecorder::calls.begin();
  };
  EXPECT_LT(at("aChild.onDestroy"), at("a.onDestroy")) << "children go first";
  EXPECT_EQ(world().findWithTag("Enemy"), survivor);
  // Compared as a difference, so it does not matter how many updates the survivor had during the
  // step that destroyed the others.
  const int updatesBefore = countOf("survivor.update");
  step();
  EXPECT_EQ(countOf("survivor.update"), updatesBefore + 1);
}

TEST_F(ObjectModel, TimedDestroyWaitsForScaledTime) {
  Ref<Object> ref(createObject("later"));
  // The delay counts scaled seconds: 0.9 pass, 120 frames at scale 0 add nothing, and another 0.2
  // bring the total to 1.1, past the 1.0 asked for.
  destroy(ref.get(), 1.0f);
  engine().advance(0.9);
  EXPECT_TRUE(ref);
  Time::setTimeScale(0);
  engine().advanceFrames(120);
  EXPECT_TRUE(ref) << "paused time does not bring the destroy closer";
  Time::setTimeScale(1);
  engine().advance(0.2);
  EXPECT_FALSE(ref);
}

TEST_F(ObjectModel, StartRunsOnceBeforeTheFirstUpdateAndOnlyWhenEnabled) {
  Object* o = createObject("unit");
  auto& recorder = o->addComponent<HookRecorder>();
  // Switched off before any frame has run, so start is still owed and has to wait for the first
  // frame in which the component is enabled.
  recorder.setEnabled(false);
  step(3);
  EXPECT_EQ(countOf("r.start"), 0);
  EXPECT_EQ(countOf("r.update"), 0);
  recorder.setEnabled(true);
  step(3);
  EXPECT_EQ(countOf("r.start"), 1);
  // Three steps give three updates: start runs in the same frame as the first update and does not
  // cost a frame.
  EXPECT_EQ(countOf("r.update"), 3);
  const auto start = std::find(HookRecorder::calls.begin(), HookRecorder::calls.end(), "r.start");
  const auto update = std::find(HookRecorder::calls.begin(), HookRecorder::calls.end(), "r.update");
  EXPECT_LT(start, update);
  recorder.setEnabled(false);
  recorder.setEnabled(true);
  step();
  EXPECT_EQ(countOf("r.start"), 1);
}

TEST_F(ObjectModel, AwakeAndOnEnableRunAtCreationOnDisableOnDeactivation) {
  Object* o = createObject("o");
  o->addComponent<HookRecorder>();
  // No step() has run yet, so both hooks come from within addComponent().
  EXPECT_EQ(HookRecorder::calls, (std::vector<std::string>{"r.awake", "r.onEnable"}));
  o->setActive(false);
  o->setActive(true);
  EXPECT_EQ(countOf("r.awake"), 1);
  EXPECT_EQ(countOf("r.onDisable"), 1);
  // One from the creation and one from the reactivation; awake is not repeated.
  EXPECT_EQ(countOf("r.onEnable"), 2);
}

TEST_F(ObjectModel, InactiveObjectsGetNoUpdatesAndChildrenFollowTheirParent) {
  Object* parent = createObject("parent");
  Object* child = createObject("child", &parent->transform());
  child->addComponent<HookRecorder>().label = "c";
  step();
  parent->setActive(false);
  // The child's own switch stays on and only the state combined with its ancestors turns off, so
  // reactivating the parent is enough to bring the child back.
  EXPECT_FALSE(child->activeInHierarchy());
  EXPECT_TRUE(child->activeSelf());
  const int updates = countOf("c.update");
  step(2);
  EXPECT_EQ(countOf("c.update"), updates);
  parent->setActive(true);
  EXPECT_TRUE(child->activeInHierarchy());
}

TEST_F(ObjectModel, LookupsSeeActiveObjectsOnlyInCreationOrder) {
  Object* a = createObject("a");
  Object* b = createObject("b");
  Object* c = createObject("c");
  for (Object* o : {a, b, c}) o->setTag("Knight");
  // Added in reverse, so a list ordered by the age of the components would begin with c.
  for (Object* o : {c, b, a}) o->addComponent<HookRecorder>();
  b->setActive(false);
  EXPECT_EQ(world().findObjectsWithTag("Knight"), (std::vector<Object*>{a, c}));
  EXPECT_EQ(world().find("b"), nullptr);
  EXPECT_EQ(world().countWithTag("Knight"), 2);
  const auto recorders = world().findObjectsOfType<HookRecorder>();
  ASSERT_EQ(recorders.size(), 2u);
  EXPECT_EQ(&recorders[0]->object(), a) << "object creation order, not component creation order";
  EXPECT_EQ(&recorders[1]->object(), c);
}

TEST_F(ObjectModel, WorldPoseComposesThroughParents) {
  Object* parent = createObject("parent");
  parent->transform().setPosition({10, 0, 0});
  parent->transform().setEulerAngles({0, 90, 0});
  Object* child = createObject("child", &parent->transform());
  // The parent's 90 degree yaw turns local +Z into world +X, so (0, 0, 2) becomes (2, 0, 0) and,
  // added to the parent's (10, 0, 0), gives x = 12 and z = 0.
  child->transform().setLocalPosition({0, 0, 2});
  const Vec3 p = child->transform().position();
  EXPECT_NEAR(p.x, 12, 1e-4);
  EXPECT_NEAR(p.z, 0, 1e-4);
  // Detaching with true keeps the world pose: x stays 12 and forward stays +X, although the parent
  // that supplied both is no longer above it.
  child->transform().setParent(nullptr, true);
  EXPECT_NEAR(child->transform().position().x, 12, 1e-4);
  EXPECT_NEAR(child->transform().forward().x, 1, 1e-4);
  // From (12, 0, 0) the target lies straight along -Z, hence forward.z = -1.
  child->transform().lookAt({12, 0, -5});
  EXPECT_NEAR(child->transform().forward().z, -1, 1e-4);
}

TEST_F(ObjectModel, FindFollowsSlashSeparatedPaths) {
  Object* root = createObject("root");
  Object* body = createObject("Body", &root->transform());
  Object* head = createObject("Head", &body->transform());
  // Paths start below the transform that is asked, so "root" is not part of them, while path()
  // further down begins with the root's own name.
  EXPECT_EQ(root->transform().find("Body/Head"), &head->transform());
  EXPECT_EQ(root->transform().find("."), &root->transform());
  EXPECT_EQ(root->transform().find("Body/Arm"), nullptr);
  EXPECT_EQ(head->path(), "root/Body/Head");
}

}  // namespace
}  // namespace bs

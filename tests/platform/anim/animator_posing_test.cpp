// The posing pass: animators advanced in the frame's update pose their children afterwards, side
// by side on the worker pool, and every pose is the one the update would have made at once.
#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <string>
#include <vector>

#include "platform/anim/animator.h"
#include "platform/core/worker_pool.h"
#include "support/engine_fixture.h"

namespace bs {
namespace {

constexpr float kFrame = 1.0f / 60.0f;

// The attack's event: turns its own fight off and sends the animator made before it (already
// advanced in this frame, its pose still waiting) into a cross-fade or a state played at once.
struct CrowdStriker : Component {
  Ref<Animator> own, neighbour;
  int strikes = 0;
  void landBlow() {
    strikes++;
    if (Animator* a = own.get()) a->setBool("Fight", false);
    Animator* n = neighbour.get();
    if (!n) return;
    if (strikes % 2) {
      n->crossFade("Rest", 0.1f);
    } else {
      n->play("Walk", 0, 0.25);
    }
  }
  static void reflect(TypeBuilder<CrowdStriker>& t) { t.operation("landBlow", &CrowdStriker::landBlow); }
};
BS_REFLECT(CrowdStriker);

// Reads a value in its own update, after the animators made before it advanced.
struct Watcher : Component {
  std::function<float()> probe;
  float seen = 0;
  void update() override { seen = probe(); }
};

// Looks at what the frame made after the posing pass, before the frame's end destroys anything.
struct LateLook : Component {
  std::function<void()> look;
  void lateUpdate() override { look(); }
};

class PosingPass : public testing::EngineTest {
 protected:
  void SetUp() override {
    writeContent("anim/Walk.json", R"({"clip": "Walk", "length": 0.8, "loop": true, "channels": [
      {"path": "Hip", "property": "localPosition", "relative": true, "keys": [[0, [0, 0, 0]], [0.4, [0, -0.1, 0.05]], [0.8, [0, 0, 0]]]},
      {"path": "Hip/Arm", "property": "localRotation", "keys": [[0, [-30, 0, 0]], [0.4, [30, 10, 0]], [0.8, [-30, 0, 0]]]}]})");
    writeContent("anim/Swing.json", R"({"clip": "Swing", "length": 0.5, "channels": [
      {"path": "Hip/Arm", "property": "localRotation", "keys": [[0, [0, 0, 0]], [0.25, [-120, 20, 5]], [0.5, [40, 0, 0]]]},
      {"path": "Hip/Arm", "property": "localScale", "keys": [[0, [1, 1, 1]], [0.5, [1.2, 1, 1]]]}],
      "events": [{"time": 0.3, "operation": "landBlow"}]})");
    writeContent("anim/Rest.json", R"({"clip": "Rest", "length": 1, "loop": true, "channels": [
      {"path": "Hip/Arm", "property": "localRotation", "keys": [[0, [5, 0, 0]], [1, [5, 0, 10]]]}]})");
    writeContent("anim/Wave.json", R"({"clip": "Wave", "length": 0.6, "loop": true, "channels": [
      {"path": "Hip/Arm", "property": "localRotation", "keys": [[0, [0, 0, 60]], [0.3, [0, 0, -60]], [0.6, [0, 0, 60]]]}]})");
    writeContent("anim/Fighter.json", R"({"controller": "Fighter", "parameters": {"Fight": false}, "layers": [
      {"default": "Walk", "states": [
         {"name": "Walk", "clip": "anim/Walk"}, {"name": "Attack", "clip": "anim/Swing"}, {"name": "Rest", "clip": "anim/Rest"}],
       "transitions": [
         {"from": "Walk", "to": "Attack", "when": [{"bool": "Fight", "is": true}], "duration": 0.2},
         {"from": "Rest", "to": "Attack", "when": [{"bool": "Fight", "is": true}], "duration": 0.1},
         {"from": "Attack", "to": "Walk", "exitTime": 1, "duration": 0.15}]},
      {"name": "Arms", "weight": 0.4, "states": [{"name": "Wave", "clip": "anim/Wave"}]}]})");
    writeContent("anim/Rester.json", R"({"controller": "Rester", "parameters": {"Fight": false}, "layers": [
      {"states": [{"name": "Rest", "clip": "anim/Rest"}]}]})");
  }
  void TearDown() override {
    engine().setting<WorkerPool>().setThreads(1);
    EngineTest::TearDown();
  }

  struct Fighter {
    Animator* animator;
    Object* hip;
    Object* arm;
  };

  Fighter makeFighter(const std::string& name, Transform* parent = nullptr) {
    Object* root = createObject(name, parent);
    Animator& a = root->addComponent<Animator>();
    a.controller = Resources::load<AnimatorController>("anim/Fighter");
    Object* hip = createObject("Hip", &root->transform());
    hip->transform().setLocalPosition({0, 0.9f, 0});
    Object* arm = createObject("Arm", &hip->transform());
    return {&a, hip, arm};
  }

  // Speeds set the fighters apart; each one's strike reaches the one made before it.
  std::vector<Fighter> makeCrowd(int count) {
    std::vector<Fighter> crowd;
    for (int i = 0; i < count; i++) {
      crowd.push_back(makeFighter("Fighter " + std::to_string(i)));
      crowd.back().animator->speed = 0.7f + 0.013f * static_cast<float>(i);
    }
    for (int i = 0; i < count; i++) {
      auto& striker = crowd[static_cast<size_t>(i)].animator->object().addComponent<CrowdStriker>();
      striker.own = crowd[static_cast<size_t>(i)].animator;
      striker.neighbour = crowd[static_cast<size_t>((i + count - 1) % count)].animator;
    }
    return crowd;
  }

  static void startFights(const std::vector<Fighter>& crowd, int frame) {
    constexpr int kFramesPerWave = 20;
    for (size_t i = 0; i < crowd.size(); i++) {
      if ((frame / kFramesPerWave + static_cast<int>(i)) % 3 == 0) crowd[i].animator->setBool("Fight", true);
    }
  }

  static std::vector<uint32_t> poseBits(const std::vector<Fighter>& crowd) {
    std::vector<uint32_t> bits;
    for (const Fighter& f : crowd) {
      for (const Object* o : {f.hip, f.arm}) {
        const Transform& t = o->transform();
        const Vec3 p = t.localPosition(), s = t.localScale();
        const Quat q = t.localRotation();
        for (float v : {p.x, p.y, p.z, q.x, q.y, q.z, q.w, s.x, s.y, s.z}) bits.push_back(std::bit_cast<uint32_t>(v));
      }
    }
    return bits;
  }

  // Every frame's pose of the crowd: advanced in frames (each animator posed in the posing pass),
  // or, with `inUpdate`, each animator advanced and posed at once in turn, as a frame's update did.
  std::vector<std::vector<uint32_t>> playCrowd(int threads, bool inUpdate) {
    constexpr int kFighters = 48, kFrames = 150;
    engine().setting<WorkerPool>().setThreads(threads);
    engine().reset();
    const std::vector<Fighter> crowd = makeCrowd(kFighters);
    std::vector<std::vector<uint32_t>> frames;
    for (int frame = 0; frame < kFrames; frame++) {
      startFights(crowd, frame);
      if (inUpdate) {
        for (const Fighter& f : crowd) f.animator->advance(kFrame);
      } else {
        engine().frame(kFrame);
      }
      frames.push_back(poseBits(crowd));
    }
    int strikes = 0;
    for (const Fighter& f : crowd) strikes += f.animator->getComponent<CrowdStriker>()->strikes;
    EXPECT_GT(strikes, kFighters) << "the events must play states on animators whose pose waits";
    return frames;
  }
};

TEST_F(PosingPass, GivesEveryFrameThePosesOfPosingInTheUpdateOnOneAndOnFourThreads) {
  const auto reference = playCrowd(1, true);
  for (int threads : {1, 4}) {
    const auto posed = playCrowd(threads, false);
    ASSERT_EQ(posed.size(), reference.size());
    for (size_t frame = 0; frame < reference.size(); frame++)
      ASSERT_EQ(posed[frame], reference[frame]) << threads << " threads, frame " << frame;
  }
}

TEST_F(PosingPass, ThePoseLandsAfterTheUpdatePassAndBeforeTheLateOne) {
  const Fighter f = makeFighter("Fighter");
  auto rotation = [arm = f.arm] { return arm->transform().localRotation().x; };
  auto& watcher = createObject("Watcher")->addComponent<Watcher>();
  watcher.probe = rotation;
  float late = 0;
  createObject("Look")->addComponent<LateLook>().look = [&] { late = rotation(); };
  step(2);  // the clips' first poses bind them, in the update
  const float before = rotation();
  step();
  EXPECT_EQ(watcher.seen, before) << "an update after the animator's sees the last frame's pose";
  EXPECT_NE(rotation(), before);
  EXPECT_EQ(late, rotation());
}

// A level for clips to write through its reflected field.
struct PoseGauge : Component {
  float level = 0;
  static void reflect(TypeBuilder<PoseGauge>& t) { t.field("level", &PoseGauge::level); }
};
BS_REFLECT(PoseGauge);

// What an update made after the animator's sees when the pose cannot wait for the posing pass:
// this frame's pose, as ever.
struct AtOnceCase {
  const char* name;
  std::string channels;  // of a looping 1 s clip, keyed from 0 to 1
  // Builds what the clip poses under the animator's object; the value a later update reads.
  std::function<std::function<float()>(Object& root)> build;
};

class PosesAtOnce : public PosingPass, public ::testing::WithParamInterface<AtOnceCase> {};

TEST_P(PosesAtOnce, WhenWaitingWouldShow) {
  writeContent("anim/Once.json", R"({"clip": "Once", "length": 1, "loop": true, "channels": [)" + GetParam().channels + "]}");
  writeContent("anim/AtOnce.json", R"({"controller": "AtOnce", "layers": [{"states": [{"name": "S", "clip": "anim/Once"}]}]})");
  Object* army = createObject("Army");
  Object* root = createObject("Root", &army->transform());
  root->addComponent<Animator>().controller = Resources::load<AnimatorController>("anim/AtOnce");
  const std::function<float()> value = GetParam().build(*root);
  auto& watcher = createObject("Watcher")->addComponent<Watcher>();
  watcher.probe = value;
  step(3);
  EXPECT_EQ(watcher.seen, value());
  EXPECT_NE(watcher.seen, 0);
}

const char* kLift = R"({"path": "Hip", "property": "localPosition", "keys": [[0, [0, 0, 0]], [1, [0, 6, 0]]]})";

std::function<float()> liftedHip(Object& root) {
  Object* hip = createObject("Hip", &root.transform());
  return [hip] { return hip->transform().localPosition().y; };
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PosesAtOnce,
    ::testing::Values(
        AtOnceCase{"a_clip_writes_a_field", R"({"path": "Hip", "property": "PoseGauge.level", "keys": [[0, 0], [1, 6]]})",
                   [](Object& root) {
                     auto& gauge = createObject("Hip", &root.transform())->addComponent<PoseGauge>();
                     return std::function<float()>([&gauge] { return gauge.level; });
                   }},
        AtOnceCase{"it_poses_its_own_object", R"({"path": "", "property": "localPosition", "keys": [[0, [0, 0, 0]], [1, [0, 6, 0]]]})",
                   [](Object& root) { return std::function<float()>([&root] { return root.transform().localPosition().y; }); }},
        AtOnceCase{"a_posed_object_holds_a_component_that_updates", kLift,
                   [](Object& root) {
                     const std::function<float()> hip = liftedHip(root);
                     root.transform().find("Hip")->object().addComponent<Watcher>().probe = [] { return 0.0f; };
                     return hip;
                   }},
        AtOnceCase{"one_under_a_posed_object_does", kLift,
                   [](Object& root) {
                     const std::function<float()> hip = liftedHip(root);
                     createObject("Hand", root.transform().find("Hip"))->addComponent<Watcher>().probe = [] { return 0.0f; };
                     return hip;
                   }},
        AtOnceCase{"another_animator_is_above", kLift,
                   [](Object& root) {
                     root.transform().parent()->object().addComponent<Animator>();
                     return liftedHip(root);
                   }}),
    [](const auto& info) { return std::string(info.param.name); });

// Animators one inside the other that pose the same object: the one that updates last has the
// last word, as when each posed in its update.
TEST_F(PosingPass, NestedAnimatorsPoseInTheOrderOfTheirUpdates) {
  writeContent("anim/Low.json", R"({"clip": "Low", "length": 1, "loop": true, "channels": [
    {"path": "Inner/Hip", "property": "localPosition", "keys": [[0, [0, 1, 0]]]}]})");
  writeContent("anim/High.json", R"({"clip": "High", "length": 1, "loop": true, "channels": [
    {"path": "Hip", "property": "localPosition", "keys": [[0, [0, 2, 0]]]}]})");
  writeContent("anim/Outer.json", R"({"controller": "Outer", "layers": [{"states": [{"name": "S", "clip": "anim/Low"}]}]})");
  writeContent("anim/Inner.json", R"({"controller": "Inner", "layers": [{"states": [{"name": "S", "clip": "anim/High"}]}]})");
  for (bool outerFirst : {true, false}) {
    engine().reset();
    Object* outer = createObject("Outer");
    Object* inner = createObject("Inner", &outer->transform());
    Object* hip = createObject("Hip", &inner->transform());
    Object* first = outerFirst ? outer : inner;
    Object* second = outerFirst ? inner : outer;
    for (Object* o : {first, second})
      o->addComponent<Animator>().controller = Resources::load<AnimatorController>(o == outer ? "anim/Outer" : "anim/Inner");
    step(3);
    EXPECT_EQ(hip->transform().localPosition().y, outerFirst ? 2 : 1) << (outerFirst ? "outer first" : "inner first");
  }
}

// Changes an animator's states in its own update, made after the animator's, on one frame.
struct Changer : Component {
  std::function<void()> change;
  int frame = 0, at = 0;
  void update() override {
    if (frame++ == at) change();
  }
};

// A change of states later in the update pass than the animator's own update comes after the
// pose that update asked for, as when the update posed at once.
struct ChangeCase {
  const char* name;
  std::function<void(Animator&)> change;
};

class ChangesAfterTheUpdate : public PosingPass, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(ChangesAfterTheUpdate, ComeAfterThePoseTheUpdateAskedFor) {
  constexpr int kFrames = 20, kChangeAt = 8;  // amid the cross-fade into the attack
  auto play = [&](bool inUpdate) {
    engine().reset();
    const Fighter f = makeFighter("Fighter");
    Animator& a = *f.animator;
    a.setBool("Fight", true);
    auto& changer = createObject("Changer")->addComponent<Changer>();
    changer.at = kChangeAt;
    changer.change = [&a] { GetParam().change(a); };
    changer.setEnabled(!inUpdate);
    std::vector<std::vector<uint32_t>> frames;
    for (int frame = 0; frame < kFrames; frame++) {
      if (inUpdate) {
        a.advance(kFrame);
        if (frame == kChangeAt) GetParam().change(a);
      } else {
        engine().frame(kFrame);
      }
      frames.push_back(poseBits({f}));
    }
    return frames;
  };
  const auto reference = play(true);
  const auto posed = play(false);
  for (size_t frame = 0; frame < reference.size(); frame++) ASSERT_EQ(posed[frame], reference[frame]) << "frame " << frame;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChangesAfterTheUpdate,
    ::testing::Values(ChangeCase{"play_at_once", [](Animator& a) { a.play("Rest"); }},
                      ChangeCase{"cross_fade", [](Animator& a) { a.crossFade("Rest", 0.3f); }},
                      ChangeCase{"advance_again", [](Animator& a) { a.advance(0.05f); }},
                      ChangeCase{"another_controller_read_at_once",
                                 [](Animator& a) {
                                   a.controller = Resources::load<AnimatorController>("anim/Rester");
                                   EXPECT_FALSE(a.getBool("Fight"));
                                 }},
                      ChangeCase{"another_controller_left_for_the_next_frame",
                                 [](Animator& a) { a.controller = Resources::load<AnimatorController>("anim/Rester"); }}),
    [](const auto& info) { return std::string(info.param.name); });

// Whatever goes between the update and the posing pass is not posed: its clock has moved on, its
// children stand where they stood.
struct GoneCase {
  const char* name;
  std::function<void(Animator&)> remove;
};

class GoneBeforeThePosingPass : public PosingPass, public ::testing::WithParamInterface<GoneCase> {};

TEST_P(GoneBeforeThePosingPass, IsNotPosed) {
  const Fighter f = makeFighter("Fighter", &createObject("Army")->transform());
  Animator& a = *f.animator;
  auto& changer = createObject("Changer")->addComponent<Changer>();
  changer.at = 1;
  changer.change = [&a] { GetParam().remove(a); };
  std::vector<Quat> arm;
  std::vector<double> clock;
  createObject("Look")->addComponent<LateLook>().look = [&] {
    arm.push_back(f.arm->transform().localRotation());
    clock.push_back(a.currentState().normalizedTime);
  };
  step(2);
  ASSERT_EQ(arm.size(), 2u);
  EXPECT_GT(clock[1], clock[0]) << "advanced in its update";
  EXPECT_EQ(arm[1], arm[0]);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GoneBeforeThePosingPass,
    ::testing::Values(GoneCase{"disabled", [](Animator& a) { a.setEnabled(false); }},
                      GoneCase{"object_deactivated", [](Animator& a) { a.object().setActive(false); }},
                      GoneCase{"disabled_and_enabled_again",
                               [](Animator& a) {
                                 a.setEnabled(false);
                                 a.setEnabled(true);
                               }},
                      GoneCase{"object_destroyed", [](Animator& a) { destroy(&a.object()); }},
                      GoneCase{"parent_destroyed", [](Animator& a) { destroy(&a.transform().parent()->object()); }},
                      GoneCase{"animator_destroyed", [](Animator& a) { a.world().destroy(&a); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace bs

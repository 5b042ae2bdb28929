// The render components and the render subsystem, headless: what reaches the renderer each frame.
#include <gtest/gtest.h>

#include <imgui.h>

#include "platform/core/application.h"
#include "platform/core/template.h"
#include "platform/render/camera_component.h"
#include "platform/render/health_bar.h"
#include "platform/render/light_component.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/particle_system.h"
#include "platform/render/quality.h"
#include "platform/render/render_subsystem.h"
#include "platform/render/ui_frame.h"
#include "support/engine_fixture.h"

namespace bs {
namespace {

// Shared base of these tests: helpers put cameras and meshes into the world, and frame() advances
// it one step and hands back the renderer's counters.
class RenderComponents : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    Application::setScreenSize(1280, 720);
    // No GL context exists here, yet the tests read the frame counters, so counting has to be
    // switched on.
    engine().system<RenderSubsystem>().setCountWithoutGl(true);
  }
  void TearDown() override {
    EngineTest::TearDown();
  }

  // A camera at the origin looking along +z.
  Camera& camera(const std::string& tag = "MainCamera", Vec3 position = Vec3(0)) {
    Object* o = createObject("Camera " + std::to_string(++cameras_));
    o->setTag(tag);
    o->transform().setPosition(position);
    return o->addComponent<Camera>();
  }
  MeshRenderer& meshAt(const std::string& name, Vec3 position, Color color = {1, 1, 1, 1}) {
    Object* o = createObject(name);
    o->transform().setPosition(position);
    auto& m = o->addComponent<MeshRenderer>();
    m.color = color;
    return m;
  }
  // Every call moves the world on by a step; two calls in one test look at two different frames.
  FrameStats frame() {
    step();
    return engine().system<RenderSubsystem>().renderer().stats();
  }

  // Raised before use, so the objects are named "Camera 1", "Camera 2" and so on within a test.
  int cameras_ = 0;
};

TEST_F(RenderComponents, EachFrameCollectsActiveEnabledComponentsInCreationOrder) {
  camera();
  MeshRenderer& a = meshAt("A", {0, 0, 5});
  Object* b = createObject("B");
  auto& bParticles = b->addComponent<ParticleSystem>();
  auto& bMesh = b->addComponent<MeshRenderer>();
  MeshRenderer& hidden = meshAt("Hidden", {0, 0, 5});
  hidden.object().setActive(false);
  MeshRenderer& off = meshAt("Off", {0, 0, 5});
  off.setEnabled(false);
  Object* child = createObject("Child", &a.transform());
  auto& bar = child->addComponent<HealthBar>();

  using List = std::vector<RenderComponent*>;
  // B's two components appear in the order they were added to it, and the child's bar comes last
  // because it was made last. The hidden object and the disabled component are left out.
  EXPECT_EQ(engine().system<RenderSubsystem>().collect(), (List{&a, &bParticles, &bMesh, &bar}));
  hidden.object().setActive(true);
  off.setEnabled(true);
  a.object().setActive(false);  // takes its child along
  EXPECT_EQ(engine().system<RenderSubsystem>().collect(), (List{&bParticles, &bMesh, &hidden, &off}));
  const FrameStats s = frame();
  // The three are bMesh, hidden and off. The particle system is in the list but does not count as
  // a submitted mesh, and the bar went off with its parent.
  EXPECT_EQ(s.submitted, 3);
  EXPECT_EQ(s.healthBars, 0);
}

// Components leave the list as they go off or go away, several between two collects (so that
// the list is compacted while some are still to leave), and come back in creation order.
TEST_F(RenderComponents, TheListKeepsCreationOrderThroughLeavesDeathsAndReturns) {
  camera();
  std::vector<MeshRenderer*> meshes;
  for (int i = 0; i < 10; i++) meshes.push_back(&meshAt("M" + std::to_string(i), {0, 0, 5}));
  std::vector<bool> dead(meshes.size(), false);
  step();  // the list is sorted
  enum Change { off, on, kill };
  // Changes apply in the order written and their effects carry into later rounds. The meshes left
  // after each round are 0 4 6 7 8 9, then 3 9, then 0 1 3 6, then 1 3 4 5 6 7.
  const struct {
    std::vector<std::pair<int, Change>> changes;
  } rounds[] = {
      {{{1, off}, {3, off}, {5, off}, {2, kill}}},  // the frame's collect closes holes before the death
      {{{3, on}, {0, off}, {4, off}, {6, off}, {7, off}, {8, kill}}},
      {{{9, kill}, {1, on}, {0, on}, {6, on}}},
      {{{4, on}, {7, on}, {5, on}, {0, kill}}},
  };
  for (size_t r = 0; r < std::size(rounds); r++) {
    SCOPED_TRACE("round " + std::to_string(r));
    for (const auto& [i, change] : rounds[r].changes) {
      if (change == kill) {
        // The object goes away in the step after the loop, not here, so the test keeps its own
        // record of deaths.
        world().destroy(&meshes[size_t(i)]->object());
        dead[size_t(i)] = true;
      } else {
        meshes[size_t(i)]->setEnabled(change == on);
      }
    }
    step();  // the deaths land
    std::vector<RenderComponent*> expected;
    for (size_t i = 0; i < meshes.size(); i++) {
      // `dead` has to be tested first: the pointer of a destroyed mesh must not be followed to ask
      // whether it is enabled.
      if (!dead[i] && meshes[i]->enabled()) expected.push_back(meshes[i]);
    }
    EXPECT_EQ(engine().system<RenderSubsystem>().collect(), expected);
  }
}

TEST_F(RenderComponents, MeshesOutsideTheViewAreSubmittedButNotDrawn) {
  camera();
  meshAt("Ahead", {0, 0, 10});
  meshAt("Behind", {0, 0, -10});
  meshAt("Far right", {100, 0, 10});
  meshAt("Beyond the far plane", {0, 0, 2000});
  // Behind the camera, but big enough to reach into the view.
  meshAt("Huge behind", {0, 0, -5}).transform().setLocalScale(Vec3(30));
  meshAt("Edge", {0, 5.6f, 10});  // centre just above the top edge, its corner inside
  const FrameStats s = frame();
  EXPECT_EQ(s.submitted, 6);
  // Ahead, Huge behind and Edge. The huge one's centre is behind the camera, so culling has to go
  // by a mesh's extent and not by its centre alone.
  EXPECT_EQ(s.drawn, 3);
}

TEST_F(RenderComponents, TheFrameLooksThroughTheMainCameraElseTheFirstActiveOne) {
  meshAt("Thing", {0, 0, 10});
  EXPECT_EQ(frame().submitted, 0) << "no camera: nothing to look through";
  EXPECT_FALSE(engine().system<RenderSubsystem>().hadCamera());

  Camera& plain = camera("Untagged", {1, 0, 0});
  // main() goes by the tag alone and finds nothing, while the frame still falls back to the
  // untagged camera.
  EXPECT_EQ(Camera::main(), nullptr);
  EXPECT_EQ(frame().submitted, 1);
  // The cameras stand at x = 1, 2 and 3, so the view's position tells which one was used.
  EXPECT_EQ(engine().system<RenderSubsystem>().lastView().position, Vec3(1, 0, 0));

  Camera& main = camera("MainCamera", {2, 0, 0});
  Camera& second = camera("MainCamera", {3, 0, 0});
  // Of two cameras with the tag, the one created first wins.
  EXPECT_EQ(Camera::main(), &main);
  frame();
  EXPECT_EQ(engine().system<RenderSubsystem>().lastView().position, Vec3(2, 0, 0));
  main.setEnabled(false);
  EXPECT_EQ(Camera::main(), &second);
  // The first main camera was ruled out by disabling its component, this one by switching off its
  // object; both ways must count. The frame then returns to the camera at x = 1.
  second.object().setActive(false);
  EXPECT_EQ(Camera::main(), nullptr);
  frame();
  EXPECT_EQ(engine().system<RenderSubsystem>().lastView().position, Vec3(1, 0, 0));
  (void)plain;
}

// `world` must be a point the camera sees, because the test expects it within the screen's pixel
// bounds.
struct ScreenCase {
  int width, height;
  Vec3 cameraPosition;
  Vec3 cameraEuler;
  float fieldOfView;
  Vec3 world;
};

class CameraAtTheScreenSize : public RenderComponents, public ::testing::WithParamInterface<ScreenCase> {};

TEST_P(CameraAtTheScreenSize, ProjectsAtTheProgramsScreenAndRoundTrips) {
  const ScreenCase& c = GetParam();
  // Replaces the 1280x720 of the fixture; the next test's SetUp sets that again.
  Application::setScreenSize(c.width, c.height);
  Camera& cam = camera("MainCamera", c.cameraPosition);
  cam.transform().setEulerAngles(c.cameraEuler);
  cam.fieldOfView = c.fieldOfView;
  // The camera holds no aspect of its own here; it follows the screen, for example 800 / 600 =
  // 1.333 or 720 / 1280 = 0.5625.
  EXPECT_FLOAT_EQ(cam.aspect(), float(c.width) / float(c.height));

  const Vec3 screen = cam.worldToScreenPoint(c.world);
  EXPECT_GE(screen.x, 0);
  EXPECT_LE(screen.x, c.width);
  EXPECT_GE(screen.y, 0);
  EXPECT_LE(screen.y, c.height);
  const Vec3 back = cam.screenToWorldPoint(screen);
  // The allowed error grows with depth, 1 mm per metre, since a small error in pixels covers more
  // ground further away.
  EXPECT_LT(glm::length(back - c.world), 1e-3f * screen.z);
  const Ray ray = cam.screenPointToRay(screen);
  // The distance along the ray to the spot nearest the point; what is left between the two is how
  // far the ray misses.
  const float along = glm::dot(c.world - ray.origin, ray.direction);
  EXPECT_LT(glm::length(ray.at(along) - c.world), 1e-3f * screen.z);
  // The screen centre is straight ahead, whatever the size.
  const Vec3 ahead = cam.screenToWorldPoint({c.width / 2.0f, c.height / 2.0f, 10});
  EXPECT_LT(glm::length(ahead - (c.cameraPosition + cam.transform().forward() * 10.0f)), 1e-3f);
}

// The first two rows differ in screen size alone, so they show the effect of aspect. The last
// looks straight down, where the view direction is parallel to the world's up axis.
INSTANTIATE_TEST_SUITE_P(
    Screens, CameraAtTheScreenSize,
    ::testing::Values(ScreenCase{1280, 720, {0, 10, -20}, {30, 0, 0}, 60, {3, 0, 0}},
                      ScreenCase{800, 600, {0, 10, -20}, {30, 0, 0}, 60, {3, 0, 0}},
                      ScreenCase{720, 1280, {5, 3, 5}, {10, -135, 0}, 75, {0, 1, 0}},  // portrait
                      ScreenCase{1920, 1080, {0, 40, 0}, {90, 0, 0}, 40, {-4, 0, 6}}));

TEST_F(RenderComponents, RenderersDescribedAlikeShareOneMaterialAndBadMeshesAreSkipped) {
  camera();
  Renderer& r = engine().system<RenderSubsystem>().renderer();
  MeshRenderer& red1 = meshAt("Red 1", {0, 0, 5}, {1, 0, 0, 1});
  MeshRenderer& red2 = meshAt("Red 2", {1, 0, 5}, {1, 0, 0, 1});
  MeshRenderer& blue = meshAt("Blue", {2, 0, 5}, {0, 0, 1, 1});
  EXPECT_EQ(red1.materialHandle(r), red2.materialHandle(r));
  EXPECT_NE(red1.materialHandle(r), blue.materialHandle(r));
  // The fields are plain members with no setter to announce a change, so the handle has to be
  // worked out from their current values when asked for.
  red2.receiveShadows = false;
  EXPECT_NE(red1.materialHandle(r), red2.materialHandle(r)) << "changed fields take effect";
  blue.color = {1, 0, 0, 1};
  // Blue now matches Red 1 in every field, so it joins that material instead of keeping its own.
  EXPECT_EQ(red1.materialHandle(r), blue.materialHandle(r));

  // No shape has this name. The mesh is left out while the three others are still submitted.
  meshAt("Teapot", {0, 0, 5}).mesh = "Teapot";
  EXPECT_EQ(frame().submitted, 3);
  // Asked again because a name that failed in one frame must stay skipped in the next without
  // disturbing the rest.
  EXPECT_EQ(frame().submitted, 3);
}

TEST_F(RenderComponents, ObjMeshPathsAreReadFromTheContentFolder) {
  // A tetrahedron: four corners and four triangular faces, without normals in the text.
  writeContent("Models/wedge.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 2 3\nf 1 3 4\nf 1 4 2\nf 2 4 3\n");
  camera();
  MeshRenderer& m = meshAt("Wedge", {0, 0, 5});
  m.mesh = "Models/wedge.obj";
  Renderer& r = engine().system<RenderSubsystem>().renderer();
  const MeshData* data = r.meshData(m.meshHandle(r));
  // Fatal on purpose, since the next line follows the pointer.
  ASSERT_TRUE(data);
  EXPECT_EQ(data->triangleCount(), 4u);
  EXPECT_EQ(frame().submitted, 1);
}

TEST_F(RenderComponents, HealthBarsAreHiddenWhenFullOnlyIfAsked) {
  camera();
  Object* unit = createObject("Unit");
  auto& bar = unit->addComponent<HealthBar>();
  // A new bar is full and is drawn all the same, because hideWhenFull is off unless set.
  EXPECT_EQ(frame().healthBars, 1);
  bar.hideWhenFull = true;
  EXPECT_EQ(frame().healthBars, 0);
  bar.setValue(0.5f);
  EXPECT_EQ(frame().healthBars, 1);
  bar.setValue(7);
  // Values above the range are limited to 1, which means full.
  EXPECT_EQ(bar.value, 1);
}

TEST_F(RenderComponents, TheSunIsTheFirstActiveLightAndSceneLightingSetsTheAmbient) {
  RenderSettings::reset();
  const Color defaults = RenderSettings::ambientLight();
  Object* off = createObject("Off sun");
  // This light is created before the sun but disabled, so picking simply the first light would
  // give the wrong one.
  off->addComponent<Light>().setEnabled(false);
  Object* sun = createObject("Sun");
  // A pitch of 90 degrees turns the forward direction from +z to -y.
  sun->transform().setEulerAngles({90, 0, 0});  // straight down
  auto& light = sun->addComponent<Light>();
  light.shadows = LightShadows::Hard;
  EXPECT_EQ(Light::sun(world()), &light);
  const DirectionalLight d = light.toDirectional();
  EXPECT_NEAR(d.direction.y, -1, 1e-5f);
  EXPECT_TRUE(d.shadows);
  // Hard shadows set the first flag and leave the second clear.
  EXPECT_FALSE(d.softShadows);

  Object* env = createObject("Lighting");
  auto& lighting = env->addComponent<SceneLighting>();
  lighting.ambientLight = {0.1f, 0.2f, 0.3f, 1};
  // The component was already enabled when its colour was assigned. Switching it off and on makes
  // it apply the new colour.
  lighting.setEnabled(false);
  lighting.setEnabled(true);
  EXPECT_EQ(RenderSettings::ambientLight(), (Color{0.1f, 0.2f, 0.3f, 1}));
  env->setActive(false);
  // Switching the object off has to undo the override, not leave the scene's colour in the shared
  // settings.
  EXPECT_EQ(RenderSettings::ambientLight(), defaults);
}

struct PresetCase {
  const char* preset;
  bool looping;
};

class ParticlePresets : public RenderComponents, public ::testing::WithParamInterface<PresetCase> {};

TEST_P(ParticlePresets, PlayOnAwakeEmitAndEndOrKeepStreaming) {
  camera();
  Object* o = createObject("Effect");
  auto& ps = o->addComponent<ParticleSystem>();
  ASSERT_TRUE(ps.setPreset(GetParam().preset));
  EXPECT_FALSE(ps.isPlaying()) << "a new preset starts stopped";
  ps.play();
  EXPECT_TRUE(ps.isPlaying());
  step(6);
  EXPECT_GT(ps.emitter().particles().size(), 0u);
  EXPECT_GT(frame().particles, 0);

  // The time scale is static, so it must go back to 1 below or the later advances would not age
  // the particles.
  Time::setTimeScale(0);
  const auto frozen = ps.emitter().particles().front().age;
  step(30);
  EXPECT_EQ(ps.emitter().particles().front().age, frozen) << "a paused game freezes its effects";
  Time::setTimeScale(1);

  engine().advance(5);
  // By now the one-shot presets have finished emitting and their last particles have died; a
  // looping one is still going.
  EXPECT_EQ(ps.isPlaying(), GetParam().looping);
  // stop() ends the emission and lets living particles run out, so the second advance is what
  // empties a looping effect.
  ps.stop();
  engine().advance(5);
  EXPECT_FALSE(ps.isPlaying());
  EXPECT_TRUE(ps.emitter().particles().empty());
}

INSTANTIATE_TEST_SUITE_P(Effects, ParticlePresets,
                         ::testing::Values(PresetCase{"Blood", false}, PresetCase{"Dust", false},
                                           PresetCase{"Explosion", false}, PresetCase{"Smoke", true}),
                         [](const auto& info) { return std::string(info.param.preset); });

TEST_F(RenderComponents, ParticleSystemsStartWithTheirObjectAndStopWithIt) {
  writeContent("Effects/Burst.json", R"({
    "components": [{"type": "ParticleSystem", "burstCount": 12, "startLifetime": [3, 3], "startSpeed": [0, 0]}]
  })");
  camera();
  Object* o = Resources::load<Template>("Effects/Burst")->instantiate({0, 0, 5}, Quat(1, 0, 0, 0));
  auto* ps = o->getComponent<ParticleSystem>();
  ASSERT_TRUE(ps);
  step();
  // The lifetime is fixed at 3 s, so the whole burst of 12 is still alive after the step. Nothing
  // called play: the system started with its object.
  EXPECT_EQ(ps->emitter().particles().size(), 12u);
  EXPECT_TRUE(ps->isPlaying());
  o->setActive(false);
  EXPECT_FALSE(ps->isPlaying());
  // Switching the object off clears the particles at once, where a plain stop() would leave them
  // to finish.
  EXPECT_TRUE(ps->emitter().particles().empty());
  EXPECT_FALSE(ParticleSystem::presetSettings("Confetti"));
}

TEST_F(RenderComponents, ContentNamesBadLightShadowsWithTheField) {
  writeContent("Lights/Bad.json", R"({"components": [{"type": "Light", "shadows": "Sideways"}]})");
  try {
    Resources::load<Template>("Lights/Bad");
    // FAIL records the failure and returns from the test; the handler below is for the expected
    // ContentError.
    FAIL() << "bad content was accepted";
  } catch (const ContentError& e) {
    EXPECT_NE(std::string(e.what()).find("shadows"), std::string::npos) << e.what();
    // The error also lists the accepted values, in quotes as they would be written in the JSON.
    EXPECT_NE(e.expected.find("\"Soft\""), std::string::npos) << e.expected;
  }
}

TEST_F(RenderComponents, TheUiContextMeasuresTextHeadlessAndThePassRunsOncePerFrame) {
  ASSERT_TRUE(UiFrame::context());
  ImFont* font = UiFrame::font();
  ASSERT_TRUE(font);
  EXPECT_FLOAT_EQ(font->FontSize, UiFrame::kFontPixels);
  EXPECT_NE(std::string(font->GetDebugName()).find("DejaVuSans"), std::string::npos) << font->GetDebugName();
  int passes = 0;
  float width = 0;
  // The pass holds references to the local counters, so it has to be cleared before the test
  // returns; the empty pass set after the steps does that.
  UiFrame::setPass([&] {
    ++passes;
    width = ImGui::CalcTextSize("Battle!").x;
    ImGui::GetForegroundDrawList()->AddRectFilled({10, 10}, {50, 50}, IM_COL32(255, 0, 0, 255));
  });
  step(3);
  UiFrame::setPass({});
  EXPECT_EQ(passes, 3);
  // Wide bounds on purpose: they prove that real glyphs were measured without tying the test to
  // exact font metrics.
  EXPECT_GT(width, 40);
  EXPECT_LT(width, 120);
  EXPECT_EQ(ImGui::GetIO().DisplaySize.x, 1280);
  EXPECT_GT(ImGui::GetDrawData()->TotalVtxCount, 0) << "the pass's draw lists reach the draw data";
}

}  // namespace
}  // namespace bs

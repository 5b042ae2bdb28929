/*
 * Runs the renderer without a GL context and checks what still works there: loading, handle lookup
 * and counting per frame. Resources come back as handles, submissions go between beginFrame and
 * endFrame, and stats() is read after that. Each test builds its own Renderer, so no handle passes
 * from one test to another.
 */
#include "platform/render/renderer.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/core/log.h"

namespace bs {
namespace {

// Without a GL context nothing draws, but resources, handles and the frame's bookkeeping work.
TEST(RendererWithoutGl, LoadsResourcesAndTakesFramesWithoutAContext) {
  Renderer r;
  EXPECT_FALSE(r.hasGl());
  const MeshHandle capsule = r.mesh("Capsule");
  ASSERT_TRUE(capsule);
  EXPECT_EQ(r.mesh("Capsule"), capsule);  // cached by name
  const TextureHandle grass = r.texture("Builtin/Grass");
  ASSERT_TRUE(r.textureImage(grass));
  EXPECT_EQ(r.textureImage(grass)->width, 256);
  Material m;
  m.texture = grass;
  const MaterialHandle mat = r.addMaterial(m);

  ParticleSettings s;
  // One burst of 12 at time 0, so the single 0.02 s step below already brings out the 12 particles
  // the stats must count.
  s.bursts = {{0, 12}};
  ParticleEmitter e(s);
  e.play();
  e.step(0.02f, Mat4(1));

  r.beginFrame(CameraView{}, nullptr);
  r.submit(capsule, mat, glm::translate(Mat4(1), Vec3(0, 1, 5)));
  r.submit(MeshHandle{}, mat, Mat4(1));  // dropped: names no mesh
  r.submitParticles(e);
  r.submitHealthBar({});
  r.endFrame();
  EXPECT_EQ(r.stats().submitted, 1);
  EXPECT_EQ(r.stats().particles, 12);
  EXPECT_EQ(r.stats().healthBars, 1);
  EXPECT_EQ(r.stats().drawCalls, 0);
}

TEST(RendererWithoutGl, HandlesToRemovedResourcesStopResolving) {
  Renderer r;
  const MaterialHandle a = r.addMaterial({});
  r.removeMaterial(a);
  const MaterialHandle b = r.addMaterial({});  // reuses the slot
  EXPECT_EQ(a.slot, b.slot);
  // Both handles name the same slot, so only the generation can tell the stale one from the new
  // owner.
  EXPECT_EQ(r.material(a), nullptr);
  EXPECT_NE(r.material(b), nullptr);
  const MeshHandle cube = r.mesh("Cube");
  r.removeMesh(cube);
  EXPECT_EQ(r.meshData(cube), nullptr);
  EXPECT_NE(r.mesh("Cube"), cube);  // made again under a new generation
}

TEST(RendererWithoutGl, UnknownNamesWarnAndGiveInvalidHandles) {
  // The quiet flag is shared by the whole process, so it is switched back once both failing
  // lookups have warned.
  Log::setQuiet(true);
  Renderer r;
  EXPECT_FALSE(r.mesh("NoSuchShape"));
  EXPECT_FALSE(r.texture("/nonexistent/picture.png"));
  Log::setQuiet(false);
  // Starts true, so the unknown name further down has to write false.
  bool known = true;
  EXPECT_EQ(shaderKindFor("Unlit/UnlitAlphaWithFade", &known), ShaderKind::unlitAlphaFade);
  EXPECT_TRUE(known);
  EXPECT_EQ(shaderKindFor("Toon/Outline", &known), ShaderKind::lit);
  EXPECT_FALSE(known);
}

}  // namespace
}  // namespace bs

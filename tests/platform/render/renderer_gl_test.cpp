#include <glm/gtc/matrix_transform.hpp>

#include "rendered_scene.h"

namespace bs {
namespace {

using test::RenderedScene;

Mat4 placed(Vec3 position, Vec3 scale = Vec3(1)) {
  return glm::scale(glm::translate(Mat4(1), position), scale);
}

TEST_F(RenderedScene, SunlitGroundIsBrighterThanTheShadowOfABox) {
  const CameraView cam = camera({0, 20, 0}, {90, 0, 0});  // looking straight down, +z up the screen
  DirectionalLight sun;
  sun.direction = glm::normalize(Vec3(0, -1, 1));  // shadows fall toward +z, as long as things are tall
  const MeshHandle cube = renderer_.mesh("Cube"), plane = renderer_.mesh("Plane");
  const MaterialHandle ground = material({0.6f, 0.6f, 0.6f, 1}), box = material({0.9f, 0.1f, 0.1f, 1});
  const Image img = draw(cam, &sun, [&] {
    renderer_.submit(plane, ground, placed({0, 0, 0}, {3, 1, 3}));
    renderer_.submit(cube, box, placed({0, 1.5f, 0}, {1, 3, 1}));
  }, "shadow_box");

  const float lit = brightness(at(img, cam.worldToScreenPoint({0, 0, -3})));
  const float litSide = brightness(at(img, cam.worldToScreenPoint({3, 0, 2})));
  const float shadowed = brightness(at(img, cam.worldToScreenPoint({0, 0, 2})));
  EXPECT_GT(lit, shadowed * 1.5f);
  EXPECT_GT(litSide, shadowed * 1.5f);
  const Color top = at(img, cam.worldToScreenPoint({0, 3, 0}));
  EXPECT_GT(top.r, 2 * top.g);
  EXPECT_GT(top.r, 2 * top.b);
  EXPECT_GE(renderer_.stats().cascades, 1);
  EXPECT_GE(renderer_.stats().shadowCasters, 2);
}

}  // namespace
}  // namespace bs

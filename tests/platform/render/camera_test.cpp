#include "platform/render/camera.h"

#include <gtest/gtest.h>

namespace bs {
namespace {

void expectNear(Vec3 a, Vec3 b, float eps) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

CameraView cameraAt(Vec3 position, Vec3 euler, float fov = 60, Vec2 size = {1280, 720}) {
  CameraView c;
  c.position = position;
  c.rotation = eulerToQuat(euler);
  c.fieldOfView = fov;
  c.screenSize = size;
  return c;
}

TEST(CameraProjection, LookingAlongForwardPutsPlusXOnTheRightAndPlusYUp) {
  const CameraView cam = cameraAt({0, 0, 0}, {0, 0, 0});
  const Vec3 centre = cam.worldToScreenPoint({0, 0, 10});
  expectNear(centre, {640, 360, 10}, 1e-3f);
  EXPECT_GT(cam.worldToScreenPoint({1, 0, 10}).x, 640);
  EXPECT_GT(cam.worldToScreenPoint({0, 1, 10}).y, 360);
  EXPECT_LT(cam.worldToScreenPoint({0, 0, -10}).z, 0);  // behind the camera
}

TEST(CameraProjection, TheTopEdgeOfTheViewIsHalfTheFieldOfViewUp) {
  const CameraView cam = cameraAt({0, 0, 0}, {0, 0, 0}, 90);
  // tan(45 deg) = 1: at 10 m the view reaches 10 m up.
  EXPECT_NEAR(cam.worldToScreenPoint({0, 10, 10}).y, 720, 1e-2f);
}

struct ProjectionCase {
  Vec3 cameraPosition;
  Vec3 cameraEuler;
  float fieldOfView;
  Vec3 screenPoint;  // x, y in pixels, z metres ahead
};

class CameraRoundTrip : public ::testing::TestWithParam<ProjectionCase> {};

TEST_P(CameraRoundTrip, ScreenToWorldAndBackGivesTheSamePoint) {
  const ProjectionCase& c = GetParam();
  const CameraView cam = cameraAt(c.cameraPosition, c.cameraEuler, c.fieldOfView);
  const Vec3 world = cam.screenToWorldPoint(c.screenPoint);
  expectNear(cam.worldToScreenPoint(world), c.screenPoint, 2e-2f);
  // The ray through the screen point passes through that world point.
  const Ray ray = cam.screenPointToRay({c.screenPoint.x, c.screenPoint.y});
  EXPECT_NEAR(glm::length(ray.direction), 1, 1e-5f);
  const float along = glm::dot(world - ray.origin, ray.direction);
  EXPECT_GT(along, 0);
  EXPECT_LT(glm::length(ray.at(along) - world), 1e-3f * c.screenPoint.z);
  // The ray starts on the near plane.
  EXPECT_NEAR(glm::dot(ray.origin - cam.position, cam.forward()), cam.nearClip, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CameraRoundTrip,
    ::testing::Values(ProjectionCase{{0, 0, 0}, {0, 0, 0}, 60, {640, 360, 10}},
                      ProjectionCase{{0, 0, 0}, {0, 0, 0}, 60, {0, 0, 5}},
                      ProjectionCase{{0, 0, 0}, {0, 0, 0}, 60, {1280, 720, 50}},
                      ProjectionCase{{3, 12, -20}, {35, 0, 0}, 60, {100, 650, 30}},     // battle camera tilted down
                      ProjectionCase{{-5, 2, 7}, {10, 135, 0}, 45, {900, 200, 12}},    // turned to the back-right
                      ProjectionCase{{0, 40, 0}, {90, 0, 0}, 70, {320, 180, 40}},      // straight down
                      ProjectionCase{{1, 1, 1}, {-20, -70, 15}, 90, {1279, 1, 3}}));  // rolled

TEST(CameraRay, TheScreenCentreRayLooksAlongTheCameraForward) {
  const CameraView cam = cameraAt({2, 10, -4}, {30, 45, 0});
  const Ray ray = cam.screenPointToRay({640, 360});
  expectNear(ray.direction, cam.forward(), 1e-5f);
}

TEST(CameraRay, ARayDownAtTheGroundHitsWhereTheScreenShowsIt) {
  // What a click on the field does: intersect the ray with y = 0 and project the hit back.
  const CameraView cam = cameraAt({0, 15, -25}, {30, 0, 0});
  const Ray ray = cam.screenPointToRay({900, 250});
  ASSERT_LT(ray.direction.y, 0);
  const Vec3 hit = ray.at(-ray.origin.y / ray.direction.y);
  const Vec3 back = cam.worldToScreenPoint(hit);
  EXPECT_NEAR(back.x, 900, 0.05f);
  EXPECT_NEAR(back.y, 250, 0.05f);
}

}  // namespace
}  // namespace bs

/*
 * Pins down the rotation conventions: angles in degrees, y up, z forward and x right. Rotations
 * are compared by what they do to vectors and not by quaternion components, because q and -q
 * describe the same rotation.
 */
#include "platform/core/math.h"

#include <gtest/gtest.h>

namespace bs {
namespace {

void expectNear(Vec3 a, Vec3 b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

TEST(EulerConvention, YawOf90TurnsForwardToRight) {
  expectNear(forwardOf(eulerToQuat({0, 90, 0})), {1, 0, 0});
  expectNear(rightOf(eulerToQuat({0, 90, 0})), {0, 0, -1});
}

TEST(EulerConvention, PositivePitchTipsForwardDown) {
  expectNear(forwardOf(eulerToQuat({90, 0, 0})), {0, -1, 0});
}

TEST(EulerConvention, YawAppliesAfterPitchAfterRoll) {
  const Quat q = eulerToQuat({30, 45, 60});
  // The rightmost factor acts first, so the vector is rolled by 60, then pitched by 30, then yawed
  // by 45.
  const Quat expected = eulerToQuat({0, 45, 0}) * eulerToQuat({30, 0, 0}) * eulerToQuat({0, 0, 60});
  expectNear(q * Vec3(1, 2, 3), expected * Vec3(1, 2, 3));
}

class EulerRoundTrip : public ::testing::TestWithParam<Vec3> {};
TEST_P(EulerRoundTrip, QuatToEulerGivesTheSameRotation) {
  const Quat q = eulerToQuat(GetParam());
  const Quat back = eulerToQuat(quatToEuler(q));
  // The Euler angles may come back different as long as they turn the vector alike.
  expectNear(back * Vec3(1, 2, 3), q * Vec3(1, 2, 3), 1e-3f);
}
INSTANTIATE_TEST_SUITE_P(Angles, EulerRoundTrip,
                         ::testing::Values(Vec3(0, 0, 0), Vec3(10, 20, 30), Vec3(-45, 170, -120),
                                           Vec3(80, -90, 5), Vec3(0, 180, 0)));

TEST(LookRotation, ForwardFollowsTheDirection) {
  expectNear(forwardOf(lookRotation({3, 0, 0})), {1, 0, 0});
  expectNear(forwardOf(lookRotation({0, 0, -2})), {0, 0, -1});
  // A level direction must not introduce any roll.
  expectNear(upOf(lookRotation({1, 0, 1})), {0, 1, 0});
}

}  // namespace
}  // namespace bs

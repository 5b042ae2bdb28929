#pragma once
// A battle map for navigation tests and benchmarks: a 160 m square field (ground top at y = 0)
// cut by a 6 m chasm at z in [40, 46] that only a 6 m wide bridge crosses, a 30 m wall across
// the middle, a few rocks and a cliff-sided plateau nobody can climb.
#include "platform/nav/nav_geometry.h"

namespace bs::test {

inline constexpr float kFieldHalf = 80.0f;  // m
inline constexpr float kChasmSouth = 40.0f, kChasmNorth = 46.0f;
inline constexpr float kBridgeHalfWidth = 3.0f;
inline constexpr float kWallHalfLength = 15.0f, kWallHalfThickness = 0.5f;  // centred on the origin
inline const Vec3 kPlateauCenter(-50.0f, 3.0f, -60.0f);                     // top centre

inline NavGeometry battleMapGeometry() {
  NavGeometry map;
  map.addBox({0, -0.5f, -20}, {kFieldHalf, 0.5f, 60});  // south of the chasm
  map.addBox({0, -0.5f, 63}, {kFieldHalf, 0.5f, 17});   // north of it
  map.addBox({0, 0.1f, 43}, {kBridgeHalfWidth, 0.2f, 5});  // deck 0.3 m above the banks
  map.addBox({0, 1.5f, 0}, {kWallHalfLength, 1.5f, kWallHalfThickness});
  map.addBox({-40, 1, -40}, {2, 1, 2});
  map.addBox({30, 1, -50}, {2, 1, 3}, eulerToQuat({0, 30, 0}));
  map.addBox({50, 1, 20}, {3, 1, 2});
  map.addBox({-30, 1, 60}, {2, 1, 2});
  map.addBox(kPlateauCenter - Vec3(0, 1.5f, 0), {5, 1.5f, 5});
  return map;
}

}  // namespace bs::test

/*
 * Pure arithmetic on the arguments: one function advances the balance bar by a frame, the other
 * lists the probe points of a formation.
 */
#include "placement/BattleMath.h"

#include <algorithm>

namespace bs {

namespace {

float approach(float from, float to, float step) {
  if (to > from) return std::min(from + step, to);
  if (to < from) return std::max(from - step, to);
  return from;
}

}  // namespace

float stepBalanceFill(float fill, float dt, bool battleStarted, int knights, int enemies) {
  if (battleStarted) {
    // The count test avoids dividing by zero. With 3 knights, 1 enemy and dt 0.02, a fill of 0.5
    // moves to 0.502 on its way to 0.75.
    if (knights + enemies > 0) fill = approach(fill, float(knights) / float(knights + enemies), 0.1f * dt);
  } else if (knights == 0) {
    fill -= 0.5f * dt;
  } else if (enemies == 0) {
    fill += 0.5f * dt;
  }
  return std::clamp(fill, 0.0f, 1.0f);
}

std::vector<Vec3> formationProbes(Vec3 armyPosition, int n) {
  constexpr float kCell = 2;
  // For n = 3 around x = 0 the rows lie at x = 3, 1 and -1.
  const Vec3 start(armyPosition.x + float(n) * 0.5f * kCell, 100, armyPosition.z + float(n) * 0.5f * kCell);
  std::vector<Vec3> probes;
  probes.reserve(size_t(std::max(n, 0) * std::max(n, 0)));
  for (int x = 0; x < n; x++)
    for (int z = 0; z < n; z++) probes.push_back(start - Vec3(kCell * float(x), 0, kCell * float(z)));
  return probes;
}

}  // namespace bs

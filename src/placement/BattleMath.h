#pragma once
// The arithmetic of a campaign battle that needs no scene: the balance bar's movement and the
// order in which the enemy formation's cells are probed.
#include <vector>

#include "platform/core/math.h"

namespace bs {

// One frame of the balance bar. During the battle the bar moves toward the player's share
// knights / (knights + enemies) at 0.1 per second and stops on it; with no unit on either side it
// stays. Before and after the battle it drains at 0.5 per second while no knight is left and fills
// while no enemy is left. The result is always within 0 to 1.
float stepBalanceFill(float fill, float dt, bool battleStarted, int knights, int enemies);

// The ray starts of an n × n enemy formation around the army's position P, in the order the
// level's unit entries are laid on them: rows of decreasing x, each row of decreasing z, from
// (P.x + n, 100, P.z + n) in steps of 2 m. The height is absolute.
std::vector<Vec3> formationProbes(Vec3 armyPosition, int n);

}  // namespace bs

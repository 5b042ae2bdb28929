#pragma once
// The shared random generator. Everything in the simulation draws from it, so a seed (`--seed`)
// repeats a battle exactly.
#include <cstdint>

#include "platform/core/math.h"

namespace bs::Random {

void seed(uint64_t seed);
// A float in the closed range [min, max].
float range(float min, float max);
// An int in the half-open range [min, max); min when max <= min.
int range(int min, int max);
// A float in [0, 1].
float value();
Vec3 insideUnitSphere();
Vec3 onUnitSphere();

}  // namespace bs::Random

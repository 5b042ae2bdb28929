#include "platform/core/random.h"

#include <cmath>
#include <random>

#include "platform/core/engine.h"

namespace bs::Random {
namespace {
// mt19937_64 is specified bit for bit by the standard; the conversions below are our own, so a
// seed gives the same numbers with any standard library.
// The generator belongs to the engine, so every new engine draws the same numbers from the start.
struct Generator {
  std::mt19937_64 numbers{5489u};
};
// Random::value() and its kin are static calls from anywhere in the game: the running engine's.
std::mt19937_64& engine() { return Engine::running().part<Generator>().numbers; }
double unit() {  // [0, 1]
  return static_cast<double>(engine()() >> 11) * (1.0 / 9007199254740991.0);
}
}  // namespace

void seed(uint64_t s) { engine().seed(s); }

float value() { return static_cast<float>(unit()); }

float range(float min, float max) { return min + static_cast<float>(unit() * (static_cast<double>(max) - min)); }

int range(int min, int max) {
  if (max <= min) return min;
  const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(max) - min);
  // Rejection keeps the distribution even.
  const uint64_t limit = UINT64_MAX - UINT64_MAX % span;
  uint64_t r;
  do {
    r = engine()();
  } while (r >= limit);
  return static_cast<int>(min + static_cast<int64_t>(r % span));
}

Vec3 insideUnitSphere() {
  for (;;) {
    const Vec3 p(range(-1.0f, 1.0f), range(-1.0f, 1.0f), range(-1.0f, 1.0f));
    if (glm::dot(p, p) <= 1.0f) return p;
  }
}

Vec3 onUnitSphere() {
  for (;;) {
    const Vec3 p = insideUnitSphere();
    const float len = glm::length(p);
    if (len > 1e-4f) return p / len;
  }
}

}  // namespace bs::Random

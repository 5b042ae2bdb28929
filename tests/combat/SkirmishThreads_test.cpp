// A seeded Skirmish plays the same battle whatever the number of threads the step is spread over:
// the same log, the same winner and every body of the physics world in the same pose, to the bit.
#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <string>
#include <vector>

#include "combat/Skirmish.h"
#include "platform/core/random.h"
#include "platform/core/worker_pool.h"
#include "platform/physics/physics.h"
#include "support/engine_fixture.h"

namespace bs {
namespace {

struct Battle {
  std::vector<std::string> lines;  // the log, each line with its game frame
  std::vector<uint32_t> poseBits;  // every Bullet object's transform at the end
  std::string winner;
  int spreadFrames = 0;  // frames whose pairs were many enough to be spread over threads
};

// The parallel narrowphase takes over from this many pairs.
constexpr int kPairsSpread = 128;

std::string hex(float value) {
  char text[24];
  std::snprintf(text, sizeof text, "%08x", std::bit_cast<uint32_t>(value));
  return text;
}

// Four a side of boars (whose tusks throw), clubbers and archers (arrows are swept fast bodies), for a few seconds of melee
// past the release: small enough for the sanitizer builds, crowded enough to spread its pairs.
Battle play(int threads) {
  constexpr double kGameSeconds = 10;
  constexpr int kPerSide = 10;
  Engine& engine = Engine::running();
  engine.setting<WorkerPool>().setThreads(threads);
  engine.reset();
  Random::seed(3);
  Battle battle;
  const int listener = Log::addListener([&](LogLevel, std::string_view line) {
    battle.lines.push_back(std::to_string(Time::frameCount()) + " " + std::string(line));
  });
  engine.loadSceneNow("Skirmish");
  auto& skirmish = *engine.world().findObjectOfType<Skirmish>();
  skirmish.setKnights("Knights/06_Boar, Knights/01_Clubber, Knights/08_Archer", kPerSide);
  skirmish.setEnemies("Enemies/06_Boar, Enemies/01_Clubber, Enemies/08_Archer", kPerSide);
  skirmish.releaseDelay = 0.5f;
  btDiscreteDynamicsWorld& bullet = engine.system<Physics>().world().bullet();
  while (!skirmish.finished() && Time::time() < kGameSeconds) {
    engine.advanceFrames(1);
    battle.spreadFrames += bullet.getPairCache()->getNumOverlappingPairs() >= kPairsSpread;
  }
  battle.winner = skirmish.finished() ? skirmish.winner() : "";
  const btCollisionObjectArray& objects = bullet.getCollisionObjectArray();
  for (int i = 0; i < objects.size(); ++i) {
    const btTransform& t = objects[i]->getWorldTransform();
    const btQuaternion q = t.getRotation();
    for (btScalar f : {t.getOrigin().x(), t.getOrigin().y(), t.getOrigin().z(), q.x(), q.y(), q.z(), q.w()})
      battle.poseBits.push_back(std::bit_cast<uint32_t>(float(f)));
  }
  Log::removeListener(listener);
  engine.reset();
  engine.setting<WorkerPool>().setThreads(1);
  return battle;
}

TEST(SkirmishThreads, ASeededBattlePlaysTheSameOnOneAndOnFourThreads) {
  const Battle one = play(1);
  ASSERT_GE(one.spreadFrames, 120) << "the battle is too small to test the threads";
  const Battle four = play(4);
  EXPECT_EQ(four.winner, one.winner);
  EXPECT_EQ(four.lines, one.lines);
  ASSERT_EQ(four.poseBits.size(), one.poseBits.size());
  size_t firstDifference = 0;
  while (firstDifference < one.poseBits.size() && four.poseBits[firstDifference] == one.poseBits[firstDifference])
    ++firstDifference;
  EXPECT_EQ(firstDifference, one.poseBits.size())
      << "object " << firstDifference / 7 << " differs first: " << hex(std::bit_cast<float>(four.poseBits[firstDifference]))
      << " against " << hex(std::bit_cast<float>(one.poseBits[firstDifference]));
}

}  // namespace
}  // namespace bs

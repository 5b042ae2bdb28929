// The skirmish: formations from fields and operations, the freeze until the release, the end
// line; and whole seeded 20-v-20 battles run through the program.
#include "combat/Skirmish.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <regex>
#include <sys/wait.h>

#include "combat/GameManager.h"
#include "combat/Unit.h"
#include "combat/UnitFreeze.h"
#include "platform/core/random.h"
#include "platform/physics/physics.h"
#include "support/engine_fixture.h"
#include "support/process.h"

namespace bs {
namespace {

class SkirmishTest : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    listener_ = Log::addListener([this](LogLevel, std::string_view line) { lines.emplace_back(line); });
    manager = &createObject("GameManager")->addComponent<GameManager>();
    skirmish = &createObject("Skirmish")->addComponent<Skirmish>();
    skirmish->releaseDelay = 0.5f;
  }
  void TearDown() override {
    Log::removeListener(listener_);
    EngineTest::TearDown();
  }
  std::vector<Unit*> units() { return world().findObjectsOfType<Unit>(); }
  std::string finishLine() const {
    for (const std::string& l : lines) {
      if (l.starts_with("skirmish finished")) return l;
    }
    return "";
  }

  GameManager* manager = nullptr;
  Skirmish* skirmish = nullptr;
  std::vector<std::string> lines;

 private:
  int listener_ = -1;
};

TEST_F(SkirmishTest, FormationsStandFrozenUntilTheReleaseThenTheBattleFlagGoesUp) {
  skirmish->knights = {Resources::load<Template>("Knights/06_Boar")};
  skirmish->knightCount = 3;
  skirmish->enemies = {Resources::load<Template>("Enemies/06_Boar")};
  skirmish->enemyCount = 2;
  step();
  ASSERT_EQ(world().countWithTag("Knight"), 3);
  ASSERT_EQ(world().countWithTag("Enemy"), 2);
  for (Unit* u : units()) {
    EXPECT_FALSE(u->enabled());
    EXPECT_TRUE(u->getComponent<UnitFreeze>()->frozen());
    // Each side faces the other across the middle.
    const float towardMiddle = -u->transform().position().x;
    EXPECT_GT(u->transform().forward().x * towardMiddle, 0) << u->object().name();
  }
  EXPECT_FALSE(manager->isBattleStart);
  EXPECT_TRUE(Physics::getIgnoreLayerCollision(9, 10));
  EXPECT_TRUE(Physics::getIgnoreLayerCollision(10, 10));

  step(40);
  EXPECT_TRUE(skirmish->released());
  EXPECT_TRUE(manager->isBattleStart);
  for (Unit* u : units()) EXPECT_TRUE(u->enabled());
}

TEST_F(SkirmishTest, OperationsBeforeTheReleaseLayTheFormationsOutAfresh) {
  step();
  const int mixed = world().countWithTag("Knight");
  EXPECT_EQ(mixed, 20) << "the default is twenty a side";
  skirmish->setKnights("Knights/06_Boar, Knights/01_Clubber", 3);
  skirmish->setEnemies("Enemies/06_Boar", 1);
  step();
  EXPECT_EQ(world().countWithTag("Knight"), 3);
  EXPECT_EQ(world().countWithTag("Enemy"), 1);
  std::vector<std::string> kinds;
  for (const Ref<Object>& placed : skirmish->placed(true)) kinds.push_back(placed->name());
  EXPECT_EQ(kinds, (std::vector<std::string>{"06_Boar(Clone)", "01_Clubber(Clone)", "06_Boar(Clone)"}));

  step(40);
  ASSERT_TRUE(skirmish->released());
  skirmish->setKnights("Knights/01_Clubber", 5);
  step();
  EXPECT_EQ(world().countWithTag("Knight"), 3) << "once released the battle is not laid out again";
}

struct Ending {
  int knights, enemies;
  const char* winner;
};

class SkirmishEnding : public SkirmishTest, public ::testing::WithParamInterface<Ending> {};

TEST_P(SkirmishEnding, ASideWithoutTaggedUnitsEndsItWithOneLine) {
  skirmish->knights = {Resources::load<Template>("Knights/06_Boar")};
  skirmish->enemies = {Resources::load<Template>("Enemies/06_Boar")};
  skirmish->knightCount = GetParam().knights;
  skirmish->enemyCount = GetParam().enemies;
  step(20);
  EXPECT_EQ(finishLine(), "") << "nothing ends before the release";
  step(30);
  ASSERT_TRUE(skirmish->finished());
  EXPECT_EQ(skirmish->winner(), GetParam().winner);
  EXPECT_EQ(finishLine(), std::string("skirmish finished: winner=") + GetParam().winner + " time=0.00");
  EXPECT_FALSE(manager->isBattleStart);
  step(5);
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("skirmish finished"); }), 1);
}

INSTANTIATE_TEST_SUITE_P(Sides, SkirmishEnding,
                         ::testing::Values(Ending{2, 0, "Knight"}, Ending{0, 2, "Enemy"}, Ending{0, 0, "none"}),
                         [](const auto& info) { return std::string(info.param.winner); });

TEST_F(SkirmishTest, TheDeadStopCountingAndTheLastSideStandingWins) {
  skirmish->knights = {Resources::load<Template>("Knights/01_Clubber")};
  skirmish->enemies = {Resources::load<Template>("Enemies/06_Boar")};
  skirmish->knightCount = 2;
  skirmish->enemyCount = 1;
  step(40);
  ASSERT_TRUE(skirmish->released());
  // The boar dies at once; its dead body is no one's.
  world().findWithTag("Enemy")->getComponent<Unit>()->lives = 0;
  step(5);
  ASSERT_TRUE(skirmish->finished());
  EXPECT_EQ(skirmish->winner(), "Knight");
  EXPECT_GT(skirmish->battleSeconds(), 0);
}

// However a side's objects leave the battle, the side is gone only with the last of them: the
// skirmish looks at the one it found last before it searches the world again.
struct Leaving {
  const char* how;
  std::function<void(Object&)> leave;
};

class SkirmishLeaving : public SkirmishTest, public ::testing::WithParamInterface<Leaving> {};

TEST_P(SkirmishLeaving, ASideIsGoneOnlyWithItsLastTaggedActiveObject) {
  skirmish->knights = {Resources::load<Template>("Knights/06_Boar")};
  skirmish->enemies = {Resources::load<Template>("Enemies/06_Boar")};
  skirmish->knightCount = 3;
  skirmish->enemyCount = 1;
  step(40);
  ASSERT_TRUE(skirmish->released());
  std::vector<Ref<Object>> knights;
  for (Object* o : world().findObjectsWithTag("Knight")) knights.emplace_back(*o);
  ASSERT_EQ(knights.size(), 3u);
  // The first in the world's order goes first: the one a search finds.
  for (size_t i = 0; i < knights.size(); i++) {
    EXPECT_FALSE(skirmish->finished()) << GetParam().how << ": " << i << " gone";
    GetParam().leave(*knights[i]);
    step(2);
  }
  ASSERT_TRUE(skirmish->finished()) << GetParam().how;
  EXPECT_EQ(skirmish->winner(), "Enemy");
}

INSTANTIATE_TEST_SUITE_P(Ways, SkirmishLeaving,
                         ::testing::Values(Leaving{"untagged", [](Object& o) { o.setTag("Untagged"); }},
                                           Leaving{"inactive", [](Object& o) { o.setActive(false); }},
                                           Leaving{"destroyed", [](Object& o) { destroy(&o); }}),
                         [](const auto& info) { return std::string(info.param.how); });

// ---- the same battle at any render rate ---------------------------------------------------------

class SkirmishAtRenderRates : public testing::EngineTest {
 protected:
  // Plays a seeded three-a-side battle of boars (whose tusks throw) and clubbers in the Skirmish
  // scene to its end, a rendered frame at a time with the given real lengths in turn, and returns
  // every log line with its game frame and time, then where every unit ended up.
  static std::vector<std::string> play(const std::vector<float>& renderedFrames) {
    Engine::running().reset();
    Random::seed(5);
    std::vector<std::string> lines;
    const int listener = Log::addListener([&](LogLevel, std::string_view line) {
      lines.push_back(std::to_string(Time::frameCount()) + " " + std::to_string(Time::time()) + " " + std::string(line));
    });
    Engine::running().loadSceneNow("Skirmish");
    auto& skirmish = *Engine::running().world().findObjectOfType<Skirmish>();
    skirmish.setKnights("Knights/06_Boar, Knights/01_Clubber", 3);
    skirmish.setEnemies("Enemies/06_Boar", 3);
    skirmish.releaseDelay = 0.5f;
    const auto going = [&] { return !skirmish.finished() && Time::time() < kLongestBattle; };
    for (size_t i = 0; Engine::running().play(renderedFrames[i % renderedFrames.size()], going); ++i) {
    }
    for (Unit* unit : Engine::running().world().findObjectsOfType<Unit>()) {
      const Vec3 p = unit->transform().position();
      lines.push_back(unit->object().name() + " at " + std::to_string(p.x) + " " + std::to_string(p.y) + " " + std::to_string(p.z));
    }
    Log::removeListener(listener);
    return lines;
  }
  static constexpr double kLongestBattle = 120;
};

TEST_F(SkirmishAtRenderRates, AnUnevenSlowOrFastRendererPlaysTheSameBattle) {
  const std::vector<std::string> steady = play({1.0f / 60});
  ASSERT_FALSE(steady.empty());
  ASSERT_TRUE(std::any_of(steady.begin(), steady.end(), [](const std::string& l) { return l.find("skirmish finished") != std::string::npos; }))
      << "the battle did not end within " << kLongestBattle << " game seconds";
  // A renderer alternating between a frame of 1/24 s and one of 1/144 s.
  const std::vector<std::string> uneven = play({1.0f / 24, 1.0f / 144});
  EXPECT_EQ(uneven, steady);
  // The first battle of the program against a later one at the same rate: what a reset leaves
  // behind (a world, a cache, a pool) changes a later battle however the frames are drawn, and
  // the two cases above cannot tell that from the render rate.
  EXPECT_EQ(play({1.0f / 60}), steady) << "the same battle played again after a reset went otherwise";
}

// ---- whole battles through the program ---------------------------------------------------------

// Runs the Skirmish scene headless until its end line (or the limit) and returns that line.
std::string battleLine(const std::string& log) {
  std::ifstream in(log);
  std::string line;
  const std::regex finished(R"("msg":"(skirmish finished: winner=[A-Za-z]+ time=[0-9.]+)\")");
  std::smatch m;
  while (std::getline(in, line)) {
    if (std::regex_search(line, m, finished)) return m[1];
  }
  return "";
}

TEST(SkirmishBattle, ASeededTwentyAsideBattleEndsWithOneSideGoneAndTheSameSeedEndsTheSameWay) {
  const std::string script = testing::tempPath("skirmish-script.jsonl");
  std::ofstream(script) << R"({"until": "log", "match": "skirmish finished", "timeout": 240})" "\n" R"({"quit": 0})" "\n";
  // Both runs at once: under the sanitizers one battle takes minutes of wall time.
  std::vector<std::string> logs;
  std::vector<int> pids;
  for (int run = 0; run < 2; run++) {
    logs.push_back(testing::tempPath("skirmish-" + std::to_string(run) + ".log"));
    std::remove(logs.back().c_str());
    pids.push_back(testing::startBattlesim({"--headless", "--scene", "Skirmish", "--seed", "7", "--script", script,
                                            "--log", logs.back(), "--max-seconds", "250", "--store",
                                            testing::tempPath("skirmish-" + std::to_string(run) + ".sqlite")},
                                           testing::tempPath("skirmish-" + std::to_string(run) + ".out")));
  }
  for (int pid : pids) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << testing::readFile(testing::tempPath("skirmish-0.out"));
  }
  const std::string first = battleLine(logs[0]);
  ASSERT_NE(first, "") << "the battle did not end within 240 game seconds";
  EXPECT_TRUE(std::regex_match(first, std::regex("skirmish finished: winner=(Knight|Enemy|none) time=[0-9]+\\.[0-9]{2}")));
  const double seconds = std::stod(first.substr(first.find("time=") + 5));
  EXPECT_GT(seconds, 3) << "the formations start 18 m apart";
  EXPECT_EQ(battleLine(logs[1]), first) << "the same seed gives the same battle";
}

}  // namespace
}  // namespace bs

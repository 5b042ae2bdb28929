// The slow-motion moment of a big blast: only in a window, only for blasts that throw several,
// short, not restarted by the next blast at once, and never a change to the battle itself.
#include "combat/BlastSlowMotion.h"

#include <gtest/gtest.h>

#include <sstream>

#include <sys/wait.h>
#include <unistd.h>

#include "combat/Skirmish.h"
#include "platform/core/application.h"
#include "platform/core/random.h"
#include "support/engine_fixture.h"

namespace bs {
namespace {

class SlowMotion : public testing::EngineTest {
 protected:
  void TearDown() override {
    EngineTest::TearDown();
    Application::setPlaybackRate(1);
  }
  // The moment as a window has it (these tests run headless).
  BlastSlowMotion& inWindow() {
    auto& slow = createObject("Slow motion")->addComponent<BlastSlowMotion>();
    slow.windowOnly = false;
    step();
    return slow;
  }
  static void gameSeconds(float s) { Engine::running().advance(s); }
};

TEST_F(SlowMotion, HeadlessRunsNeverSlowDown) {
  auto& slow = createObject("Slow motion")->addComponent<BlastSlowMotion>();
  step();
  slow.blastThrew(10);
  step();
  EXPECT_FALSE(slow.slowing());
  EXPECT_EQ(Application::playbackRate(), 1.0f);
}

TEST_F(SlowMotion, ABlastThatThrowsSeveralSlowsTheWindowForAMomentAndTheNextOneSoonAfterDoesNot) {
  BlastSlowMotion& slow = inWindow();
  reportBlast(BlastSlowMotion::kBigBlast - 1);
  EXPECT_EQ(Application::playbackRate(), 1.0f) << "a blast that throws few is no moment";
  reportBlast(BlastSlowMotion::kBigBlast);
  EXPECT_EQ(Application::playbackRate(), BlastSlowMotion::kSlowRate);
  gameSeconds(BlastSlowMotion::kHoldSeconds * 0.5f);
  EXPECT_EQ(Application::playbackRate(), BlastSlowMotion::kSlowRate);
  gameSeconds(BlastSlowMotion::kHoldSeconds * 0.5f + BlastSlowMotion::kRecoverSeconds * 0.5f);
  const float halfway = Application::playbackRate();
  EXPECT_GT(halfway, BlastSlowMotion::kSlowRate);
  EXPECT_LT(halfway, 1.0f) << "it speeds back up gradually";
  gameSeconds(BlastSlowMotion::kRecoverSeconds);
  EXPECT_EQ(Application::playbackRate(), 1.0f);
  EXPECT_FALSE(slow.slowing());

  reportBlast(10);
  EXPECT_EQ(Application::playbackRate(), 1.0f) << "blasts right after a moment start none";
  gameSeconds(BlastSlowMotion::kRestSeconds);
  reportBlast(10);
  EXPECT_EQ(Application::playbackRate(), BlastSlowMotion::kSlowRate);
  Engine::running().world().destroy(&slow.object());
  step();
  EXPECT_EQ(Application::playbackRate(), 1.0f) << "leaving the scene ends the moment";
}

// A seeded skirmish of bombers played as a window plays it, with the moments and without them:
// the moments happen, and the battle ends the same way at the same game time. Each battle runs in
// a child process forked from the same state, so that nothing one leaves behind reaches the other.
struct End {
  std::string winner = "none";
  double seconds = 0;
  int slowFrames = 0;
};

End skirmishOfBombers(bool moments) {
  Engine::running().reset();
  Application::setPlaybackRate(1);
  Random::seed(7);
  Engine::running().loadSceneNow("Skirmish");
  auto& slow = createObject("Slow motion")->addComponent<BlastSlowMotion>();
  slow.windowOnly = !moments;
  Skirmish* skirmish = Engine::running().world().findObjectOfType<Skirmish>();
  skirmish->setKnights("Knights/07_Bomber", 6);
  skirmish->setEnemies("Enemies/01_Clubber", 12);
  End end;
  // As the window driver does: each drawn frame owes the game its real time times the rate.
  for (int frame = 0; frame < 60 * 60 * 4 && !skirmish->finished(); frame++) {
    end.slowFrames += Application::playbackRate() < 1;
    Engine::running().play(Engine::kGameFrame * Application::playbackRate());
  }
  if (skirmish->finished()) end.winner = skirmish->winner();
  end.seconds = Time::time();
  return end;
}

End inChild(bool moments) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    close(pipeEnds[0]);
    const End end = skirmishOfBombers(moments);
    dprintf(pipeEnds[1], "%s %.6f %d", end.winner.c_str(), end.seconds, end.slowFrames);
    _exit(0);
  }
  close(pipeEnds[1]);
  std::string text;
  char buffer[256];
  for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
  close(pipeEnds[0]);
  waitpid(child, nullptr, 0);
  End end;
  std::istringstream(text) >> end.winner >> end.seconds >> end.slowFrames;
  return end;
}

TEST_F(SlowMotion, ASeededBattleEndsTheSameWithTheMomentsAsWithout) {
  const End with = inChild(true);
  const End without = inChild(false);
  ASSERT_NE(with.winner, "none") << "the battle did not end";
  EXPECT_GT(with.slowFrames, 0) << "no blast threw several";
  EXPECT_EQ(without.slowFrames, 0);
  EXPECT_EQ(with.winner, without.winner);
  EXPECT_EQ(with.seconds, without.seconds);
}

}  // namespace
}  // namespace bs

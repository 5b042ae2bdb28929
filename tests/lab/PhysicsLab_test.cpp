// The Physics Lab: humanoids meet, fall and stand again; a seeded run repeats exactly.
#include "lab/PhysicsLab.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <filesystem>
#include <sstream>

#include "platform/core/scene_manager.h"
#include "platform/nav/nav_mesh_agent.h"
#include "platform/physics/physics.h"
#include "platform/ragdoll/ragdoll_controller.h"
#include "support/engine_fixture.h"
#include "support/process.h"

namespace bs {
namespace {

class PhysicsLabScene : public testing::EngineTest {};

// A small lab (three a side) in a scratch content folder; the shipped humanoid template and its
// animations are copied.
TEST_F(PhysicsLabScene, HumanoidsMeetFallAndStandAgainWithoutLeavingTheGround) {
  const auto shipped = Resources::defaultContentRoot();
  for (const auto& file : std::filesystem::directory_iterator(shipped / "animations"))
    writeContent("animations/" + file.path().filename().string(), testing::readFile(file.path().string()));
  const std::string humanoid = testing::readFile((shipped / "Lab/Lab Humanoid.json").string());
  ASSERT_FALSE(humanoid.empty());
  writeContent("Lab/Lab Humanoid.json", humanoid);
  // The ground box is 1 high and centred at y = -0.5, so its top is at y = 0, the level that the
  // check on the lowest body relies on. It reaches 20 to each side, well past the limit of 15 for
  // the farthest body.
  writeContent("scenes/Small Lab.json", R"({"scene": "Small Lab", "objects": [
    {"name": "Ground", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "size": [40, 1, 40]}]},
    {"name": "Lab", "components": [{"type": "PhysicsLab", "humanoid": "Lab/Lab Humanoid", "perSide": 3,
                                    "startDistance": 2, "knockDownChance": 0.6}]}]})");
  writeContent("scenes/build.json", R"({"build": ["Small Lab"]})");
  std::vector<std::string> lines;
  // Registered before the scene loads, so the lab's first line cannot be missed. It appends to the
  // local vector by reference.
  const int listener = Log::addListener([&](LogLevel, std::string_view line) {
    if (line.starts_with("lab ")) lines.emplace_back(line);
  });
  engine().loadSceneNow("Small Lab");
  auto* lab = world().findObjectOfType<PhysicsLab>();
  ASSERT_NE(lab, nullptr);
  engine().advance(0.02);  // the lab spawns its humanoids when it starts
  ASSERT_NE(world().findObjectOfType<RagdollController>(), nullptr);
  // The leg is taken from target(), while the loop below reads the bodies' positions from
  // muscles().
  const Transform* thigh = world().findObjectOfType<RagdollController>()->target()->transform().find("Pelvis/Thigh.L");
  ASSERT_NE(thigh, nullptr);
  // Both start beyond any angle, so the first sample replaces them both.
  float leastSwing = 1e9f, mostSwing = -1e9f;  // the animator walks the legs
  int mostFallen = 0;
  float lowest = 10, farthest = 0;
  for (int i = 0; i < 120; ++i) {  // 12 s
    engine().advance(0.1);
    mostFallen = std::max(mostFallen, lab->fallenCount());
    leastSwing = std::min(leastSwing, thigh->localEulerAngles().x);
    mostSwing = std::max(mostSwing, thigh->localEulerAngles().x);
    for (auto* ragdoll : world().findObjectsOfType<RagdollController>()) {
      for (const auto& m : ragdoll->muscles()) {
        const Vec3 p = m.object->transform().position();
        // A NaN or infinity in one coordinate makes the whole sum non-finite, so one test covers
        // all three. It comes before the minimum and maximum, because std::min and std::max would
        // keep the old value and hide a NaN.
        ASSERT_TRUE(std::isfinite(p.x + p.y + p.z)) << m.object->path();
        lowest = std::min(lowest, p.y);
        farthest = std::max(farthest, std::hypot(p.x, p.z));
      }
    }
  }
  Log::removeListener(listener);
  // Three a side on two sides makes 6.
  EXPECT_EQ(lab->humanoidCount(), 6);
  for (auto* agent : world().findObjectsOfType<NavMeshAgent>()) EXPECT_TRUE(agent->isOnNavMesh());
  EXPECT_GT(mostSwing - leastSwing, 20.0f) << "the legs did not swing";
  EXPECT_GT(mostFallen, 0) << "nobody was knocked down";
  EXPECT_GT(lab->standUpCount(), 0) << "nobody stood up again";
  EXPECT_GT(lowest, -0.05f);
  EXPECT_LT(farthest, 15.0f);
  // The run lasts 0.02 s plus 120 × 0.1 s, about 12 s. A line every 5 s gives t=5 and t=10, and
  // t=15 is not reached.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[0].starts_with("lab t=5 standing=")) << lines[0];
  EXPECT_TRUE(lines[1].starts_with("lab t=10 standing=")) << lines[1];
}

// The opening quote in the pattern ties the match to the start of a logged string, and "t=" leaves
// out other lab lines such as the shove. Each kept line ends in a newline, so counting newlines
// counts lines.
std::string labLines(const std::string& log) {
  std::istringstream in(log);
  std::string line, out;
  while (std::getline(in, line))
    if (line.find("\"lab t=") != std::string::npos) out += line + "\n";
  return out;
}

// The shipped scene, twice at once with the same seed: the same lines at the same frames.
TEST(PhysicsLabRun, SameSeedGivesTheSameLogTwice) {
  std::vector<int> pids;
  std::vector<std::string> logs;
  // Both runs are started before either is waited for. Each has its own store, log and output
  // file, so they do not write over each other.
  for (const char* name : {"lab-a", "lab-b"}) {
    const std::string log = testing::tempPath(std::string(name) + ".jsonl");
    std::remove(log.c_str());
    logs.push_back(log);
    pids.push_back(testing::startBattlesim({"--headless", "--scene", "Physics Lab", "--seed", "5", "--max-seconds", "30",
                                            "--store", testing::tempPath(std::string(name) + ".sqlite"), "--log", log},
                                           testing::tempPath(std::string(name) + ".out")));
  }
  for (int pid : pids) {
    int status = 0;
    // WEXITSTATUS means something only after a normal exit, so WIFEXITED is asked first; a run
    // ended by a signal fails here.
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const std::string a = labLines(testing::readFile(logs[0]));
  const std::string b = labLines(testing::readFile(logs[1]));
  // In 30 s a line every 5 s makes 6, from t=5 to t=30. The count also keeps two logs without any
  // lab lines from passing as equal.
  EXPECT_EQ(std::count(a.begin(), a.end(), '\n'), 6) << a;
  EXPECT_EQ(a, b);
}

}  // namespace
}  // namespace bs

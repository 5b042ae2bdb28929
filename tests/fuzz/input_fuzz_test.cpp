// A seeded mutation loop over the two readers of outside input, the script reader and the
// content reader: whatever the bytes, each answers with its own error (ScriptError,
// ContentError) or takes the input, and never crashes, aborts or trips the sanitizers. The loop
// is bounded by its iteration count, so it costs the same on any machine and repeats exactly.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/app/automation.h"
#include "platform/core/reflection.h"
#include "support/engine_fixture.h"

namespace bs {
namespace {

constexpr uint32_t kSeed = 20261224;
constexpr int kScriptIterations = 8000;
constexpr int kContentIterations = 1500;
// Frames a script that was taken runs for, so the actions' start paths see mutated lines too.
constexpr int kFramesPerScript = 3;

// Pieces that reach the readers' edge cases sooner than random bytes do.
const std::vector<std::string> kTokens = {
    "{", "}", "[", "]", ",", ":", "\"", "null", "true", "false", "-1", "0", "1e400", "1e300", "4294967296",
    "18446744073709551616", "-9223372036854775809", "\"\xff\"", "\"../x\"", "\"/etc/hostname\"", "\"children\"",
    "\"components\"", "\"type\"", "\"name\"", "\"base\"", "\"template\"", "\"remove\"", "\"layer\"", "\"touch\"",
    "\"drag\"", "\"pinch\"", "\"tap\"", "\"from\"", "\"to\"", "\"at\"", "\"center\"", "\"seconds\"", "\"finger\"",
    "\"frames\"", "\"until\"", "\"timeout\"", "\"match\"", "\"quit\"", "\"load\"", "\"key\"", "\"option\""};

class Mutator {
 public:
  explicit Mutator(uint32_t seed) : random_(seed) {}

  std::string mutate(std::string text) {
    const int edits = 1 + static_cast<int>(pick(4));
    for (int i = 0; i < edits; i++) {
      const size_t at = text.empty() ? 0 : pick(text.size() + 1);
      switch (pick(5)) {
        case 0:  // a random byte over one of the text's
          if (!text.empty() && at < text.size()) text[at] = static_cast<char>(pick(256));
          break;
        case 1:  // a token put in
          text.insert(at, kTokens[pick(kTokens.size())]);
          break;
        case 2:  // a piece cut out
          if (at < text.size()) text.erase(at, 1 + pick(8));
          break;
        case 3:  // a piece repeated (nesting, long values)
          if (at < text.size()) {
            const std::string piece = text.substr(at, 1 + pick(16));
            for (size_t n = pick(6); n > 0; n--) text.insert(at, piece);
          }
          break;
        default:  // a token in place of a piece
          if (at < text.size()) text.replace(at, 1 + pick(6), kTokens[pick(kTokens.size())]);
          break;
      }
    }
    return text;
  }
  size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random_); }

 private:
  std::mt19937 random_;
};

// Lines of every action whose running touches nothing outside the process (no files, no scene
// loads), so taken scripts may run.
const std::vector<std::string> kRunnableLines = {
    R"({"frames": 2})",
    R"({"wait": 0.05})",
    R"({"realtime": 0.01})",
    R"({"until": "log", "match": "never", "timeout": 0.02})",
    R"({"touch": "drag", "from": [10, 10], "to": [200, 100], "seconds": 0.05})",
    R"({"touch": "pinch", "center": [640, 360], "from": 100, "to": 300, "seconds": 0.05})",
    R"({"touch": "tap", "at": [100, 100], "finger": 1})",
    R"({"key": "w", "seconds": 0.05})",
    R"({"screen": [100, 100], "press": "click"})",
    R"({"call": "Diagnostics.logRandom", "args": [2]})",
};
// Lines whose checks are worth reaching but which are never run here.
const std::vector<std::string> kCheckedOnlyLines = {
    R"({"load": "Menu"})", R"({"load": 1})", R"({"dump": "x.json", "objects": true})", R"({"quit": 0})",
    R"({"click": "Canvas/Start", "option": 1})", R"({"pointer": [0, 0, 0], "press": "down"})",
};

bool runnable(const std::string& line) {
  for (const char* key : {"\"load\"", "\"dump\"", "\"quit\"", "\"click\"", "\"pointer\"", "\"screenshot\"", "\"ads\""}) {
    if (line.find(key) != std::string::npos) return false;
  }
  return true;
}

class InputFuzz : public testing::EngineTest {};

TEST_F(InputFuzz, TheScriptReaderAnswersEveryMutatedLineWithAScriptErrorOrTakesIt) {
  Mutator mutator(kSeed);
  std::vector<std::string> seeds = kRunnableLines;
  seeds.insert(seeds.end(), kCheckedOnlyLines.begin(), kCheckedOnlyLines.end());
  int taken = 0, refused = 0;
  for (int i = 0; i < kScriptIterations; i++) {
    const std::string line = mutator.mutate(seeds[mutator.pick(seeds.size())]);
    std::unique_ptr<Automation> script;
    try {
      script = Automation::fromLines({line}, "fuzz");
    } catch (const ScriptError&) {
      refused++;
      continue;
    }
    taken++;
    if (!runnable(line)) continue;
    try {
      for (int frame = 0; frame < kFramesPerScript && !script->finished(); frame++) {
        script->pump(engine());
        step();
      }
    } catch (const ScriptError&) {
    }
  }
  EXPECT_GT(taken, 0) << "the mutations never kept a line valid: the loop tests only refusals";
  EXPECT_GT(refused, kScriptIterations / 10);
}

// Content the reader knows: a template with a base, components and children, and a scene.
const std::vector<std::pair<std::string, std::string>> kContentSeeds = {
    {"Units/F.json", R"({"base": "Units/_Base", "tag": "Knight", "layer": 3, "position": [1, 2, 3],
      "components": [{"type": "Camera", "enabled": false}], "children": [{"name": "Body", "remove": false,
      "children": [{"name": "Hand", "components": [{"type": "BoxCollider"}]}]}]})"},
    {"scenes/F.json", R"({"scene": "F", "objects": [{"name": "A", "template": "Units/_Base", "children": [
      {"name": "B", "layer": 2, "rotation": [0, 90, 0]}]}, {"name": "C", "device": "touch"}]})"},
};

TEST_F(InputFuzz, TheContentReaderAnswersEveryMutatedFileWithAContentErrorOrLoadsIt) {
  Mutator mutator(kSeed + 1);
  int loaded = 0, refused = 0;
  writeContent("Units/_Base.json", R"({"components": [{"type": "Camera"}], "children": [{"name": "Body"}]})");
  for (int i = 0; i < kContentIterations; i++) {
    const auto& [file, text] = kContentSeeds[mutator.pick(kContentSeeds.size())];
    writeContent(file, mutator.mutate(text));
    const std::string path = file.substr(0, file.size() - std::string(".json").size());
    try {
      if (Resources::loadAny(path, false)) loaded++;
    } catch (const ContentError&) {
      refused++;
    }
  }
  EXPECT_GT(loaded, 0);
  EXPECT_GT(refused, 0);
}

}  // namespace
}  // namespace bs

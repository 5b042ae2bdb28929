// The build's layers: the graph CMake declares has no cycle, every folder of src/ belongs to a
// layer of its own, and no file includes a header of a layer its target does not depend on.
#include "layers/layer_graph.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace bs::build {
namespace {

// Goes through the same reader as the real layers.txt, so a malformed text throws out of this
// call; the refusal test at the end of this group counts on that.
LayerGraph graphOf(const std::string& text) {
  std::istringstream in(text);
  return readLayers(in);
}

// ---- the checker on a small graph ---------------------------------------------------------------

// base <- mid (public) <- top (private); side stands apart; top's headers see base through mid.
const char* kSmallGraph =
    "base|lib/base||\n"
    "mid|lib/mid|base|\n"
    "side|lib/side|base|\n"
    "top|app|mid|side\n";

// Runs includeViolations on made-up files without touching the disk: the graph is parsed afresh
// for each test, and the header set answers the question whether a path exists.
class BuildLayerCheck : public ::testing::Test {
 protected:
  LayerGraph graph = graphOf(kSmallGraph);
  // Paths are relative to src/, the form an include has once it is resolved. A name outside this
  // set, such as gtest/gtest.h, counts as no file of the sources and is ignored, whatever the
  // layer of the includer.
  std::set<std::string> headers = {"lib/base/base.h", "lib/mid/mid.h", "lib/mid/detail/impl.h",
                                   "lib/side/side.h", "app/top.h",     "app/detail/wiring.h"};

  // The checked file itself need not be in the header set, since its text is handed over directly;
  // lib/mid/mid.cpp is not in it.
  std::vector<std::string> check(const std::string& path, const std::string& text) {
    return includeViolations(graph, {{path, text}}, [this](const std::string& p) { return headers.count(p) > 0; });
  }
};

struct IncludeCase {
  const char* name;
  const char* file;
  const char* include;
  // True means that no violation at all may be reported for the file.
  bool allowed;
};

class BuildLayerIncludes : public BuildLayerCheck, public ::testing::WithParamInterface<IncludeCase> {};

TEST_P(BuildLayerIncludes, FileSeesOnlyWhatItsTargetLinks) {
  const IncludeCase& c = GetParam();
  // The system include comes first in every case, so a checker that wrongly reported it would fail
  // the allowed cases too.
  const auto found = check(c.file, std::string("#include <vector>\n#include \"") + c.include + "\"\n");
  // front() on an empty vector is undefined, hence the choice of text for a case that should have
  // been reported and was not.
  EXPECT_EQ(found.empty(), c.allowed) << (found.empty() ? std::string("nothing reported") : found.front());
}

// The three cases of app reaching side.h differ in the includer alone: top links side privately,
// so top.cpp and detail/wiring.h may use it and top.h may not. From lib/base, "../mid/mid.h" has
// to resolve to lib/mid/mid.h before its layer can be judged. The case names become test names, so
// they must be unique and hold just letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, BuildLayerIncludes,
    ::testing::Values(IncludeCase{"OwnLayer", "lib/mid/mid.cpp", "lib/mid/mid.h", true},
                      IncludeCase{"DirectDependency", "lib/mid/mid.cpp", "lib/base/base.h", true},
                      IncludeCase{"BesideTheFile", "lib/mid/mid.cpp", "detail/impl.h", true},
                      IncludeCase{"UpwardsIntoADependent", "lib/base/base.cpp", "lib/mid/mid.h", false},
                      IncludeCase{"SiblingNotLinked", "lib/mid/mid.cpp", "lib/side/side.h", false},
                      IncludeCase{"ThroughAPublicLink", "app/top.cpp", "lib/base/base.h", true},
                      IncludeCase{"PrivateLinkFromASource", "app/top.cpp", "lib/side/side.h", true},
                      IncludeCase{"PrivateLinkFromAPublicHeader", "app/top.h", "lib/side/side.h", false},
                      IncludeCase{"PrivateLinkFromADetailHeader", "app/detail/wiring.h", "lib/side/side.h", true},
                      IncludeCase{"RelativePathOutOfTheFolder", "lib/base/base.cpp", "../mid/mid.h", false},
                      IncludeCase{"NotAFileOfTheSources", "lib/base/base.cpp", "gtest/gtest.h", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BuildLayerCheck, ReportNamesTheFileTheLineAndTheMissingLink) {
  const auto found = check("lib/mid/mid.cpp", "// mid\n#include \"lib/side/side.h\"\n");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0], "lib/mid/mid.cpp:2: includes lib/side/side.h of side, but mid does not depend on it");
}

TEST(BuildLayerGraph, CycleIsFoundAsAPath) {
  EXPECT_TRUE(findCycle(graphOf(kSmallGraph)).empty());
  // The links are a to b (private), b to c (public) and c to a (private), so a search that
  // followed one kind alone would miss the cycle. The comparison is exact: the path has to start
  // at a, not at b or c.
  const auto cycle = findCycle(graphOf("a|a||b\nb|b|c|\nc|c||a\n"));
  EXPECT_EQ(cycle, (std::vector<std::string>{"a", "b", "c", "a"}));
}

TEST(BuildLayerGraph, MalformedGraphIsRefusedWithItsLine) {
  // In order: a field too few, a layer named twice, a dependency the graph lacks, and an empty
  // name. The check covers the exception's type, not the line its message names.
  for (const char* bad : {"a|a|\n", "a|a||\na|b||\n", "a|a|ghost|\n", "|a||\n"}) {
    EXPECT_THROW(graphOf(bad), std::runtime_error) << bad;
  }
}

// ---- the real sources against the graph CMake wrote ---------------------------------------------

const std::filesystem::path kSources = std::filesystem::path(BATTLESIM_SOURCE_DIR) / "src";

LayerGraph projectGraph() {
  std::ifstream in(BATTLESIM_LAYERS_FILE);
  // A stream that failed to open yields no lines, and a graph without layers has no cycle to find,
  // so a missing file could otherwise look like a pass.
  if (!in) throw std::runtime_error(std::string("cannot read ") + BATTLESIM_LAYERS_FILE);
  return readLayers(in);
}

std::vector<SourceFile> projectSources() {
  std::vector<SourceFile> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(kSources)) {
    const auto ext = entry.path().extension();
    if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
    std::ifstream in(entry.path());
    std::ostringstream text;
    text << in.rdbuf();
    // Forward slashes on every platform, because the layer folders and the detail/ rule are
    // written that way.
    files.push_back({entry.path().lexically_relative(kSources).generic_string(), text.str()});
  }
  return files;
}

TEST(BuildLayers, ProjectGraphHasNoCycle) {
  const auto cycle = findCycle(projectGraph());
  std::string path;
  // Joins the path for the failure message as "a -> b -> a"; the first name gets no arrow before
  // it.
  for (const std::string& layer : cycle) path += (path.empty() ? "" : " -> ") + layer;
  EXPECT_TRUE(cycle.empty()) << path;
}

TEST(BuildLayers, EverySourceOutsideTheProgramBelongsToALayer) {
  const LayerGraph graph = projectGraph();
  for (const SourceFile& file : projectSources()) {
    if (file.path.find('/') == std::string::npos) continue;  // main.cpp: the program itself
    EXPECT_NE(layerOf(graph, file.path), "") << file.path << " is in no layer of CMakeLists.txt";
  }
}

// A layer of several folders lets them include each other both ways unseen: the game's folders
// were one target once for that reason. Each folder is a layer, so the graph says who uses whom.
TEST(BuildLayers, EachLayerIsOneFolder) {
  for (const auto& [name, layer] : projectGraph()) {
    // A layer with no folder fails here just as one with two does.
    EXPECT_EQ(layer.dirs.size(), 1u) << name << " holds " << layer.dirs.size() << " folders";
  }
}

TEST(BuildLayers, SourcesIncludeOnlyTheLayersTheirTargetDependsOn) {
  const auto found = includeViolations(projectGraph(), projectSources(), [](const std::string& path) {
    return std::filesystem::is_regular_file(kSources / path);
  });
  // All violations go into one message, so a single run shows every include to mend.
  std::string report;
  for (const std::string& line : found) report += line + "\n";
  EXPECT_TRUE(found.empty()) << report;
}

}  // namespace
}  // namespace bs::build

// Bad content never aborts: every fault is a ContentError naming the file, the JSON path and what
// was expected, and nothing is read from outside the content folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/reflection.h"
#include "platform/core/template.h"
#include "support/engine_fixture.h"

namespace bs {
namespace {

// One faulty set of files and the error it must give. The fragment starts at the bare file name,
// so it does not depend on where the scratch folder lies.
struct MalformedCase {
  const char* label;
  std::vector<std::pair<std::string, std::string>> files;  // written under the content folder
  const char* load;                                       // the resource path loaded
  const char* message;                                    // "FILE: at PATH: expected …" (a fragment)
};

// A valid parent for the cases that inherit. It has a Camera and a child named Body, so an
// override can address something that really exists and the fault lies in the override alone.
const char* const kBase = R"({"components": [{"type": "Camera"}], "children": [{"name": "Body"}]})";

class MalformedContent : public testing::EngineTest, public ::testing::WithParamInterface<MalformedCase> {};

TEST_P(MalformedContent, IsAContentErrorNamingFilePathAndExpectation) {
  // Everything is written before the load, since a case may need its base or the other half of a
  // cycle on disk.
  for (const auto& [path, text] : GetParam().files) writeContent(path, text);
  try {
    Resources::loadAny(GetParam().load, true);
    FAIL() << "loaded";
  } catch (const ContentError& e) {
    EXPECT_NE(std::string(e.what()).find(GetParam().message), std::string::npos) << e.what();
  }
}

// The number cases fail at different stages. 1e400 exceeds a double, so the JSON itself is refused
// at the root. 1e300 fits a double but not a float, whose limit is about 3.4e38. 4294967296 is
// 2^32 and would wrap to 0 in 32 bits. The name of 300 letters is longer than common file systems
// allow and must still end as a ContentError. In the cycle, A is loaded but B is blamed, because
// its reference closes the loop.
INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedContent,
    ::testing::Values(
        MalformedCase{"name_is_a_number", {{"Units/Bad.json", R"({"name": 5})"}}, "Units/Bad", "Bad.json: at /name: expected a string"},
        MalformedCase{"component_is_a_number", {{"Units/Bad.json", R"({"components": [5]})"}}, "Units/Bad", "Bad.json: at /components/0: expected a component"},
        MalformedCase{"type_is_a_number", {{"Units/Bad.json", R"({"components": [{"type": 5}]})"}}, "Units/Bad", "Bad.json: at /components/0: expected a component"},
        MalformedCase{"remove_is_a_string", {{"Units/_Base.json", kBase}, {"Units/Bad.json", R"({"base": "Units/_Base", "children": [{"name": "Body", "remove": "yes"}]})"}},
                       "Units/Bad", "Bad.json: at /children/0/remove: expected true or false"},
        MalformedCase{"child_is_a_number_under_a_base", {{"Units/_Base.json", kBase}, {"Units/Bad.json", R"({"base": "Units/_Base", "children": [5]})"}},
                       "Units/Bad", "Bad.json: at /children/0: expected an object node"},
        MalformedCase{"component_remove_is_a_string", {{"Units/_Base.json", kBase}, {"Units/Bad.json", R"({"base": "Units/_Base", "components": [{"type": "Camera", "remove": 1}]})"}},
                       "Units/Bad", "Bad.json: at /components/0/remove: expected true or false"},
        MalformedCase{"base_is_a_number", {{"Units/Bad.json", R"({"base": 5})"}}, "Units/Bad", "Bad.json: at /base: expected a template resource path"},
        MalformedCase{"scene_child_is_a_string", {{"scenes/Bad.json", R"({"scene": "Bad", "objects": [{"name": "A", "children": ["B"]}]})"}},
                       "scenes/Bad", "Bad.json: at /objects/0/children/0: expected an object node"},
        MalformedCase{"number_beyond_double", {{"Units/Bad.json", R"({"layer": 1e400})"}}, "Units/Bad", "Bad.json: at /: expected valid JSON"},
        MalformedCase{"whole_number_that_wraps", {{"Units/Bad.json", R"({"layer": 4294967296})"}}, "Units/Bad", "Bad.json: at /layer: expected a whole number from"},
        MalformedCase{"coordinate_beyond_float", {{"Units/Bad.json", R"({"position": [1e300, 0, 0]})"}}, "Units/Bad", "Bad.json: at /position: expected an array of 3 numbers"},
        MalformedCase{"base_above_the_content_folder", {{"Units/Bad.json", R"({"base": "../outside"})"}}, "Units/Bad",
                       "Bad.json: at /base: expected a resource path inside the content folder (\"../outside\" leaves it)"},
        MalformedCase{"base_at_an_absolute_path", {{"Units/Bad.json", R"({"base": "/etc/hostname"})"}}, "Units/Bad",
                       "Bad.json: at /base: expected a resource path inside the content folder"},
        MalformedCase{"base_climbing_through_a_folder", {{"Units/Bad.json", R"({"base": "Units/../../outside"})"}}, "Units/Bad",
                       "Bad.json: at /base: expected a resource path inside the content folder"},
        MalformedCase{"reference_longer_than_a_file_name", {{"Units/Bad.json", "{\"base\": \"" + std::string(300, 'a') + "\"}"}}, "Units/Bad",
                       "Bad.json: at /base: expected an existing resource path"},
        MalformedCase{"base_cycle", {{"Units/A.json", R"({"base": "Units/B"})"}, {"Units/B.json", R"({"base": "Units/A"})"}}, "Units/A",
                       "B.json: at /base: expected a reference that does not lead back to itself (\"Units/A\" -> \"Units/B\" -> \"Units/A\")"},
        MalformedCase{"template_of_a_scene_node_outside", {{"scenes/Bad.json", R"({"scene": "Bad", "objects": [{"template": "../x"}]})"}}, "scenes/Bad",
                       "Bad.json: at /objects/0/template: expected a resource path inside the content folder"}),
    [](const auto& info) { return std::string(info.param.label); });

// A chain of `depth` objects, each the only child of the one above, ending in `leaf`.
std::string chain(int depth, const std::string& leaf = R"({"name": "leaf"})") {
  std::string text;
  // Each level opens an object and an array, so the JSON nests twice as fast as the objects. A
  // depth of 2 gives n0 holding n1 holding the leaf: three objects, with the leaf's braces at
  // nesting level 5.
  for (int i = 0; i < depth; i++) text += "{\"name\": \"n" + std::to_string(i) + "\", \"children\": [";
  text += leaf;
  for (int i = 0; i < depth; i++) text += "]}";
  return text;
}

class ContentLimits : public testing::EngineTest {
 protected:
  // Returns the error text, or "loaded" on success. That word contains none of the fragments
  // searched for, so an unexpected success fails the check. Exceptions of other types pass through
  // and fail the test.
  std::string failureOf(const std::string& path) {
    try {
      Resources::loadAny(path, true);
    } catch (const ContentError& e) {
      return e.what();
    }
    return "loaded";
  }
};

TEST_F(ContentLimits, ATreeDeeperThanTheLimitIsAContentErrorAndAShallowOneLoads) {
  // 40 links and the leaf make 41 objects, within the limit of 64, and 81 levels of JSON, within
  // the limit of 256.
  writeContent("Units/Tall.json", chain(40));
  EXPECT_TRUE(Resources::load<Template>("Units/Tall"));
  // About 8000 levels of JSON, so the nesting limit strikes before any object is counted and the
  // error sits at the root path. Loading it repeatedly below also shows that a failed load fails
  // again.
  writeContent("Units/Deep.json", chain(4000));
  EXPECT_NE(failureOf("Units/Deep").find("Deep.json: at /"), std::string::npos);
  EXPECT_NE(failureOf("Units/Deep").find("nested at most 256 deep"), std::string::npos) << failureOf("Units/Deep");
  // Within the file's nesting, the limit counts objects, templates placed inside templates too.
  writeContent("Units/Seventy.json", chain(70));
  // 71 objects are too many, but their 141 levels of JSON are not, so this reaches the object
  // limit and not the nesting one.
  EXPECT_NE(failureOf("Units/Seventy").find("expected a tree at most 64 objects deep"), std::string::npos) << failureOf("Units/Seventy");
  writeContent("Units/Forty.json", chain(40));
  // Both files are within the limit by themselves. Put together, 30 objects above the 41 of Forty
  // make 71, and the error is reported in the file that places the template.
  writeContent("Units/Stacked.json", chain(30, R"({"template": "Units/Forty"})"));
  EXPECT_NE(failureOf("Units/Stacked").find("Stacked.json: at /children/0"), std::string::npos) << failureOf("Units/Stacked");
  EXPECT_NE(failureOf("Units/Stacked").find("expected a tree at most 64 objects deep"), std::string::npos) << failureOf("Units/Stacked");
}

TEST_F(ContentLimits, ASymlinkLoopAndAFileNameThatIsNotUtf8FailTheWholeCheck) {
  // A sound scene, so that the fault found by the check is the one planted next to it.
  writeContent("scenes/Menu.json", R"({"scene": "Menu", "objects": []})");
  std::filesystem::create_directories(scratchContent() / "Units");
  // The targets are relative to the links' own folder and need not exist when a link is made. The
  // two links point at each other, so following either one never reaches a file.
  std::filesystem::create_symlink("loop2.json", scratchContent() / "Units" / "loop1.json");
  std::filesystem::create_symlink("loop1.json", scratchContent() / "Units" / "loop2.json");
  try {
    Resources::loadEverything();
    FAIL() << "the check passed";
  } catch (const ContentError& e) {
    EXPECT_NE(std::string(e.what()).find("loop1.json: at /: expected a readable file"), std::string::npos) << e.what();
  }
  // Without this the loop would still be there to fail the second check in place of the file name.
  std::filesystem::remove_all(scratchContent() / "Units");
  // The bytes FF and FE do not occur in valid UTF-8. The check below matches just the end of the
  // message, so it does not depend on how the bad name is printed.
  writeContent("scenes/\xff\xfe.json", R"({"scene": "x", "objects": []})");
  try {
    Resources::loadEverything();
    FAIL() << "the check passed";
  } catch (const ContentError& e) {
    EXPECT_NE(std::string(e.what()).find(".json: at /: expected a file name in UTF-8"), std::string::npos) << e.what();
  }
}

TEST_F(ContentLimits, ReferencesNeverReadFilesBesideTheContentFolder) {
  writeContent("Units/Inside.json", "{}");
  // The file really exists, so the refusals below cannot be put down to a missing file. For a
  // scratch folder X it is X-outside.json beside it, a name that would also slip past a plain
  // comparison of path prefixes.
  std::ofstream(scratchContent().parent_path() / (scratchContent().filename().string() + "-outside.json")) << "{}";
  const std::string outside = "../" + scratchContent().filename().string() + "-outside";
  EXPECT_FALSE(Resources::exists(outside));
  // With false the refusal is an empty result and not an exception.
  EXPECT_FALSE(Resources::loadAny(outside, false));
  EXPECT_TRUE(Resources::loadFolder("..").empty());
  // The counterpart: a path inside the folder is found, so exists() does not simply refuse
  // everything.
  EXPECT_TRUE(Resources::exists("Units/Inside"));
  // The file lies beside the scratch folder and not in it, so it is removed by hand.
  std::filesystem::remove(scratchContent().parent_path() / (scratchContent().filename().string() + "-outside.json"));
}

}  // namespace
}  // namespace bs

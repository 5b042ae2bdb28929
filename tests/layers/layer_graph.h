#pragma once
// The build's layer graph (one CMake target per subsystem, as CMakeLists.txt writes it to
// layers.txt) read against the #include lines of the sources, so a file that reaches a layer its
// target does not depend on fails the suite with the file, the line and the missing link.
#include <functional>
#include <istream>
#include <map>
#include <string>
#include <vector>

namespace bs::build {

struct Layer {
  std::string name;
  std::vector<std::string> dirs;  // relative to src/, e.g. "platform/nav"
  std::vector<std::string> publicDeps;
  std::vector<std::string> privateDeps;
};

using LayerGraph = std::map<std::string, Layer>;

// One layer a line: NAME|DIR DIR…|PUBLIC DEP…|PRIVATE DEP…  Throws std::runtime_error naming the
// line when it is malformed, names a layer twice or depends on a layer the graph does not have.
LayerGraph readLayers(std::istream& in);

// A cycle of layers as a path whose last entry repeats its first ("a -> b -> a"); empty when the
// graph has none.
std::vector<std::string> findCycle(const LayerGraph& graph);

struct SourceFile {
  std::string path;  // relative to src/, e.g. "platform/nav/navmesh.cpp"
  std::string text;
};

// One message per #include "…" of a layer's file that reaches a header of a layer it may not use:
// a source or a detail/ header sees its own layer, its direct dependencies and whatever those
// expose publicly; a public header sees only its own layer and what it exposes publicly, since
// everything that includes it gets the same. `exists` tells whether a path under src/ is a file;
// includes that name no file of src/ (system and third-party headers) are not the graph's concern.
std::vector<std::string> includeViolations(const LayerGraph& graph, const std::vector<SourceFile>& files,
                                           const std::function<bool(const std::string& path)>& exists);

// The layer whose folder holds `path` (the longest matching folder), or "" for none.
std::string layerOf(const LayerGraph& graph, const std::string& path);

}  // namespace bs::build

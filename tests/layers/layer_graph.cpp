/*
 * Reads a table of build layers and checks that they depend on each other without a cycle and that
 * source files include only what their layer may see. readLayers refuses dependencies on unknown
 * layers, so the later walks can look up each name with graph.at. findCycle searches the graph
 * depth first. includeViolations finds each file's layer by its folder, gathers the layers visible
 * to it, resolves its quoted includes and reports those that land outside that set. The caller
 * supplies the file texts and the test for whether a path exists.
 */
#include "layers/layer_graph.h"

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>

namespace bs::build {

namespace {

std::vector<std::string> split(const std::string& text, char by) {
  std::vector<std::string> parts;
  std::string part;
  std::istringstream in(text);
  while (std::getline(in, part, by)) parts.push_back(part);
  // getline yields nothing after a final separator: "A|a||" gives only three parts, and this adds
  // the empty fourth. Without it, a layer with no private dependencies would be refused for having
  // too few fields.
  if (!text.empty() && text.back() == by) parts.emplace_back();
  return parts;
}

// Reading with >> skips runs of whitespace, so an empty field gives an empty list and a carriage
// return at the line's end disappears.
std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// Whatever `name` exposes to those that link it: its public dependencies, transitively.
void addPublicClosure(const LayerGraph& graph, const std::string& name, std::set<std::string>& out) {
  for (const std::string& dep : graph.at(name).publicDeps) {
    // Only a name that is new to the set is followed, so a shared dependency is walked once and
    // the recursion ends even on a cyclic graph.
    if (out.insert(dep).second) addPublicClosure(graph, dep, out);
  }
}

// A public header is compiled into whatever includes it, so it may use only its own layer and what
// that layer exposes publicly.
std::set<std::string> visibleToHeaders(const LayerGraph& graph, const std::string& name) {
  std::set<std::string> seen = {name};
  addPublicClosure(graph, name, seen);
  return seen;
}

std::set<std::string> visibleToSources(const LayerGraph& graph, const std::string& name) {
  std::set<std::string> seen = visibleToHeaders(graph, name);
  // A private dependency brings its public closure but not its own private ones. If A links B
  // privately, and B has C public and D private, A's sources see A, B and C.
  for (const std::string& dep : graph.at(name).privateDeps) {
    if (seen.insert(dep).second) addPublicClosure(graph, dep, seen);
  }
  return seen;
}

// Sources and headers in a detail folder fall outside this and get the wider set of layers.
bool isPublicHeader(const std::string& path) {
  return path.ends_with(".h") && path.find("/detail/") == std::string::npos;
}

// Where a quoted include lands under src/: beside the including file first, as the compiler
// looks, then from src/ itself.
std::string resolve(const std::string& from, const std::string& header,
                    const std::function<bool(const std::string&)>& exists) {
  const std::filesystem::path beside =
      (std::filesystem::path(from).parent_path() / header).lexically_normal();
  // After normalizing, "../b.h" included from "ui/text/a.cpp" becomes "ui/b.h". A path that still
  // begins with ".." has left src/ and is not tried.
  if (!beside.empty() && *beside.begin() != ".." && exists(beside.generic_string())) return beside.generic_string();
  const std::string rooted = std::filesystem::path(header).lexically_normal().generic_string();
  // An empty result means that the header is in neither place.
  return exists(rooted) ? rooted : std::string();
}

// unseen comes first and so has the value 0, which is what state[dep] creates for a layer not met
// before.
enum VisitState { unseen, onPath, finished };

// On true, path holds the cycle with its first layer repeated at the end. On false, path is back
// to what it was on entry.
bool visit(const LayerGraph& graph, const std::string& name, std::map<std::string, VisitState>& state,
           std::vector<std::string>& path) {
  state[name] = onPath;
  path.push_back(name);
  const Layer& layer = graph.at(name);
  for (const auto* deps : {&layer.publicDeps, &layer.privateDeps}) {
    for (const std::string& dep : *deps) {
      if (state[dep] == onPath) {
        // With the path A, B, C and C depending on B, the part before B is erased and B is added
        // again, which leaves B, C, B.
        path.erase(path.begin(), std::find(path.begin(), path.end(), dep));
        path.push_back(dep);
        return true;
      }
      if (state[dep] == unseen && visit(graph, dep, state, path)) return true;
    }
  }
  path.pop_back();
  // Nothing reachable from a finished layer leads into a cycle, so it need not be entered again.
  state[name] = finished;
  return false;
}

}  // namespace

LayerGraph readLayers(std::istream& in) {
  LayerGraph graph;
  int number = 0;
  for (std::string line; std::getline(in, line);) {
    ++number;
    // Blank lines are skipped after they are counted, so the numbers in error messages match the
    // input.
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    const std::vector<std::string> fields = split(line, '|');
    const std::string where = "layer graph line " + std::to_string(number) + ": ";
    if (fields.size() != 4) throw std::runtime_error(where + "not NAME|DIRS|PUBLIC|PRIVATE");
    Layer layer{fields[0], words(fields[1]), words(fields[2]), words(fields[3])};
    if (layer.name.empty() || layer.dirs.empty()) throw std::runtime_error(where + "a layer needs a name and a folder");
    if (!graph.emplace(layer.name, layer).second) throw std::runtime_error(where + "layer " + layer.name + " twice");
  }
  // Names are checked once all lines are read, so a layer may be listed before the ones it depends
  // on.
  for (const auto& [name, layer] : graph) {
    for (const auto* deps : {&layer.publicDeps, &layer.privateDeps}) {
      for (const std::string& dep : *deps) {
        if (!graph.count(dep)) throw std::runtime_error("layer " + name + " depends on " + dep + ", which is no layer");
      }
    }
  }
  return graph;
}

std::vector<std::string> findCycle(const LayerGraph& graph) {
  std::map<std::string, VisitState> state;
  for (const auto& [name, layer] : graph) {
    std::vector<std::string> path;
    if (state[name] == unseen && visit(graph, name, state, path)) return path;
  }
  return {};
}

std::string layerOf(const LayerGraph& graph, const std::string& path) {
  std::string best;
  size_t bestLength = 0;
  for (const auto& [name, layer] : graph) {
    for (const std::string& dir : layer.dirs) {
      // The longest matching folder wins: with "platform" and "platform/ui", the file
      // "platform/ui/x.h" belongs to the second. The added slash keeps "ui" from claiming
      // "uikit/a.h". A path under no folder gives an empty name.
      if (path.starts_with(dir + "/") && dir.size() > bestLength) {
        best = name;
        bestLength = dir.size();
      }
    }
  }
  return best;
}

std::vector<std::string> includeViolations(const LayerGraph& graph, const std::vector<SourceFile>& files,
                                           const std::function<bool(const std::string&)>& exists) {
  // Only includes in quotes match; those in angle brackets are passed over.
  static const std::regex include(R"re(^\s*#\s*include\s*"([^"]+)")re");
  std::vector<std::string> found;
  for (const SourceFile& file : files) {
    const std::string owner = layerOf(graph, file.path);
    if (owner.empty()) continue;
    const bool header = isPublicHeader(file.path);
    const std::set<std::string> allowed = header ? visibleToHeaders(graph, owner) : visibleToSources(graph, owner);
    std::istringstream lines(file.text);
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
      ++number;
      std::smatch m;
      if (!std::regex_search(line, m, include)) continue;
      const std::string target = resolve(file.path, m[1], exists);
      const std::string used = target.empty() ? std::string() : layerOf(graph, target);
      // An include that resolves to no file, or to a file in no layer, is not reported.
      if (used.empty() || allowed.count(used)) continue;
      // This can be true only for a public header, since for other files the allowed set is
      // already the one for sources.
      const bool linked = visibleToSources(graph, owner).count(used) > 0;
      found.push_back(file.path + ":" + std::to_string(number) + ": includes " + target + " of " + used + ", but " +
                      owner + (linked ? " links it privately and this is a public header" : " does not depend on it"));
    }
  }
  return found;
}

}  // namespace bs::build

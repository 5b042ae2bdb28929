#pragma once
// A sandbox layout: both armies as they were placed (kind, side, ground point, in placing order),
// kept under a name in the store or in a JSON file that players share. Placing one again with the
// same --seed replays the same battle.
//
// The file:
//   {"layout": 1, "units": [{"kind": "01_Clubber", "side": "red", "at": [25, 3]},
//                           {"kind": "12_Giant", "side": "blue", "at": [-25.5, -1]}]}
// `kind` names a template of the "Knights" folder (its blue twin is the "Enemies" template at the
// same position), `at` is the ground point's x and z. Reading checks the shape only (JSON, kinds
// are names, finite numbers, at most kMaxUnits); whether the scene can take each unit is the
// controller's check.
//
// In the store, under "layout/NAME/": "count", and per unit I "I/kind" (the kind's position in the
// "Knights" folder), "I/red", "I/x", "I/z".
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace bs {

class KeyValueStore;

struct LayoutUnit {
  std::string kind;
  bool red = true;
  float x = 0;
  float z = 0;
  bool operator==(const LayoutUnit&) const = default;
};

struct Layout {
  std::vector<LayoutUnit> units;
  bool operator==(const Layout&) const = default;
};

// A layout that cannot be read or stored: the text names the file (or stored name) and the entry.
class LayoutError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

namespace SandboxLayout {

inline constexpr int kFormat = 1;
// More than both squares' cells together: a file with more is damaged or hostile.
inline constexpr size_t kMaxUnits = 400;
// A file of kMaxUnits units is well under this.
inline constexpr size_t kMaxFileBytes = 256 * 1024;
inline constexpr size_t kMaxNameLength = 40;

nlohmann::json toJson(const Layout& layout);
// `source` names the file in errors.
Layout fromJson(const nlohmann::json& json, const std::string& source);

// The path is opened as given; nothing else is done with it.
Layout readFile(const std::string& path);
// Writes beside the file and renames over it, so a failed write leaves an older file whole.
void writeFile(const std::string& path, const Layout& layout);

// A name the store keys can hold: 1 to kMaxNameLength printable characters, no "/".
bool validName(const std::string& name);
// `kinds` are the "Knights" folder's template names in folder order. Written in one group.
void store(KeyValueStore& store, const std::string& name, const Layout& layout, const std::vector<std::string>& kinds);
// Empty when nothing is stored under the name; a LayoutError when what is stored is damaged.
std::optional<Layout> stored(const KeyValueStore& store, const std::string& name, const std::vector<std::string>& kinds);

}  // namespace SandboxLayout
}  // namespace bs

/*
 * Converts layouts between memory, JSON files and the key-value store, and checks what it reads. A
 * file passes from readFile through fromJson to unitFromJson, and any fault throws a LayoutError
 * naming the source and the place, so callers receive a whole layout or none. Files hold kinds by
 * name, while the store holds them as indexes into the caller's kind list, so that list must have
 * the same order when saving and loading. Whether a scene can take the layout is not decided here.
 */
#include "sandbox/SandboxLayout.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/store/store.h"

namespace bs::SandboxLayout {

namespace {

using Json = nlohmann::json;

// Far beyond any field: a coordinate past this is damage, and floats stay exact below it.
constexpr double kMaxCoordinate = 1e5;
// Measured in bytes, as std::string::size counts them.
constexpr size_t kMaxKindLength = 64;
// Written and compared exactly, so "Red" in a file is refused.
constexpr const char* kRed = "red";
constexpr const char* kBlue = "blue";

// Builds messages such as: battle.json: units[2].side: expected "red" or "blue". It never returns,
// so code after a failed check may rely on the value being good.
[[noreturn]] void fail(const std::string& source, const std::string& where, const std::string& why) {
  throw LayoutError(source + ": " + (where.empty() ? "" : where + ": ") + why);
}

// The type is tested first, because get<double> on a non-number would throw the JSON library's own
// exception instead of a LayoutError. The limit itself is allowed: 100000 passes, 100001 does not.
float coordinate(const Json& value, const std::string& source, const std::string& where) {
  if (!value.is_number() || !std::isfinite(value.get<double>()) || std::fabs(value.get<double>()) > kMaxCoordinate)
    fail(source, where, "expected [x, z], two finite numbers of the field");
  return float(value.get<double>());
}

// Checks only the form of an entry. Keys other than kind, side and at are ignored, and a
// well-formed kind that no roster offers still passes.
LayoutUnit unitFromJson(const Json& entry, const std::string& source, const std::string& where) {
  if (!entry.is_object()) fail(source, where, "expected {\"kind\", \"side\", \"at\"}");
  LayoutUnit unit;
  const auto kind = entry.find("kind");
  if (kind == entry.end() || !kind->is_string() || kind->get<std::string>().empty() || kind->get<std::string>().size() > kMaxKindLength)
    fail(source, where + ".kind", "expected the name of a unit kind, for instance \"01_Clubber\"");
  unit.kind = kind->get<std::string>();
  const auto side = entry.find("side");
  if (side == entry.end() || !side->is_string() || (*side != kRed && *side != kBlue))
    fail(source, where + ".side", "expected \"red\" or \"blue\"");
  unit.red = *side == kRed;
  const auto at = entry.find("at");
  // Exactly two elements are required, which keeps the two index accesses below in range.
  if (at == entry.end() || !at->is_array() || at->size() != 2) fail(source, where + ".at", "expected [x, z], two finite numbers of the field");
  unit.x = coordinate((*at)[0], source, where + ".at");
  unit.z = coordinate((*at)[1], source, where + ".at");
  return unit;
}

// For the name "Layout 1" this gives "layout/Layout 1/count", and unitKey gives "layout/Layout
// 1/0/x" for the first unit. The slash separates the parts, which is why validName refuses it
// inside a name.
std::string key(const std::string& name, const std::string& rest) { return "layout/" + name + "/" + rest; }
std::string unitKey(const std::string& name, size_t i, const char* field) { return key(name, std::to_string(i) + "/" + field); }

}  // namespace

// The coordinates widen from float to double without loss, so reading the file back gives the same
// floats.
Json toJson(const Layout& layout) {
  Json units = Json::array();
  for (const LayoutUnit& u : layout.units) units.push_back({{"kind", u.kind}, {"side", u.red ? kRed : kBlue}, {"at", {u.x, u.z}}});
  return {{"layout", kFormat}, {"units", units}};
}

// The format number is checked before the units, so a file of another format is reported as that
// and not as a faulty unit.
Layout fromJson(const Json& json, const std::string& source) {
  if (!json.is_object()) fail(source, "", "expected a JSON object {\"layout\": 1, \"units\": [...]}");
  const auto format = json.find("layout");
  if (format == json.end() || *format != kFormat) fail(source, "layout", "expected 1, the layout format this game reads");
  const auto units = json.find("units");
  if (units == json.end() || !units->is_array()) fail(source, "units", "expected a list of units");
  // Checked before any unit is converted, so an overlong list costs no further work.
  if (units->size() > kMaxUnits)
    fail(source, "units", std::to_string(units->size()) + " units; a layout holds at most " + std::to_string(kMaxUnits));
  Layout layout;
  for (size_t i = 0; i < units->size(); i++) layout.units.push_back(unitFromJson((*units)[i], source, "units[" + std::to_string(i) + "]"));
  return layout;
}

Layout readFile(const std::string& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  if (error) fail(path, "", "cannot be read: " + error.message());
  // The size is tested before the file is opened, so an oversized one is not read into memory.
  if (size > kMaxFileBytes) fail(path, "", std::to_string(size) + " bytes; a layout file holds at most " + std::to_string(kMaxFileBytes));
  std::ifstream in(path, std::ios::binary);
  if (!in) fail(path, "", std::string("cannot be read: ") + std::strerror(errno));
  std::stringstream text;
  text << in.rdbuf();
  Json json;
  // parse_error derives from Json::exception and must be caught first. The second handler takes
  // what is left, such as the number 1e999, which has no byte position to report.
  try {
    json = Json::parse(text.str());
  } catch (const Json::parse_error& e) {
    fail(path, "", "not JSON (at byte " + std::to_string(e.byte) + ")");
  } catch (const Json::exception&) {
    fail(path, "", "not JSON (a number in it is out of range)");
  }
  return fromJson(json, path);
}

// The text goes to a neighbouring ".partial" file that is renamed over the target only once
// complete, so a failed write leaves an earlier layout at that path intact.
void writeFile(const std::string& path, const Layout& layout) {
  const std::string partial = path + ".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    if (!out) fail(path, "", std::string("cannot be written: ") + std::strerror(errno));
    out << toJson(layout).dump(1) << '\n';
    // Pushes out buffered text so that a write error shows in the test below; in the destructor it
    // would go unnoticed.
    out.flush();
    if (!out) fail(path, "", "cannot be written: the write failed");
  }
  std::error_code error;
  std::filesystem::rename(partial, path, error);
  if (error) {
    std::filesystem::remove(partial, error);
    fail(path, "", "cannot be written: " + error.message());
  }
}

bool validName(const std::string& name) {
  if (name.empty() || name.size() > kMaxNameLength) return false;
  // The bytes are taken as unsigned because a signed char would make the bytes of UTF-8 letters
  // negative, hence below the space, and refuse names with accents.
  for (unsigned char c : name)
    if (c < ' ' || c == 0x7f || c == '/') return false;
  return true;
}

void store(KeyValueStore& store, const std::string& name, const Layout& layout, const std::vector<std::string>& kinds) {
  const std::string source = "stored layout \"" + name + "\"";
  if (!validName(name)) fail(source, "", "a name takes 1 to " + std::to_string(kMaxNameLength) + " characters, no \"/\"");
  // Every kind is resolved before the first write, so an unknown one leaves the previously stored
  // layout unchanged.
  std::vector<int> kindIndex;
  for (size_t i = 0; i < layout.units.size(); i++) {
    const auto it = std::find(kinds.begin(), kinds.end(), layout.units[i].kind);
    if (it == kinds.end()) fail(source, "unit " + std::to_string(i), "unknown kind \"" + layout.units[i].kind + "\"");
    kindIndex.push_back(int(it - kinds.begin()));
  }
  // A negative stored count is raised to 0, since the cast to size_t below would turn it into a
  // huge number.
  const int before = std::max(0, store.getInt(key(name, "count"), 0));
  KeyValueStore::Group group(store);
  for (size_t i = 0; i < layout.units.size(); i++) {
    store.setInt(unitKey(name, i, "kind"), kindIndex[i]);
    store.setInt(unitKey(name, i, "red"), layout.units[i].red ? 1 : 0);
    store.setFloat(unitKey(name, i, "x"), layout.units[i].x);
    store.setFloat(unitKey(name, i, "z"), layout.units[i].z);
  }
  // Removes what a longer earlier layout left behind: going from 5 units to 3 deletes the keys of
  // units 3 and 4. The kMaxUnits bound keeps a damaged old count from running the loop on and on.
  for (size_t i = layout.units.size(); i < size_t(before) && i < kMaxUnits; i++)
    for (const char* field : {"kind", "red", "x", "z"}) store.deleteKey(unitKey(name, i, field));
  store.setInt(key(name, "count"), int(layout.units.size()));
}

// Empty for an invalid name or one with no count key; a layout that exists but is damaged throws
// instead, so the two cases can be told apart.
std::optional<Layout> stored(const KeyValueStore& store, const std::string& name, const std::vector<std::string>& kinds) {
  if (!validName(name) || !store.hasKey(key(name, "count"))) return std::nullopt;
  const std::string source = "stored layout \"" + name + "\"";
  const int count = store.getInt(key(name, "count"), 0);
  if (count < 0 || size_t(count) > kMaxUnits) fail(source, "count", std::to_string(count) + " units; a layout holds 0 to " + std::to_string(kMaxUnits));
  Layout layout;
  for (size_t i = 0; i < size_t(count); i++) {
    const std::string where = "unit " + std::to_string(i);
    // Presence is tested because the getters below would fill gaps with defaults: a unit that lost
    // its x would quietly turn up at 0.
    for (const char* field : {"kind", "red", "x", "z"})
      if (!store.hasKey(unitKey(name, i, field))) fail(source, where, std::string("missing its ") + field);
    const int kind = store.getInt(unitKey(name, i, "kind"), -1);
    if (kind < 0 || size_t(kind) >= kinds.size()) fail(source, where, "kind " + std::to_string(kind) + " is no unit of the Knights folder");
    LayoutUnit unit;
    unit.kind = kinds[size_t(kind)];
    unit.red = store.getInt(unitKey(name, i, "red"), 1) != 0;
    unit.x = store.getFloat(unitKey(name, i, "x"), 0);
    unit.z = store.getFloat(unitKey(name, i, "z"), 0);
    // The finite test is needed beside the limit, because a NaN compares false with everything and
    // would pass the limit alone.
    if (!std::isfinite(unit.x) || !std::isfinite(unit.z) || std::fabs(unit.x) > kMaxCoordinate || std::fabs(unit.z) > kMaxCoordinate)
      fail(source, where, "its position is not a point of the field");
    layout.units.push_back(std::move(unit));
  }
  return layout;
}

}  // namespace bs::SandboxLayout

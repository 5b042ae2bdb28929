// The layout half of the sandbox controller: the field as a layout, a layout checked against the
// scene and placed again, and layouts kept in the store or in files.
#include <map>

#include "data/GLOBAL_VALUE.h"
#include "placement/CharacterSelector_SB.h"
#include "placement/PlacedTroop.h"
#include "platform/core/log.h"
#include "platform/store/store.h"
#include "platform/ui/dropdown.h"
#include "sandbox/CharacterPlacement_SB.h"

namespace bs {

namespace {

// Used when the scene has no layout dropdown or its value lies outside its options, so Save and
// Load still agree on one stored name.
constexpr const char* kDefaultSlot = "Layout 1";

// Counts from 0 in the same form as the file reader's errors, so both point at the same list
// entry: the third unit is units[2].
std::string entryName(size_t i) { return "units[" + std::to_string(i) + "]"; }

}  // namespace

// A null template keeps its place as an empty string. The store saves a kind as its index in this
// list, so dropping an entry would shift the later ones and turn stored units into other kinds.
std::vector<std::string> CharacterPlacement_SB::kindNames() const {
  std::vector<std::string> names;
  for (const auto& knight : knights_) names.push_back(knight ? knight->name() : std::string());
  return names;
}

// Units that are gone, carry no PlacedTroop or have an entry outside the roster are skipped.
// Height is not recorded, because layoutPoint looks up the ground again when the layout is placed.
Layout CharacterPlacement_SB::currentLayout() const {
  Layout layout;
  for (const Ref<Object>& ref : field_.placed()) {
    const Object* unit = ref.get();
    const auto* placed = unit ? unit->getComponent<PlacedTroop>() : nullptr;
    if (!placed || placed->entry < 0 || placed->entry >= int(TroopSBs_.size())) continue;
    const auto& kind = TroopSBs_[size_t(placed->entry)].deployableKnights;
    if (!kind) continue;
    const Vec3 at = unit->transform().position();
    layout.units.push_back({kind->name(), placed->red, at.x, at.z});
  }
  return layout;
}

// The ground point a click at the unit's x and z would place on (snapped like a click when the
// grid is on); empty over no "Battle ground".
std::optional<Vec3> CharacterPlacement_SB::layoutPoint(const LayoutUnit& unit) const {
  Vec3 at(unit.x, 0, unit.z);
  if (levelData_ && levelData_->grid) at = snapToLattice(at);
  const auto ground = PlacementField::battleGroundBelow(at.x, at.z);
  if (!ground) return std::nullopt;
  return Vec3(at.x, ground->y, at.z);
}

// Stops at the first bad unit and changes nothing, so placeLayout can ask before it touches the
// field. Coins, locks and taken spots are left to placeLayout, since they cost single units and
// not the whole layout.
std::string CharacterPlacement_SB::layoutProblem(const Layout& layout, const std::string& source) const {
  for (size_t i = 0; i < layout.units.size(); i++) {
    const LayoutUnit& unit = layout.units[i];
    const std::string where = source + ": " + entryName(i) + ": ";
    if (entryOfKind(unit.kind) < 0) return where + "unknown kind \"" + unit.kind + "\" (not in this sandbox's roster)";
    const Vec3 at(unit.x, 0, unit.z);
    // The middle line belongs to neither side: x = 0 is refused for red and for blue.
    if (unit.red ? at.x <= 0 : at.x >= 0)
      return where + (unit.red ? "a red unit stands on the half with positive x" : "a blue unit stands on the half with negative x");
    if (!pressPlaces(at) || !withinGrid(at)) return where + "outside the placing area of its side";
    if (!layoutPoint(unit)) return where + "no ground under that point";
  }
  return {};
}

// An empty answer means the layout was accepted, even if some units were left out; those appear
// only in the summary.
std::string CharacterPlacement_SB::placeLayout(const Layout& layout, const std::string& source) {
  if (battle_.started()) return source + ": " + placement_messages::kBattleRuns;
  if (std::string problem = layoutProblem(layout, source); !problem.empty()) return problem;
  // The field is emptied only after both checks have passed, so a refused layout leaves the
  // present armies standing.
  clear();
  std::map<std::string, int> leftOut;  // why, how many
  int placed = 0;
  for (const LayoutUnit& unit : layout.units) {
    const int entry = entryOfKind(unit.kind);
    // The dereference relies on layoutProblem having found ground under every unit of this layout.
    const Vec3 at = *layoutPoint(unit);
    // Tested anew for each unit, because those placed before it have used coins and room. With 100
    // coins and units costing 80, 50 and 20, the first and third are placed and the second is left
    // out. Only the first reason that applies is counted.
    const char* refusal = nullptr;
    if (CharacterSelector_SB::isLocked(std::to_string(entry), TroopSBs_[size_t(entry)].shopCosts)) refusal = "locked";
    else if (!roster_.affords(entry)) refusal = "not enough coins";
    else if (unitsInRange(at)) refusal = "the spot is taken";
    if (refusal) {
      leftOut[refusal]++;
      continue;
    }
    placeTroop(entry, at, unit.red);
    placed++;
  }
  std::string summary = "Layout placed: " + std::to_string(placed) + " of " + std::to_string(layout.units.size()) + " units";
  for (const auto& [why, count] : leftOut) summary += "; " + std::to_string(count) + " left out (" + why + ")";
  say(summary);
  if (leftOut.empty()) Log::info(source + ": " + summary);
  else Log::warning(source + ": " + summary);
  return {};
}

std::string CharacterPlacement_SB::saveLayout(const std::string& name) const {
  try {
    SandboxLayout::store(engine().system<KeyValueStore>(), name, currentLayout(), kindNames());
    Log::info("Layout \"" + name + "\" saved");
    return {};
  } catch (const LayoutError& e) {
    return e.what();
  }
}

// An empty optional covers a name never saved as well as one the store does not accept; damaged
// stored data arrives as a LayoutError instead, and its text is returned.
std::string CharacterPlacement_SB::loadLayout(const std::string& name) {
  try {
    const std::optional<Layout> layout = SandboxLayout::stored(engine().system<KeyValueStore>(), name, kindNames());
    if (!layout) return "no layout is saved as \"" + name + "\"";
    return placeLayout(*layout, "stored layout \"" + name + "\"");
  } catch (const LayoutError& e) {
    return e.what();
  }
}

// Files hold kinds by name, so unlike saveLayout this needs no kind list.
std::string CharacterPlacement_SB::saveLayoutFile(const std::string& path) const {
  try {
    SandboxLayout::writeFile(path, currentLayout());
    Log::info("Layout written to " + path);
    return {};
  } catch (const LayoutError& e) {
    return e.what();
  }
}

std::string CharacterPlacement_SB::loadLayoutFile(const std::string& path) {
  try {
    return placeLayout(SandboxLayout::readFile(path), path);
  } catch (const LayoutError& e) {
    return e.what();
  }
}

std::string CharacterPlacement_SB::slotName() const {
  const Dropdown* slot = layoutSlot.get();
  if (!slot || slot->value() < 0 || slot->value() >= int(slot->options.size())) return kDefaultSlot;
  return slot->options[size_t(slot->value())];
}

// An empty string means success and is ignored, which lets callers pass on a result without
// testing it.
void CharacterPlacement_SB::report(const std::string& error) {
  if (error.empty()) return;
  Log::error(error);
  say(error);
}

// Success is announced here because saveLayout only logs it.
void CharacterPlacement_SB::btnSaveLayout() {
  const std::string name = slotName();
  const std::string error = saveLayout(name);
  if (error.empty()) say("Saved as \"" + name + "\"");
  else report(error);
}

// On success nothing is added, since placeLayout has already shown its summary.
void CharacterPlacement_SB::btnLoadLayout() { report(loadLayout(slotName())); }

}  // namespace bs

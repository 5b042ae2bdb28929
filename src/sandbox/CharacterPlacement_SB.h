#pragma once
// The controller of a sandbox battle scene: the campaign controller with both armies placed by
// the player. Red units ("Knight") go on the half with positive x, blue units ("Enemy") on the
// half with negative x, both paid from one budget kept in the store under "coins_SB". The match
// ends when one tag has no unit left; the sandbox match screen (Ozo_MenuManager_SB) shows it.
//
// With the grid on, the campaign's grid area is one square centred on x = 30, which leaves the
// blue half without a single placeable point; here each side gets that square, the blue one
// mirrored across x = 0, so both armies can be built on any ground.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "combat/SandboxMatch.h"
#include "placement/CharacterPlacement.h"
#include "sandbox/SandboxLayout.h"

namespace bs {

class CharacterPlacement_SB : public CharacterPlacement, public SandboxMatch {
 public:
  // The controller of the current scene, set when it wakes.
  static inline Ref<CharacterPlacement_SB> instance;

  // The grid area's centre on the red half; the blue half's is its mirror image.
  static constexpr Vec3 kGridCenter{30, 0, 0};
  // A stored budget above this (or below zero) is taken for damage: the match uses the default.
  static constexpr int kMaxBudget = 1'000'000;
  // Erasing here removes the units of both sides.
  static constexpr const char* kEraseEitherSide = "Erase: hold on a unit of either side to remove it";

  // A layout given on the command line (--layout), placed when the next sandbox opens.
  struct PendingLayout {
    Layout layout;
    std::string source;
  };
  static inline std::optional<PendingLayout> startLayout;

  void awake() override;
  void start() override;
  void onDestroy() override;

  // A placement for one side: the "Knight" side when `_isKnight`.
  void placeUnit(Vec3 position, bool placingGridCell, bool _isKnight);
  // Raises the stored budget and the remaining coins.
  void Ozo_MoreCoin(int amount) override;
  // Raises the remaining coins only, for a budget already raised in the store (the diamond
  // purchase stores its coins together with its price), and shows both numbers.
  void grantCoins(int amount);
  // The stored budget, or the default when the stored one is negative or absurd.
  static int storedBudget();

  // The roster, each entry with its red and its blue template, paired by position in the
  // "Knights" and "Enemies" folders, in folder order. roster() holds the same entries in the same
  // order with the red template.
  const std::vector<TroopSB>& sandboxRoster() const { return TroopSBs_; }
  // The roster entry whose red template is named `kind`; -1 when the roster offers none.
  int entryOfKind(const std::string& kind) const;
  // The blue square's cell panel, the mirror of the red one.
  Object* blueCells() const { return gridPanelBlue.get(); }
  // The blue side's picture of a catalog unit picture: the picture of the same name in the
  // "Blue" folder beside it, or the picture itself (with a warning) when there is none.
  static std::shared_ptr<Picture> bluePictureOf(const std::shared_ptr<Picture>& red);

  // Layouts (CharacterPlacement_SB_Layouts.cpp). Each answers "" or the one error, which names
  // the file or stored name and the entry; a layout with an error places nothing.
  Layout currentLayout() const;
  // Why this scene cannot take the layout: a kind the roster does not offer, a unit off its
  // side's half, off the field, outside the grid or over no ground.
  std::string layoutProblem(const Layout& layout, const std::string& source) const;
  // Erases the field and places the layout in its order, paid from the coins like placing by
  // hand; units the coins cannot pay, locked kinds and taken spots are left out and said.
  std::string placeLayout(const Layout& layout, const std::string& source);
  std::string saveLayout(const std::string& name) const;
  std::string loadLayout(const std::string& name);
  std::string saveLayoutFile(const std::string& path) const;
  std::string loadLayoutFile(const std::string& path);
  // The Save and Load buttons: the layout slot chosen in layoutSlot.
  void btnSaveLayout();
  void btnLoadLayout();

  static void reflect(TypeBuilder<CharacterPlacement_SB>& t);

 protected:
  std::shared_ptr<Template> deployable(int entry, bool red) const override;
  void announceResult(bool knightsWon) override;
  void refreshCoins() override;
  bool pressPlaces(Vec3 position) const override;
  void showCellUnit(Vec3 position, int entry, bool red) override;
  bool withinGrid(Vec3 position) const override;
  bool mayErase(const Object&) const override { return true; }
  void updateRotation(Object& unit) const override;
  void handlePointer() override;
  const char* eraseHint() const override { return kEraseEitherSide; }

 private:
  void loadRoster();
  void showNextSide(std::optional<Vec3> pointed);
  void createBorders();
  void initializeGrids();
  PlacementGrid blueGrid() const;
  std::optional<Vec3> layoutPoint(const LayoutUnit& unit) const;
  std::vector<std::string> kindNames() const;
  std::string slotName() const;
  void report(const std::string& error);

  std::vector<TroopSB> TroopSBs_;
  std::vector<Sprite> blueImages_;  // per roster entry: the picture a blue cell shows
  std::vector<std::shared_ptr<Template>> knights_;  // "Knights/" in folder order: the layouts' kinds
  // Says which side the next click places, in that side's colour.
  Ref<Text> sideText;
  Ref<Object> gridPanelBlue;
  // The layout slots: the shown option names the stored layout that Save and Load use.
  Ref<Dropdown> layoutSlot;
};

}  // namespace bs

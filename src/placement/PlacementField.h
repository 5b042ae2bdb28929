#pragma once
// The ground side of placing: the grid area on the field, its cell panel and 3D border, the spots
// the placed units have taken, and the chosen unit's ghost under the pointer. `PlacementGrid` is
// the arithmetic of the grid; this is the same grid as scene objects and ray casts.
//
// A battle controller holds one. The sandbox's holds the red square; the blue square's panel and
// border are built through the same calls with the mirrored grid.
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "placement/PlacementGrid.h"
#include "platform/core/object.h"
#include "platform/core/picture.h"
#include "platform/core/math.h"

namespace bs {

class LevelData;
class Object;
class Template;
class World;
struct Troop;

// The grid's scene objects, wired by the battle UI's content.
struct FieldParts {
  Ref<Object> gridPanel;               // the cell panel: one cell button per grid cell
  std::shared_ptr<Template> gridCell;  // one cell button; its first child shows the unit placed there
  Ref<Object> gridArrow;               // drawn above the cells, so kept the panel's last child
};

// What the ghost shows this frame: where, in which colour, and whether as a unit or only a tile.
struct GhostLook {
  Vec3 position{0};
  Color color{1, 1, 1, 1};
  bool body = true;  // off while erasing: only the tile marks the unit that would go
};

class PlacementField {
 public:
  FieldParts parts;

  // The grid area: `cellsPerSide` cells of 2 m around `center`.
  void setArea(int cellsPerSide, Vec3 center) { area_ = PlacementGrid(cellsPerSide, center); }
  const PlacementGrid& area() const { return area_; }

  // The units placed on this field, in placing order; a handle goes stale once its unit is gone.
  const std::vector<Ref<Object>>& placed() const { return placed_; }
  void track(Object& unit) { placed_.emplace_back(&unit); }
  void forget(const Object& unit);
  void forgetAll() { placed_.clear(); }

  // The "Battle ground" point under the screen pointer (snapped when the level asks), or nothing
  // while the pointer is over the UI or off the ground.
  static std::optional<Vec3> pointedGround(const LevelData* level);
  // The "Battle ground" point straight below (x, z), through any unit; empty over none.
  static std::optional<Vec3> battleGroundBelow(float x, float z);
  // The ground point at the centre of a cell of `cells`; the zero vector where there is no ground.
  static Vec3 cellPosition(const PlacementGrid& cells, int index);
  // The unit body nearer than `range` to `position` (a unit erased this frame has given its spot
  // back already); null when the spot is free.
  static Object* unitNear(World& world, Vec3 position, float range);

  // Fills `panel` with one cell button per cell of `cells`; a click on cell i calls onCell(i, cell).
  void buildCells(Object& panel, const PlacementGrid& cells, std::function<void(int, Object*)> onCell) const;
  // The campaign's panel: the cells of the area, the arrow kept above them.
  void buildCells(std::function<void(int, Object*)> onCell);
  // Shows `picture` in the cell of `panel` under `position`, or, with no picture, hides it.
  static void showCellUnit(Object* panel, const PlacementGrid& cells, Vec3 position, const Sprite* picture);
  // Whether a cell button shows a unit now (a click on it erases instead of placing).
  static bool cellShowsUnit(const Object* cell);

  // Frames the area of `cells` with posts on the ground; the frame is what the battle start removes.
  static Object* createBorder(World& world, const PlacementGrid& cells, Color color);

  void createGhost(World& world);
  // Hides the ghost with no look, else stands it as asked, `height` metres tall.
  void showGhost(const std::optional<GhostLook>& look, float height);

 private:
  PlacementGrid area_{0, Vec3(0)};
  std::vector<Ref<Object>> placed_;
  Ref<Object> ghost_;  // the chosen unit's silhouette under the pointer
};

}  // namespace bs

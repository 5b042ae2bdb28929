/*
 * Computes where a grid puts its children, as plain rectangles, without touching the children
 * themselves. The column and row counts come first, from the constraint or from how many cells fit
 * along the start axis; each child index is then turned into a column and row, and that into a
 * rectangle. Both steps depend only on the area, the child count and the group's fields, so the
 * same input gives the same cells.
 */
#include "platform/ui/grid_layout_group.h"

#include <algorithm>
#include <cmath>

namespace bs {

namespace {
const bool gridEnums = registerEnum<GridCorner>({"upperLeft", "upperRight", "lowerLeft", "lowerRight"}) &&
                       registerEnum<GridAxis>({"horizontal", "vertical"}) &&
                       registerEnum<GridConstraint>({"flexible", "fixedColumnCount", "fixedRowCount"});

// How many cells of `cell` with `gap` between them fit into `length` (at least one).
int fitting(float length, float cell, float gap) {
  // Keeps the division below away from a zero or negative step, which a negative spacing can
  // produce.
  if (cell + gap <= 0) return 1;
  // The last cell needs no gap after it, so one gap is added to the length: 320 with cells of 100
  // and gaps of 10 gives 330 / 110 = 3. The 0.001 keeps an exact fit from losing a cell to float
  // rounding.
  return std::max(1, static_cast<int>(std::floor((length + gap + 0.001f) / (cell + gap))));
}

int ceilDiv(int a, int b) { return (a + b - 1) / b; }
}  // namespace

void Padding::reflect(TypeBuilder<Padding>& t) {
  t.field("left", &Padding::left).field("right", &Padding::right).field("top", &Padding::top).field("bottom", &Padding::bottom);
}
BS_REFLECT(Padding);

Vec2 GridLayoutGroup::gridShape(const Rect& area, int count) const {
  if (count <= 0) return Vec2(0);
  const float innerWidth = area.width - padding.left - padding.right;
  const float innerHeight = area.height - padding.top - padding.bottom;
  int columns = 1, rows = 1;
  // At least 1, because ceilDiv divides by it.
  const int fixed = std::max(1, constraintCount);
  if (constraint == GridConstraint::fixedColumnCount) {
    // Fewer children than the fixed count shrink the shape: 2 children with a count of 3 take 2
    // columns and 1 row, while 7 take 3 columns and 3 rows.
    columns = std::min(fixed, count);
    rows = ceilDiv(count, fixed);
  } else if (constraint == GridConstraint::fixedRowCount) {
    rows = std::min(fixed, count);
    columns = ceilDiv(count, fixed);
  } else if (startAxis == GridAxis::horizontal) {
    columns = std::min(count, fitting(innerWidth, cellSize.x, spacing.x));
    rows = ceilDiv(count, columns);
  } else {
    rows = std::min(count, fitting(innerHeight, cellSize.y, spacing.y));
    columns = ceilDiv(count, rows);
  }
  return Vec2(static_cast<float>(columns), static_cast<float>(rows));
}

std::vector<Rect> GridLayoutGroup::cells(const Rect& area, int count) const {
  std::vector<Rect> out;
  // Also keeps the zero shape of an empty grid away from the modulo and division in the loop.
  if (count <= 0) return out;
  const Vec2 shape = gridShape(area, count);
  const int columns = static_cast<int>(shape.x);
  const int rows = static_cast<int>(shape.y);
  const bool fromRight = startCorner == GridCorner::upperRight || startCorner == GridCorner::lowerRight;
  const bool fromBottom = startCorner == GridCorner::lowerLeft || startCorner == GridCorner::lowerRight;
  float left = area.x + padding.left;
  float top = area.y + area.height - padding.top;
  if (centerCells) {
    const float usedWidth = float(columns) * cellSize.x + float(columns - 1) * spacing.x;
    const float usedHeight = float(rows) * cellSize.y + float(rows - 1) * spacing.y;
    left += (area.width - padding.left - padding.right - usedWidth) / 2;
    top -= (area.height - padding.top - padding.bottom - usedHeight) / 2;
  }
  out.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; i++) {
    int column = 0, row = 0;
    if (startAxis == GridAxis::horizontal) {
      column = i % columns;
      row = i / columns;
    } else {
      row = i % rows;
      column = i / rows;
    }
    // Flips the index within the block, so with 3 columns the first child lands in column 2.
    if (fromRight) column = columns - 1 - column;
    if (fromBottom) row = rows - 1 - row;
    const float x = left + static_cast<float>(column) * (cellSize.x + spacing.x);
    const float yTop = top - static_cast<float>(row) * (cellSize.y + spacing.y);
    // Rows are measured down from the top while y points up, so the cell's height is subtracted to
    // get its bottom edge.
    out.push_back(Rect{x, yTop - cellSize.y, cellSize.x, cellSize.y});
  }
  return out;
}

void GridLayoutGroup::reflect(TypeBuilder<GridLayoutGroup>& t) {
  t.field("padding", &GridLayoutGroup::padding)
      .field("cellSize", &GridLayoutGroup::cellSize)
      .field("spacing", &GridLayoutGroup::spacing)
      .field("startCorner", &GridLayoutGroup::startCorner)
      .field("startAxis", &GridLayoutGroup::startAxis)
      .field("constraint", &GridLayoutGroup::constraint)
      .field("constraintCount", &GridLayoutGroup::constraintCount)
      .field("centerCells", &GridLayoutGroup::centerCells);
}
BS_REFLECT(GridLayoutGroup);

}  // namespace bs

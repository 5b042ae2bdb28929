#pragma once
// Lays the object's active children out in a grid of equal cells, in child order, starting at a
// corner of the rectangle and filling rows (or columns) first. Children that are not active are
// skipped and leave no gap. The children's anchors, pivot-relative position and size are set by
// each layout, so their own RectTransform values are overwritten.
#include "platform/core/picture.h"
#include "platform/core/reflection.h"
#include "platform/ui/ui_component.h"

namespace bs {

enum class GridCorner { upperLeft, upperRight, lowerLeft, lowerRight };
enum class GridAxis { horizontal, vertical };
enum class GridConstraint { flexible, fixedColumnCount, fixedRowCount };

struct Padding {
  float left = 0, right = 0, top = 0, bottom = 0;
  static void reflect(TypeBuilder<Padding>& t);
};

class GridLayoutGroup : public UiComponent {
 public:
  GridLayoutGroup() : UiComponent(Kind::grid) {}
  Padding padding;
  Vec2 cellSize{100, 100};  // canvas units
  Vec2 spacing{0, 0};
  GridCorner startCorner = GridCorner::upperLeft;
  GridAxis startAxis = GridAxis::horizontal;
  GridConstraint constraint = GridConstraint::flexible;
  int constraintCount = 2;
  // The block of cells sits in the middle of the area rather than at the start corner (a page
  // that holds fewer cells than it has room for).
  bool centerCells = false;

  // The cell rectangles for `count` children inside `area` (canvas units, bottom-left origin), in
  // child order.
  std::vector<Rect> cells(const Rect& area, int count) const;
  // Columns and rows that `count` children take inside `area`.
  Vec2 gridShape(const Rect& area, int count) const;

  static void reflect(TypeBuilder<GridLayoutGroup>& t);
};

}  // namespace bs

#pragma once
// A category tab of the tabbed roster: shows the category's icon and, on a tap, fills the roster
// panel with the units of its category.
#include <memory>

#include "data/LevelData.h"
#include "platform/core/reflection.h"

namespace bs {

class Character_Tabs_Selector_SB : public Component {
 public:
  UnitTabs myUnitTabs = UnitTabs::Basic;
  std::shared_ptr<LevelData> levelData;

  void start() override { XacDinh_ThamSo(); }
  void XacDinh_ThamSo();
  void btnSelect();

  static void reflect(TypeBuilder<Character_Tabs_Selector_SB>& t);
};

}  // namespace bs

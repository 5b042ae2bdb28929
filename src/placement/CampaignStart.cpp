// A player who starts the game in a window goes straight to the campaign's current battle.
#include "data/GLOBAL_VALUE.h"
#include "data/LevelData.h"
#include "platform/app/app.h"
#include "platform/core/codecs.h"

namespace bs {
namespace {

const bool registered = [] {
  App::setWindowStart([]() -> std::string {
    auto levelData = LevelData::load();
    if (!levelData) return {};  // content without a campaign
    const int current = GLOBAL_VALUE::CurrentLevel();
    const auto& levels = levelData->levels();
    if (current < 0 || current >= int(levels.size())) return "End screen";
    return enumName(levels[size_t(current)].Scene2Load);
  });
  return true;
}();

}  // namespace
}  // namespace bs

#include "platform/core/settings.h"

#include <cstdlib>

#include "platform/core/engine.h"

namespace bs::Settings {
namespace {
std::string fromEnv(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value && *value ? value : fallback;
}
// Whether the run acts as the test build (--developer); the engine keeps it.
struct Run {
  bool developer = false;
};
// Asked through a static call by screens and tools that hold no engine.
bool& developerRun() { return Engine::running().part<Run>().developer; }
}  // namespace

std::string applicationId() {
  return developerRun() ? testApplicationId() : fromEnv("BATTLESIM_APPLICATION_ID", "com.battlesim.game");
}
std::string testApplicationId() { return fromEnv("BATTLESIM_TEST_APPLICATION_ID", "com.battlesim.game.test"); }
void setDeveloperRun(bool developer) { developerRun() = developer; }
// The store's web page: the store app's market:// address opens nothing on a desktop.
std::string storeDetailsUrl() {
  return fromEnv("BATTLESIM_STORE_DETAILS_URL", "https://play.google.com/store/apps/details?id=");
}
std::string iosRatingUrl() {
  return fromEnv("BATTLESIM_IOS_RATING_URL", "https://apps.apple.com/app/id0000000000?action=write-review");
}

}  // namespace bs::Settings

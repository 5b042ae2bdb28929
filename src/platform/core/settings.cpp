#include "platform/core/settings.h"

#include <cstdlib>

namespace bs::Settings {
namespace {
std::string fromEnv(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value && *value ? value : fallback;
}
}  // namespace

std::string applicationId() { return fromEnv("BATTLESIM_APPLICATION_ID", "com.battlesim.game"); }
std::string iosRatingUrl() {
  return fromEnv("BATTLESIM_IOS_RATING_URL", "https://apps.apple.com/app/id0000000000?action=write-review");
}

}  // namespace bs::Settings

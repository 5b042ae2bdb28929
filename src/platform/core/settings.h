#pragma once
// Build settings: values a build is configured with rather than code. Each can be overridden by an
// environment variable of the same name in upper case with the BATTLESIM_ prefix.
#include <string>

namespace bs::Settings {

// The application identifier (store page and rating link).
std::string applicationId();
// The rating page of the iOS build.
std::string iosRatingUrl();

}  // namespace bs::Settings

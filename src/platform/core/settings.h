#pragma once
// Build settings: values a build is configured with rather than code. Each can be overridden by an
// environment variable of the same name in upper case with the BATTLESIM_ prefix.
#include <string>

namespace bs::Settings {

// The application identifier (store page and rating link). A developer run answers the test
// build's identifier.
std::string applicationId();
// The identifier of the test build, whose runs show the developer buttons.
std::string testApplicationId();
// `battlesim --developer`: this run acts as the test build.
void setDeveloperRun(bool developer);
// The store's app-details address; the application identifier follows it.
std::string storeDetailsUrl();
// The rating page of the iOS build.
std::string iosRatingUrl();

}  // namespace bs::Settings

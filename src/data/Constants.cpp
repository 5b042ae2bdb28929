/*
 * Takes the iOS rating address from the settings at construction.
 */
#include "data/Constants.h"

#include "platform/core/settings.h"

namespace bs {

Constants::Constants() : IOS_urlRate(Settings::iosRatingUrl()) {}

}  // namespace bs

/*
 * Initializes the ads service when the component starts, but only if the service exists, is
 * supported and is not initialized yet, so an earlier initialization is left alone.
 */
#include "ads/AdsInitializer.h"

#include "platform/ads/ads.h"
#include "platform/core/engine.h"

namespace bs {

void AdsInitializer::reflect(TypeBuilder<AdsInitializer>& t) {
  t.field("androidGameId", &AdsInitializer::androidGameId)
      .field("iosGameId", &AdsInitializer::iosGameId)
      .field("testMode", &AdsInitializer::testMode);
}
BS_REFLECT(AdsInitializer);

void AdsInitializer::start() {
  AdsService* ads = engine().subsystem<AdsService>();
  if (ads && ads->isSupported() && !ads->isInitialized()) ads->initialize(androidGameId, testMode);
}

}  // namespace bs

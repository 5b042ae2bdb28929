/*
 * Schedules the removal once, in start, by handing destroy the delay.
 */
#include "combat/Ozo_Destroy.h"

#include "platform/core/world.h"

namespace bs {

BS_REFLECT(Ozo_Destroy);

void Ozo_Destroy::start() { destroy(&object(), kLifetime); }

}  // namespace bs

/*
 * Looks the requests up by type among the engine's parts.
 */
#include "data/AdRequests.h"

#include "platform/core/engine.h"

namespace bs {

AdRequests& AdRequests::of(Engine& engine) { return engine.part<AdRequests>(); }

}  // namespace bs

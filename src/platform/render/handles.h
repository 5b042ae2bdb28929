#pragma once
// Handles to renderer resources. A default handle names nothing; a handle to a removed resource
// stops resolving (its generation no longer matches).
#include "platform/core/handle_pool.h"

namespace bs {

using MeshHandle = SlotHandle<struct MeshTag>;
using MaterialHandle = SlotHandle<struct MaterialTag>;
using TextureHandle = SlotHandle<struct TextureTag>;

}  // namespace bs

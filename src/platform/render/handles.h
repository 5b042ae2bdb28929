#pragma once
// Handles to renderer resources. A default handle names nothing; a handle to a removed resource
// stops resolving (its generation no longer matches).
#include <cstdint>

namespace bs {

template <typename Tag>
struct RenderHandle {
  uint32_t slot = 0;
  uint32_t generation = 0;
  explicit operator bool() const { return generation != 0; }
  bool operator==(const RenderHandle&) const = default;
};

using MeshHandle = RenderHandle<struct MeshTag>;
using MaterialHandle = RenderHandle<struct MaterialTag>;
using TextureHandle = RenderHandle<struct TextureTag>;

}  // namespace bs

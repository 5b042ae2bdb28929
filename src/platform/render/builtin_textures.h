#pragma once
// Pictures the renderer makes itself, so scenes look finished before any art exists.
//   "Builtin/White"    1x1 white (untextured materials)
//   "Builtin/SoftDot"  a round sprite fading to transparent at its edge (particles)
//   "Builtin/Grass"    tiling grass with darker and drier patches (battle ground)
//   "Builtin/Dirt"     tiling trodden earth
#include <optional>
#include <string>

#include "platform/render/image.h"

namespace bs {

std::optional<Bitmap> builtinTexture(const std::string& name);

}  // namespace bs

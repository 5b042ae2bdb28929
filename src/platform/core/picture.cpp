/*
 * Decodes .png content into pictures of four bytes per pixel and describes the fields of Rect and
 * Sprite to the reflection registry. The loader and both types are registered during static
 * initialization.
 */
#include "platform/core/picture.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>

#include "platform/core/reflection.h"

namespace bs {

namespace {
const bool registeredPng = [] {
  Resources::registerExtension(".png", [](const std::filesystem::path& file, const std::string&) -> std::shared_ptr<Resource> {
    int w = 0, h = 0, channels = 0;
    // The 4 asks for RGBA whatever the file holds; channels receives the file's own count.
    stbi_uc* pixels = stbi_load(file.string().c_str(), &w, &h, &channels, 4);
    if (!pixels) throw ContentError(file.string(), "", std::string("a PNG picture (") + stbi_failure_reason() + ")");
    auto picture = std::make_shared<Picture>();
    picture->width = w;
    picture->height = h;
    // Widened to size_t first so the product is not computed in int; 2 by 3 pixels take 24 bytes.
    picture->rgba.assign(pixels, pixels + static_cast<size_t>(w) * h * 4);
    stbi_image_free(pixels);
    return picture;
  });
  return true;
}();
}  // namespace

void Rect::reflect(TypeBuilder<Rect>& t) {
  t.field("x", &Rect::x).field("y", &Rect::y).field("width", &Rect::width).field("height", &Rect::height);
}
BS_REFLECT(Rect);

void Sprite::reflect(TypeBuilder<Sprite>& t) {
  t.field("picture", &Sprite::picture).field("rect", &Sprite::rect).field("pivot", &Sprite::pivot);
}
BS_REFLECT(Sprite);

}  // namespace bs

#pragma once
// A UI label, drawn with the DejaVu font of the UI's font atlas. It holds its string headless.
#include <string>

#include "platform/ui/graphic.h"

namespace bs {

// Where the text sits in its rectangle.
enum class TextAnchor { upperLeft, upperCenter, upperRight, middleLeft, middleCenter, middleRight, lowerLeft, lowerCenter, lowerRight };

class Text : public Graphic {
 public:
  std::string text;
  int fontSize = 24;  // canvas units (the canvas scale applies)
  TextAnchor alignment = TextAnchor::upperLeft;
  // Wraps at the rectangle's width; without it the text runs on past the rectangle.
  bool wrap = true;

  Text() : Graphic(Kind::text) {}

  static void reflect(TypeBuilder<Text>& t);
};

}  // namespace bs

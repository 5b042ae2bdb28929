#pragma once
// A UI label. It holds its string headless; the window draws it.
#include <string>

#include "platform/core/reflection.h"

namespace bs {

class Text : public Component {
 public:
  std::string text;
  Color color{1, 1, 1, 1};
  int fontSize = 24;

  static void reflect(TypeBuilder<Text>& t);
};

}  // namespace bs

/*
 * Registers the label component and its alignment names with reflection, so content can set the
 * string, font size, alignment and wrapping by name.
 */
#include "platform/ui/text.h"

namespace bs {

namespace {
// Listed in the enumerators' order.
const bool anchors = registerEnum<TextAnchor>({"upperLeft", "upperCenter", "upperRight", "middleLeft", "middleCenter",
                                               "middleRight", "lowerLeft", "lowerCenter", "lowerRight"});
}

void Text::reflect(TypeBuilder<Text>& t) {
  t.base<Graphic>()
      .field("text", &Text::text)
      .field("fontSize", &Text::fontSize)
      .field("alignment", &Text::alignment)
      .field("wrap", &Text::wrap);
}
BS_REFLECT(Text);

}  // namespace bs

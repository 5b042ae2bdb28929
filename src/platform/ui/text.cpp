#include "platform/ui/text.h"

namespace bs {

void Text::reflect(TypeBuilder<Text>& t) {
  t.field("text", &Text::text).field("color", &Text::color).field("fontSize", &Text::fontSize);
}
BS_REFLECT(Text);

}  // namespace bs

/*
 * Divides the object's local scale by its parent's, axis by axis: 1 under a parent of 2 becomes
 * 0.5, and a second call makes it 0.25.
 */
#include "combat/Indicator_Scale.h"

namespace bs {

void Indicator_Scale::reflect(TypeBuilder<Indicator_Scale>& t) { t.operation("ScaleMe", &Indicator_Scale::ScaleMe); }
BS_REFLECT(Indicator_Scale);

void Indicator_Scale::ScaleMe() {
  Transform* parent = transform().parent();
  if (!parent) return;
  myScale = transform().localScale();
  demo = parent->localScale();
  tam = myScale / demo;
  transform().setLocalScale(tam);
}

}  // namespace bs

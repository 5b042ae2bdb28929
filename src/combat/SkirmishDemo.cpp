// Where no window can open, a plain start plays a skirmish headless and prints how it went.
#include "platform/app/app.h"

namespace bs {
namespace {

const bool registered = [] {
  App::setHeadlessDemo({"Skirmish", "skirmish finished", 300});
  return true;
}();

}  // namespace
}  // namespace bs

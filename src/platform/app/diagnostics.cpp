// Operations for automation and checks of determinism.
#include <string>

#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/core/reflection.h"

namespace bs {

struct Diagnostics {
  // Logs `count` numbers from the shared random generator.
  static void logRandom(int count) {
    std::string line = "random";
    for (int i = 0; i < count; i++) {
      line += ' ';
      line += std::to_string(Random::range(0, 1000000));
    }
    Log::info(line);
  }
  static void reflect(TypeBuilder<Diagnostics>& t) { t.staticOperation("logRandom", &Diagnostics::logRandom); }
};
BS_REFLECT(Diagnostics);

}  // namespace bs

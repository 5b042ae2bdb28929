#include "platform/app/leak_report.h"

#include <dlfcn.h>

#include <initializer_list>

namespace bs {

void keepDriverLibrariesLoaded() {
  static const bool pinned = [] {
    for (const char* lib : {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "/usr/lib/aarch64-linux-gnu/dri/swrast_dri.so",
                            "libGLX_mesa.so.0", "libglapi.so.0", "libX11.so.6", "libX11-xcb.so.1", "libxcb.so.1",
                            "libXext.so.6", "libXcursor.so.1", "libXi.so.6", "libXrandr.so.2", "libXss.so.1",
                            "libXfixes.so.3", "libXinerama.so.1", "libxkbcommon.so.0"})
      dlopen(lib, RTLD_NOW | RTLD_NODELETE | RTLD_GLOBAL);
    return true;
  }();
  (void)pinned;
}

}  // namespace bs

// Read by LeakSanitizer at exit (sanitizer builds only; an unused symbol otherwise).
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\nleak:swrast_dri.so\nleak:libLLVM\nleak:libX11.so\nleak:libGLX_mesa.so\n"
         "";
}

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

// Read by LeakSanitizer at exit (sanitizer builds only; an unused symbol otherwise). With Mesa's
// driver loaded, this toolchain's leak checker now and then reads a thread's dynamic TLS table
// wrong and crashes while scanning it, which fails a test that passed. So thread-local storage
// is not scanned: what only the loader's and SDL's thread-local state holds then reads as leaked,
// and is skipped below with the driver's own.
extern "C" const char* __lsan_default_options() { return "use_tls=0"; }

extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\nleak:swrast_dri.so\nleak:libLLVM\nleak:libX11.so\nleak:libGLX_mesa.so\n"
         "leak:libSDL2-2.0.so\nleak:_dl_map_object_deps\nleak:add_to_global_resize\n";
}

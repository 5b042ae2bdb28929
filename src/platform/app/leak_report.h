#pragma once
// Leak reports in sanitizer builds. The X, D-Bus and Mesa libraries keep a few allocations until
// exit by design, and Mesa's driver is unloaded with its GL context, which leaves its allocations
// nameless (and so impossible to suppress). Before opening a window, call
// keepDriverLibrariesLoaded(): it pins those libraries so reports can name them, and the program's
// suppression list (leak_report.cpp) then skips them. Our own leaks are still reported.
namespace bs {

void keepDriverLibrariesLoaded();

}  // namespace bs

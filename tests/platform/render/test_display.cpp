#include "test_display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>

extern char** environ;

namespace bs::test {
namespace {

pid_t serverPid = 0;

void stopServer() {
  if (serverPid > 0) {
    kill(serverPid, SIGTERM);
    waitpid(serverPid, nullptr, 0);
    serverPid = 0;
  }
}

bool startServer(std::string* why) {
  int fds[2];
  if (pipe(fds) != 0) {
    *why = "pipe failed";
    return false;
  }
  // Xvfb writes the display number it picked to the descriptor given by -displayfd.
  const std::string fd = std::to_string(fds[1]);
  const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x720x24", "-nolisten", "tcp",
                        "+extension", "GLX", nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    *why = "Xvfb cannot be started (" + std::string(std::strerror(rc)) + "); install the xvfb package";
    return false;
  }
  serverPid = pid;
  std::atexit(stopServer);
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  char c;
  while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (number.empty()) {
    *why = "Xvfb did not report a display number";
    stopServer();
    return false;
  }
  setenv("DISPLAY", (":" + number).c_str(), 1);
  return true;
}

}  // namespace

bool ensureTestDisplay(std::string* why) {
  // Keep Mesa's software driver mapped after the GL context goes, so leak reports at exit can
  // still name it (and the suppressions below can match it).
  // SDL loads and unloads the X libraries itself, so those are pinned too.
  static const bool pinned = [] {
    for (const char* lib : {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "/usr/lib/aarch64-linux-gnu/dri/swrast_dri.so",
                            "libGLX_mesa.so.0", "libglapi.so.0", "libX11.so.6", "libX11-xcb.so.1", "libxcb.so.1",
                            "libXext.so.6", "libXcursor.so.1", "libXi.so.6", "libXrandr.so.2", "libXss.so.1",
                            "libXfixes.so.3", "libXinerama.so.1", "libxkbcommon.so.0"})
      dlopen(lib, RTLD_NOW | RTLD_NODELETE | RTLD_GLOBAL);
    return true;
  }();
  (void)pinned;
  static std::string failure;
  static const bool ok = startServer(&failure);
  if (!ok && why) *why = failure;
  return ok;
}

}  // namespace bs::test

// The X, D-Bus and Mesa libraries keep a few allocations until exit by design.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdbus-1.so\nleak:swrast_dri.so\nleak:libLLVM\nleak:libX11.so\nleak:libGLX_mesa.so\n";
}

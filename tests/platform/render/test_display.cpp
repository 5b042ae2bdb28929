#include "test_display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "platform/app/leak_report.h"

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
  keepDriverLibrariesLoaded();
  // Mesa's software rasteriser threads may still be winding down when the leak checker stops the
  // process at exit, and its tracer then crashes now and then on a busy machine. Test windows are
  // small: one thread draws them quickly enough. Child programs inherit this.
  setenv("LP_NUM_THREADS", "0", 0);
  static std::string failure;
  static const bool ok = startServer(&failure);
  if (!ok && why) *why = failure;
  return ok;
}

}  // namespace bs::test

#include "platform/app/open_url.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "platform/core/log.h"

extern char** environ;

namespace bs::Application {

namespace {

bool spawnDetached(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return false;
  // xdg-open returns once the browser is asked; reaping it on the side keeps it from lingering as
  // a zombie without touching how the rest of the program waits for its children.
  std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
  return true;
}

constexpr const char* kOpener = "xdg-open";

// The part before the first colon, in lower case.
std::string schemeOf(const std::string& url) {
  std::string scheme = url.substr(0, url.find(':'));
  std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return scheme;
}

bool onPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path ? path : "");
  for (std::string dir; std::getline(dirs, dir, ':');)
    if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
  return false;
}

Spawner& spawner() {
  static Spawner s;
  return s;
}

}  // namespace

bool isOpenableUrl(const std::string& url) {
  if (url.empty() || url.size() > 2048) return false;
  // Spaces and control characters have no place in an address and could confuse the opener.
  if (std::any_of(url.begin(), url.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7f; })) return false;
  const size_t colon = url.find(':');
  if (colon == std::string::npos) return false;
  const std::string scheme = schemeOf(url);
  const std::string rest = url.substr(colon + 1);
  if (scheme == "http" || scheme == "https") return rest.size() > 2 && rest.starts_with("//");
  if (scheme == "market") return rest.starts_with("//") && rest.size() > 2;
  return false;
}

bool canOpenUrl(const std::string& url) {
  const std::string scheme = schemeOf(url);
  return isOpenableUrl(url) && (scheme == "http" || scheme == "https") && onPath(kOpener);
}

bool openUrl(const std::string& url) {
  if (!isOpenableUrl(url)) {
    Log::warning("not opening '" + url + "': only http, https and market addresses are opened");
    return false;
  }
  const std::vector<std::string> argv = {kOpener, url};
  const bool started = spawner() ? spawner()(argv) : spawnDetached(argv);
  if (!started) Log::warning("cannot open " + url + ": xdg-open could not be started");
  return started;
}

void setSpawner(Spawner s) { spawner() = std::move(s); }

}  // namespace bs::Application

#include "platform/core/log.h"

#include <cassert>
#include <cstdio>
#include <fstream>
#include <map>

#include <nlohmann/json.hpp>

#include "platform/core/engine.h"
#include "platform/core/time.h"

namespace bs {

const char* toString(LogLevel level) {
  switch (level) {
    case LogLevel::debug: return "debug";
    case LogLevel::info: return "info";
    case LogLevel::warning: return "warning";
    case LogLevel::error: return "error";
  }
  return "info";
}

namespace {
// What a run changes in the log (its JSON file, the listeners its tests and scripts add) belongs to
// its engine and goes with its reset or end.
struct LogState {
  std::ofstream json;
  int nextListener = 1;
  std::map<int, Log::Listener> listeners;
};
// A quiet terminal is how a tool or a test set its engine up: a reset keeps it, its end does not.
struct Quiet {
  bool on = false;
};

// Log lines come from anywhere, also before the first engine is built and after the last one is
// gone (the command line, content checks, exit): those go to stderr alone.
Engine* logging() { return Engine::runningIfAny(); }

// What only a running engine's log can take (a listener, a file, quiet).
Engine& runningLog() {
  Engine* engine = logging();
  assert(engine && "no engine: the program or the test builds one");
  return *engine;
}

void writeHuman(LogLevel level, std::string_view message) {
  std::fprintf(stderr, "[%s] %.*s\n", toString(level), static_cast<int>(message.size()), message.data());
}
}  // namespace

namespace Log {

void write(LogLevel level, std::string_view message) {
  Engine* engine = logging();
  const bool quiet = engine && engine->setting<Quiet>().on;
  if (!quiet && level != LogLevel::debug) writeHuman(level, message);
  if (!engine) return;
  LogState& s = engine->part<LogState>();
  if (s.json.is_open()) {
    nlohmann::json line = {{"t", Time::time()}, {"frame", Time::frameCount()}, {"level", toString(level)},
                           {"msg", std::string(message)}};
    s.json << line.dump() << '\n';
    s.json.flush();
  }
  // A listener may remove itself; iterate over a copy of the ids.
  std::vector<int> ids;
  for (auto& [id, _] : s.listeners) ids.push_back(id);
  for (int id : ids) {
    auto it = s.listeners.find(id);
    if (it != s.listeners.end()) it->second(level, message);
  }
}

void debug(std::string_view message) { write(LogLevel::debug, message); }
void info(std::string_view message) { write(LogLevel::info, message); }
void warning(std::string_view message) { write(LogLevel::warning, message); }
void error(std::string_view message) { write(LogLevel::error, message); }

bool openJsonFile(const std::string& path) {
  LogState& s = runningLog().part<LogState>();
  if (s.json.is_open()) s.json.close();
  if (path.empty()) return true;
  s.json.open(path, std::ios::out | std::ios::trunc);
  return s.json.is_open();
}

void writeJsonLine(const std::string& line) {
  Engine* engine = logging();
  if (!engine) return;
  LogState& s = engine->part<LogState>();
  if (s.json.is_open()) {
    s.json << line << '\n';
    s.json.flush();
  }
}

void setQuiet(bool quiet) { runningLog().setting<Quiet>().on = quiet; }

int addListener(Listener listener) {
  LogState& s = runningLog().part<LogState>();
  const int id = s.nextListener++;
  s.listeners[id] = std::move(listener);
  return id;
}

void removeListener(int id) {
  if (Engine* engine = logging()) engine->part<LogState>().listeners.erase(id);
}

}  // namespace Log
}  // namespace bs

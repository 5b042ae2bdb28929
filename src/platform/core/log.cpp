#include "platform/core/log.h"

#include <cstdio>
#include <fstream>
#include <map>

#include <nlohmann/json.hpp>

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
struct LogState {
  std::ofstream json;
  bool quiet = false;
  int nextListener = 1;
  std::map<int, Log::Listener> listeners;
};
LogState& state() {
  static LogState s;
  return s;
}
}  // namespace

namespace Log {

void write(LogLevel level, std::string_view message) {
  LogState& s = state();
  if (!s.quiet && level != LogLevel::debug) {
    std::fprintf(stderr, "[%s] %.*s\n", toString(level), static_cast<int>(message.size()), message.data());
  }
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
  LogState& s = state();
  if (s.json.is_open()) s.json.close();
  if (path.empty()) return true;
  s.json.open(path, std::ios::out | std::ios::trunc);
  return s.json.is_open();
}

void writeJsonLine(const std::string& line) {
  LogState& s = state();
  if (s.json.is_open()) {
    s.json << line << '\n';
    s.json.flush();
  }
}

void setQuiet(bool quiet) { state().quiet = quiet; }

int addListener(Listener listener) {
  LogState& s = state();
  const int id = s.nextListener++;
  s.listeners[id] = std::move(listener);
  return id;
}

void removeListener(int id) { state().listeners.erase(id); }

}  // namespace Log
}  // namespace bs

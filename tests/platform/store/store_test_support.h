#pragma once
// Helpers for the store tests: a scratch folder, file bytes, and a log capture.
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/core/log.h"

namespace bs::testing_store {

// A fresh folder under the test temp dir, removed with everything in it afterwards.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = ::testing::TempDir() + "battlesim-store-XXXXXX";
    path_ = mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~TempFolder() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  // Files in the folder tree whose name ends with `suffix`.
  std::vector<std::string> find(const std::string& suffix) const {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path_)) {
      const std::string name = entry.path().filename().string();
      if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
        found.push_back(entry.path().string());
      }
    }
    return found;
  }

 private:
  std::string path_;
};

inline std::string readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeBytes(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Collects log lines (from any thread) while alive, with stderr silenced.
class LogCapture {
 public:
  LogCapture() {
    Log::setQuiet(true);
    id_ = Log::addListener([this](LogLevel level, std::string_view message) {
      std::lock_guard lock(mutex_);
      lines_.push_back({level, std::string(message)});
      changed_.notify_all();
    });
  }
  ~LogCapture() {
    Log::removeListener(id_);
    Log::setQuiet(false);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> messages(LogLevel level) const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> found;
    for (const auto& line : lines_) {
      if (line.level == level) found.push_back(line.message);
    }
    return found;
  }
  // Waits until a line of `level` has been logged; false after `limit` (a failing test, not a timing).
  bool waitFor(LogLevel level, std::chrono::seconds limit = std::chrono::seconds(60)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] {
      for (const auto& line : lines_) {
        if (line.level == level) return true;
      }
      return false;
    });
  }

 private:
  struct Line {
    LogLevel level;
    std::string message;
  };
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Line> lines_;
  int id_ = 0;
};

}  // namespace bs::testing_store

/*
 * Launches the program under test as a child process and handles the files around it: scratch
 * paths, scripts, a small catalog and reads of the SQLite store. The blocking run builds on the
 * non-blocking start: it sends output to a scratch file, waits, then reads and deletes that file.
 * Scratch paths share one folder named after the calling process's pid, which keeps test processes
 * running side by side apart.
 */
#include "support/process.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace bs::testing {

namespace {
// The returned pointers refer into `storage`, so it must outlive them; it is filled completely
// first because growing it could move the strings.
std::vector<char*> argv(const std::vector<std::string>& args, std::vector<std::string>& storage) {
  storage.clear();
  storage.push_back(BATTLESIM_BINARY);
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> out;
  for (auto& s : storage) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}
}  // namespace

int startBattlesim(const std::vector<std::string>& args, const std::string& outputFile) {
  std::vector<std::string> storage;
  std::vector<char*> v = argv(args, storage);
  const pid_t pid = fork();
  if (pid == 0) {
    const int fd = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
      dup2(fd, 1);
      dup2(fd, 2);
      close(fd);
    }
    execv(v[0], v.data());
    // Reached only when execv fails; _exit ends the child without running exit handlers or
    // flushing stdio buffers copied from the test program.
    _exit(127);
  }
  return pid;
}

ProcessResult runBattlesim(const std::vector<std::string>& args) {
  // The name is fixed, so runs within one process must not overlap.
  const std::string out = tempPath("output.txt");
  const int pid = startBattlesim(args, out);
  int status = 0;
  waitpid(pid, &status, 0);
  ProcessResult r;
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.output = readFile(out);
  std::filesystem::remove(out);
  return r;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void writeMinimalCatalog(const std::string& contentDir) {
  std::filesystem::create_directories(contentDir + "/Enemies");
  std::ofstream(contentDir + "/Enemies/Dummy.json") << R"({"tag": "Enemy"})";
  std::ofstream(contentDir + "/Level data.json")
      << R"({"asset": "LevelData", "list_charCosts": [0], "game1": [{"gridSize": 1, "units": ["Enemies/Dummy"]}]})";
}

std::string tempPath(const std::string& name) {
  const auto dir = std::filesystem::temp_directory_path() / ("battlesim-run-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  return (dir / name).string();
}

std::string writeScript(const std::string& name, const std::vector<std::string>& lines) {
  const std::string path = tempPath(name);
  std::ofstream out(path);
  for (const auto& line : lines) out << line << '\n';
  return path;
}

// Reads an int straight from the store file, as an outside tool would.
std::optional<int> storedInt(const std::string& file, const std::string& key) {
  sqlite3* db = nullptr;
  std::optional<int> out;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT value FROM kv WHERE key = ?1", -1, &st, nullptr) == SQLITE_OK) {
      sqlite3_bind_text(st, 1, key.c_str(), -1, SQLITE_TRANSIENT);
      // A missing key leaves the result empty, as does a failed open or prepare.
      if (sqlite3_step(st) == SQLITE_ROW) out = sqlite3_column_int(st, 0);
    }
    sqlite3_finalize(st);
  }
  // SQLite usually hands back a handle even when opening fails, so closing happens on both paths.
  sqlite3_close(db);
  return out;
}

}  // namespace bs::testing

#pragma once
// Runs the battlesim program as a child process (tests of the command line and of whole runs).
#include <optional>
#include <string>
#include <vector>

namespace bs::testing {

struct ProcessResult {
  int exitCode = -1;  // -1 when killed by a signal
  std::string output;  // stdout and stderr together
};

// Runs BATTLESIM_BINARY with the arguments and waits for it.
ProcessResult runBattlesim(const std::vector<std::string>& args);

// Starts it without waiting; returns the child's pid (output goes to `outputFile`).
int startBattlesim(const std::vector<std::string>& args, const std::string& outputFile);

std::string readFile(const std::string& path);
// Writes the smallest level catalog that the content check accepts (one level, one enemy) into a
// content folder, for runs on a few scenes of a test's own.
void writeMinimalCatalog(const std::string& contentDir);
std::string tempPath(const std::string& name);
// Writes an automation script, one JSON line each, under tempPath(name); answers its path.
std::string writeScript(const std::string& name, const std::vector<std::string>& lines);

// Reads an int straight from a store file, as an outside tool would.
std::optional<int> storedInt(const std::string& file, const std::string& key);

}  // namespace bs::testing

#pragma once
// The platform log: debug chatter, information, warnings and errors. Human lines from info up go
// to stderr; with `--log FILE` every line, debug too, is also written as a JSON line. Listeners
// (the automation runner's `until`) see every line as it is logged.
//
// The file and the listeners belong to the running engine: its reset or end closes the file and
// drops them, so a test's listener never hears the next test. Quiet is a setting of the engine: a
// reset keeps it, its end drops it. Lines logged with no engine
// (before the first, after the last) go to stderr only.
#include <functional>
#include <string>
#include <string_view>

namespace bs {

// debug: per-unit chatter that a plain run keeps out of the terminal.
enum class LogLevel { debug, info, warning, error };

const char* toString(LogLevel level);

namespace Log {
void debug(std::string_view message);
void info(std::string_view message);
void warning(std::string_view message);
void error(std::string_view message);
void write(LogLevel level, std::string_view message);

// Opens the JSON-lines file; an empty path closes it. Returns false when it cannot be opened.
bool openJsonFile(const std::string& path);
// Writes one raw JSON object line (scene events) to the JSON file, if one is open.
void writeJsonLine(const std::string& line);
// Silences the human lines on stderr (tests that provoke errors on purpose).
void setQuiet(bool quiet);

using Listener = std::function<void(LogLevel, std::string_view)>;
int addListener(Listener listener);
void removeListener(int id);
}  // namespace Log

}  // namespace bs

#pragma once
// The automation script: JSON lines run in order, each after the previous one finishes (see the
// automation contract in the README). Areas of the engine add their own actions (input, UI,
// screenshots) with registerAction; the core actions are built in.
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace bs {

class Engine;

// A script problem: names the line and why. Exit status 1.
class ScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reading a script line's values: each names the key and what it takes, so every bad line gets
// one clear message.
namespace ScriptLine {
// The value under `key`; a ScriptError naming the key when the line has none.
const nlohmann::json& field(const nlohmann::json& line, const char* key);
// A number of 0 or more (seconds, distances).
double number(const nlohmann::json& line, const char* key);
// A whole number from 0 to `max`; a larger one is an error, never wrapped.
int64_t wholeNumber(const nlohmann::json& line, const char* key, int64_t max);
// At most a line's worth of `text`, so a huge line never floods a message.
std::string excerpt(const std::string& text);
}  // namespace ScriptLine

class Automation {
 public:
  // Called every frame until it answers true (finished). Throws ScriptError on failure.
  using Poll = std::function<bool()>;
  struct Action {
    // Checks the line's shape before the script runs; throws ScriptError (without the line).
    std::function<void(const nlohmann::json& line)> check;
    // Starts the action on the engine the script plays; the poll says when it has finished.
    std::function<Poll(const nlohmann::json& line, Engine& engine)> start;
  };
  // `key` is the line's action key ("click", "screenshot", …).
  static void registerAction(const std::string& key, Action action);
  static bool hasAction(const std::string& key);

  // Reads and checks the whole script. Throws ScriptError naming the file and line.
  static std::unique_ptr<Automation> load(const std::string& file);
  static std::unique_ptr<Automation> fromLines(const std::vector<std::string>& lines, const std::string& name);

  // Runs actions on `engine` until one has to wait for later frames; call once per frame before
  // it runs. Throws ScriptError naming the line.
  void pump(Engine& engine);
  bool finished() const { return next_ >= lines_.size() && !current_; }
  // Where a script that has not finished stands: "script FILE line N" (the line running now, or
  // the next one to run).
  std::string position() const;

  // Writes the dump snapshot of the automation contract, of `engine`'s objects and store.
  static nlohmann::json snapshot(Engine& engine, bool withObjects);

 private:
  struct Line {
    int number;
    nlohmann::json json;
    std::string key;
  };
  std::string name_;
  std::vector<Line> lines_;
  size_t next_ = 0;
  Poll current_;
  int currentLine_ = 0;
};

}  // namespace bs

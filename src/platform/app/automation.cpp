/*
 * Runs a script of JSON lines against the engine, one action at a time. fromLines parses and
 * checks the whole script before anything runs; pump then starts each line's action and asks the
 * returned poll, frame after frame, until it answers true. Checking and starting both look the
 * action up in one process-wide table by its key, so an action has to be registered before a
 * script that names it is loaded. Checks and actions throw ScriptError without a place, and
 * fromLines and pump put the script name and line number in front.
 */
#include "platform/app/automation.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>

#include "platform/core/application.h"
#include "platform/core/log.h"
#include "platform/core/reflection.h"
#include "platform/core/scene_manager.h"
#include "platform/core/time.h"
#include "platform/core/world.h"
#include "platform/store/store.h"
#include "platform/ui/text.h"

namespace bs {

using Json = nlohmann::json;

namespace {

// The map is built on first use, so static initialisers in other files can register actions
// whichever file is initialised first.
std::map<std::string, Automation::Action>& actions() {
  static std::map<std::string, Automation::Action> a;
  return a;
}

// `why` is built by the caller even when the check passes, so its expression has to be valid in
// both cases.
void require(bool ok, const std::string& why) {
  if (!ok) throw ScriptError(why);
}

// A process exit status is one byte.
constexpr int64_t kMaxExitStatus = 255;
// Longest piece of a script line quoted back in a message.
constexpr size_t kExcerptLength = 80;
// A wait ends on the frame whose clock reaches its end, though the sum of frame steps may fall
// short of it by rounding.
constexpr double kTimeSlack = 1e-9;

using ScriptLine::field;
using ScriptLine::number;
using ScriptLine::wholeNumber;

// Why a line is not a JSON object, in words: what a script author can act on.
std::string whyNotAnObject(const std::string& text) {
  // Parses the text a second time to learn the reason: `[1]` gives "an array", `5` gives "a single
  // value", and broken text ends in one of the handlers below.
  try {
    const Json json = Json::parse(text);
    return std::string("not a JSON object (it is ") + (json.is_array() ? "an array" : json.is_string() ? "a string" : "a single value") + ")";
  } catch (const Json::parse_error& e) {
    const std::string at = " at byte " + std::to_string(e.byte);
    // The JSON library reports bad UTF-8 with the same exception type as a syntax error, so only
    // the message text tells them apart.
    if (std::string_view(e.what()).find("UTF-8") != std::string_view::npos) return "not a JSON object: invalid UTF-8" + at;
    return "not a JSON object: malformed JSON" + at;
  } catch (const Json::out_of_range&) {
    return "not a JSON object: a number in it is out of range";
  }
}

// For actions complete as soon as they start. pump asks this poll in the same pass, so the next
// line starts in the same frame.
Automation::Poll done() {
  return [] { return true; };
}


// Serves both the check and the start, which looks everything up again. The name splits at the
// first dot: "A.b.c" means operation "b.c" on type "A". A line without "args" counts as an empty
// argument list.
std::pair<const TypeInfo*, const OperationInfo*> parseCall(const Json& line) {
  require(field(line, "call").is_string(), "\"call\" takes \"Type.operation\"");
  const std::string call = line["call"].get<std::string>();
  const size_t dot = call.find('.');
  require(dot != std::string::npos, "\"call\" takes \"Type.operation\"");
  const TypeInfo* type = Registry::byName(call.substr(0, dot));
  require(type != nullptr, "no registered type " + call.substr(0, dot));
  const OperationInfo* op = type->findOperation(call.substr(dot + 1));
  require(op != nullptr, "no operation " + call.substr(dot + 1) + " on " + type->name);
  const Json args = line.value("args", Json::array());
  require(args.is_array(), "\"args\" takes an array");
  CompileContext ctx;
  try {
    op->check(args, ctx);
  } catch (const ContentError& e) {
    throw ScriptError(call + " takes " + e.expected);
  }
  return {type, op};
}

// The built-in script lines, one check (the line's shape, before the script runs) and one start
// (the action; its poll says when it has finished) per kind.

void checkWait(const Json& l) { number(l, "wait"); }

Automation::Poll startWait(const Json& l, Engine&) {
  // The end is fixed at the start: a wait of 0.5 begun at frame time 2.0 finishes on the first
  // poll at 2.5 or later, within the slack.
  const double until = Time::detail::frameTime() + l["wait"].get<double>();
  return [until] { return Time::detail::frameTime() >= until - kTimeSlack; };
}

void checkFrames(const Json& l) { wholeNumber(l, "frames", std::numeric_limits<int64_t>::max()); }

Automation::Poll startFrames(const Json& l, Engine&) {
  // The counter is shared because a std::function may be copied and the copies must count
  // together. With 2, the polls see 2, 1 and 0, so the third one, two frames after the start,
  // finishes; 0 finishes at once.
  auto left = std::make_shared<int64_t>(l["frames"].get<int64_t>());
  return [left] { return (*left)-- <= 0; };
}

void checkRealtime(const Json& l) { number(l, "realtime"); }

Automation::Poll startRealtime(const Json& l, Engine&) {
  const double until = Time::unscaledTime() + l["realtime"].get<double>();
  return [until] { return Time::unscaledTime() >= until - kTimeSlack; };
}

void checkLoad(const Json& l) {
  if (field(l, "load").is_string()) return;
  require(l["load"].is_number_integer(), "\"load\" takes a scene name or build index");
  // Bounded by int because startLoad narrows the index to int. Whether such a scene exists is only
  // tested when the line runs.
  wholeNumber(l, "load", std::numeric_limits<int>::max());
}

Automation::Poll startLoad(const Json& l, Engine&) {
  // Checked here so that the script's line is the one line saying so.
  if (l["load"].is_string()) {
    const std::string name = l["load"].get<std::string>();
    require(SceneManager::isScene(name), "no scene \"" + ScriptLine::excerpt(name) + "\"");
    SceneManager::loadScene(name);
  } else {
    const int64_t index = l["load"].get<int64_t>();
    // Compared in 64 bits before narrowing. With three scenes in the list, 2 is the last index
    // accepted.
    require(index < static_cast<int64_t>(SceneManager::buildList().size()), "no scene at build index " + std::to_string(index));
    SceneManager::loadScene(static_cast<int>(index));
  }
  // Finished once the load has happened at the end of the frame.
  return [] { return !SceneManager::hasPendingLoad(); };
}

// The result is dropped; parseCall runs here for the errors it throws.
void checkCall(const Json& l) { parseCall(l); }

Automation::Poll startCall(const Json& l, Engine& engine) {
  auto [type, op] = parseCall(l);
  Component* target = defaultCallTarget(engine.world(), *type);
  // With no target, a type without `isInstance` is still called, on null; a type that has it needs
  // an active component and fails below.
  if (!target && !type->isInstance) {
    op->call(nullptr, l.value("args", Json::array()));
    return done();
  }
  require(target != nullptr, "no active " + type->name + " to call");
  op->call(target, l.value("args", Json::array()));
  return done();
}

void checkUntil(const Json& l) {
  // "until" can be read with [] because having that key is what chose this action. "match" may be
  // absent, so it goes through field first.
  require(l["until"] == "log", "\"until\" takes \"log\"");
  require(field(l, "match").is_string(), "\"match\" takes the TEXT of a log line");
  number(l, "timeout");
}

Automation::Poll startUntil(const Json& l, Engine&) {
  // Shared by the listener and the poll, so the flag stays valid for whichever of them lives
  // longer.
  auto seen = std::make_shared<bool>(false);
  const std::string match = l["match"].get<std::string>();
  const int listener = Log::addListener([seen, match](LogLevel, std::string_view m) {
    if (m.find(match) != std::string_view::npos) *seen = true;
  });
  // The timeout runs on unscaled time, so a paused game cannot hang a script.
  const double until = Time::unscaledTime() + l["timeout"].get<double>();
  return [seen, listener, until, match] {
    // Tested before the timeout, so a match seen by the frame in which time runs out still counts.
    // Both ways out remove the listener.
    if (*seen) {
      Log::removeListener(listener);
      return true;
    }
    if (Time::unscaledTime() >= until) {
      Log::removeListener(listener);
      throw ScriptError("timed out waiting for a log line containing \"" + match + "\"");
    }
    return false;
  };
}

void checkDump(const Json& l) { require(l["dump"].is_string(), "\"dump\" takes a file name"); }

Automation::Poll startDump(const Json& l, Engine& engine) {
  // Opening the file empties an existing one before the snapshot is taken.
  std::ofstream out(l["dump"].get<std::string>());
  require(static_cast<bool>(out), "cannot write " + l["dump"].get<std::string>());
  out << Automation::snapshot(engine, l.value("objects", false)).dump(2) << '\n';
  return done();
}

void checkQuit(const Json& l) {
  require(l["quit"].is_number_integer(), "\"quit\" takes an exit status from 0 to 255");
  wholeNumber(l, "quit", kMaxExitStatus);
}

Automation::Poll startQuit(const Json& l, Engine&) {
  Application::quit(static_cast<int>(l["quit"].get<int64_t>()));
  return done();
}

// Exists to run the registrations during static initialisation; its value carries nothing.
const bool builtIns = [] {
  Automation::registerAction("wait", {checkWait, startWait});
  Automation::registerAction("frames", {checkFrames, startFrames});
  Automation::registerAction("realtime", {checkRealtime, startRealtime});
  Automation::registerAction("load", {checkLoad, startLoad});
  Automation::registerAction("call", {checkCall, startCall});
  Automation::registerAction("until", {checkUntil, startUntil});
  Automation::registerAction("dump", {checkDump, startDump});
  Automation::registerAction("quit", {checkQuit, startQuit});
  // Input actions (click, screen, pointer, key, touch) come from platform/app/input_script.cpp,
  // the ads stand-in's line from platform/app/ads_script.cpp.
  return true;
}();

}  // namespace

namespace ScriptLine {

// The reference points into `line` and lasts no longer than it does. find is used because [] on a
// const JSON object with a missing key is undefined behaviour.
const Json& field(const Json& line, const char* key) {
  const auto it = line.find(key);
  require(it != line.end(), std::string("missing \"") + key + "\"");
  return *it;
}

double number(const Json& line, const char* key) {
  const Json& value = field(line, key);
  require(value.is_number() && std::isfinite(value.get<double>()) && value.get<double>() >= 0,
          std::string("\"") + key + "\" takes a number of 0 or more");
  return value.get<double>();
}

int64_t wholeNumber(const Json& line, const char* key, int64_t max) {
  const Json& value = field(line, key);
  const std::string range = std::string("\"") + key + "\" takes a whole number from 0 to " + std::to_string(max);
  require(value.is_number_integer(), range);
  // The parser stores non-negative integers as unsigned 64-bit values. Comparing them unsigned
  // first keeps 18446744073709551615 from being read as -1. A value written 2.0 is a float and was
  // refused above.
  if (value.is_number_unsigned()) {
    require(value.get<uint64_t>() <= static_cast<uint64_t>(max), range);
    return static_cast<int64_t>(value.get<uint64_t>());
  }
  require(value.get<int64_t>() >= 0 && value.get<int64_t>() <= max, range);
  return value.get<int64_t>();
}

// Counts bytes, not characters: a 200-byte text becomes its first 80 bytes followed by "… (200
// bytes)".
std::string excerpt(const std::string& text) {
  if (text.size() <= kExcerptLength) return text;
  return text.substr(0, kExcerptLength) + "… (" + std::to_string(text.size()) + " bytes)";
}

}  // namespace ScriptLine

// Registering a key again replaces its earlier action.
void Automation::registerAction(const std::string& key, Action action) { actions()[key] = std::move(action); }
bool Automation::hasAction(const std::string& key) { return actions().count(key) > 0; }

std::unique_ptr<Automation> Automation::load(const std::string& file) {
  std::error_code ec;
  // Tested first because on some systems a folder opens like a file and fails only when read. A
  // path that does not exist passes here and fails at the open.
  if (std::filesystem::is_directory(file, ec)) throw ScriptError("script " + file + ": is a folder, not a file of JSON lines");
  std::ifstream in(file);
  if (!in) throw ScriptError("script " + file + ": cannot be read");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // getline stops the loop both at the end of the file and on a read error; bad() tells the second
  // case apart.
  if (in.bad()) throw ScriptError("script " + file + ": cannot be read to its end");
  return fromLines(lines, file);
}

std::unique_ptr<Automation> Automation::fromLines(const std::vector<std::string>& lines, const std::string& name) {
  auto script = std::make_unique<Automation>();
  script->name_ = name;
  for (size_t i = 0; i < lines.size(); i++) {
    const int number = static_cast<int>(i) + 1;
    const std::string& text = lines[i];
    // Blank lines, including the lone carriage return of a Windows line ending, are skipped but
    // still counted, so reported numbers match the file.
    if (text.find_first_not_of(" \t\r") == std::string::npos) continue;
    const std::string where = "script " + name + " line " + std::to_string(number) + ": ";
    Json json;
    try {
      json = Json::parse(text);
    } catch (const Json::exception&) {
      throw ScriptError(where + whyNotAnObject(text));
    }
    if (!json.is_object()) throw ScriptError(where + whyNotAnObject(text));
    std::string key;
    for (auto& [k, _] : json.items()) {
      // Just one key of a line may be a registered action; the others are taken as its parameters.
      // {"wait": 1, "frames": 2} is refused. A new action key must therefore not equal a parameter
      // name such as "seconds" or "press", or lines using that parameter become ambiguous.
      if (actions().count(k)) {
        if (!key.empty()) throw ScriptError(where + "more than one action (\"" + key + "\", \"" + k + "\")");
        key = k;
      }
    }
    if (key.empty()) throw ScriptError(where + "no known action in " + ScriptLine::excerpt(text));
    try {
      actions()[key].check(json);
    } catch (const ScriptError& e) {
      throw ScriptError(where + e.what());
    } catch (const Json::exception& e) {
      throw ScriptError(where + e.what());
    }
    script->lines_.push_back({number, std::move(json), key});
  }
  return script;
}

std::string Automation::position() const {
  // Between two actions this is the next line to run; while one runs, or after the last has
  // started, it is the line started last. The size test also keeps the index in range, and an
  // empty script gives 0.
  const int line = current_ || next_ >= lines_.size() ? currentLine_ : lines_[next_].number;
  return "script " + name_ + " line " + std::to_string(line);
}

// Loops until a poll answers false or nothing is left to start. A new action is polled in the pass
// that started it, so a run of instant actions completes in one frame.
void Automation::pump(Engine& engine) {
  for (;;) {
    try {
      if (current_) {
        if (!current_()) return;
        current_ = nullptr;
      }
      // A requested quit leaves the remaining lines unstarted, and finished() then stays false.
      if (next_ >= lines_.size() || Application::isQuitRequested()) return;
      const Line& line = lines_[next_++];
      // Set before start is called, so an error thrown while starting names this line and not the
      // one before.
      currentLine_ = line.number;
      current_ = actions()[line.key].start(line.json, engine);
    } catch (const ScriptError& e) {
      throw ScriptError("script " + name_ + " line " + std::to_string(currentLine_) + ": " + e.what());
    } catch (const std::exception& e) {
      // Covers what else an action throws, such as the JSON type error from value() when "objects"
      // is not a boolean.
      throw ScriptError("script " + name_ + " line " + std::to_string(currentLine_) + ": " + e.what());
    }
  }
}

Json Automation::snapshot(Engine& engine, bool withObjects) {
  Json out;
  const auto& scene = SceneManager::activeScene();
  out["scene"] = scene.name;
  out["index"] = scene.buildIndex;
  out["time"] = Time::time();
  out["timeScale"] = Time::timeScale();
  Json tags = Json::object();
  for (Object* o : engine.world().allObjects()) {
    // Counts active objects per tag: three tagged "Enemy" give "Enemy": 3.
    if (o->activeInHierarchy()) tags[o->tag()] = tags.value(o->tag(), 0) + 1;
  }
  out["tags"] = tags;
  Json store = Json::object();
  for (auto& [key, value] : engine.system<KeyValueStore>().entries()) {
    // Visiting the variant stores each value as the JSON type matching the one it holds.
    std::visit([&](auto v) { store[key] = v; }, value);
  }
  out["store"] = store;
  Json texts = Json::object();
  for (Text* t : engine.world().findObjectsOfType<Text>()) {
    // Keyed by path, so of two active texts with the same path the later one stays.
    if (t->isActiveAndEnabled()) texts[t->object().path()] = t->text;
  }
  out["texts"] = texts;
  if (withObjects) {
    Json objects = Json::array();
    for (Object* o : engine.world().allObjects()) {
      if (!o->activeInHierarchy()) continue;
      Json components = Json::array();
      for (auto& c : o->components()) {
        // The object is already known to be active, so the component's own switch decides. One
        // without type information is listed as "?".
        if (c->enabled()) components.push_back(c->typeInfo() ? c->typeInfo()->name : std::string("?"));
      }
      const Vec3 p = o->transform().position();
      objects.push_back({{"path", o->path()}, {"tag", o->tag()}, {"layer", o->layer()},
                         {"position", {p.x, p.y, p.z}}, {"components", components}});
    }
    out["objects"] = objects;
  }
  return out;
}

}  // namespace bs

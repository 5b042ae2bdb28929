#include "platform/app/automation.h"

#include <fstream>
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

std::map<std::string, Automation::Action>& actions() {
  static std::map<std::string, Automation::Action> a;
  return a;
}

void require(bool ok, const std::string& why) {
  if (!ok) throw ScriptError(why);
}

double number(const Json& line, const char* key) {
  require(line[key].is_number() && line[key].get<double>() >= 0, std::string("\"") + key + "\" takes a number of 0 or more");
  return line[key].get<double>();
}

Automation::Poll done() {
  return [] { return true; };
}


std::pair<const TypeInfo*, const OperationInfo*> parseCall(const Json& line) {
  require(line["call"].is_string(), "\"call\" takes \"Type.operation\"");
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

const bool builtIns = [] {
  Automation::registerAction("wait", {[](const Json& l) { number(l, "wait"); },
                                      [](const Json& l) -> Automation::Poll {
                                        const double until = Time::detail::frameTime() + l["wait"].get<double>();
                                        return [until] { return Time::detail::frameTime() >= until - 1e-9; };
                                      }});
  Automation::registerAction("frames", {[](const Json& l) {
                                          require(l["frames"].is_number_integer() && l["frames"].get<int>() >= 0,
                                                  "\"frames\" takes a whole number of 0 or more");
                                        },
                                        [](const Json& l) -> Automation::Poll {
                                          auto left = std::make_shared<int>(l["frames"].get<int>());
                                          return [left] { return (*left)-- <= 0; };
                                        }});
  Automation::registerAction("realtime", {[](const Json& l) { number(l, "realtime"); },
                                          [](const Json& l) -> Automation::Poll {
                                            const double until = Time::unscaledTime() + l["realtime"].get<double>();
                                            return [until] { return Time::unscaledTime() >= until - 1e-9; };
                                          }});
  Automation::registerAction("load", {[](const Json& l) {
                                        require(l["load"].is_string() || l["load"].is_number_integer(),
                                                "\"load\" takes a scene name or build index");
                                      },
                                      [](const Json& l) -> Automation::Poll {
                                        const bool ok = l["load"].is_string() ? SceneManager::loadScene(l["load"].get<std::string>())
                                                                              : SceneManager::loadScene(l["load"].get<int>());
                                        require(ok, "no scene " + l["load"].dump());
                                        // Finished once the load has happened at the end of the frame.
                                        return [] { return !SceneManager::hasPendingLoad(); };
                                      }});
  Automation::registerAction("call", {[](const Json& l) { parseCall(l); },
                                      [](const Json& l) -> Automation::Poll {
                                        auto [type, op] = parseCall(l);
                                        Component* target = defaultCallTarget(*type);
                                        if (!target && !type->isInstance) {
                                          op->call(nullptr, l.value("args", Json::array()));
                                          return done();
                                        }
                                        require(target != nullptr, "no active " + type->name + " to call");
                                        op->call(target, l.value("args", Json::array()));
                                        return done();
                                      }});
  Automation::registerAction("until", {[](const Json& l) {
                                         require(l["until"] == "log", "\"until\" takes \"log\"");
                                         require(l["match"].is_string(), "\"until\" needs \"match\": TEXT");
                                         number(l, "timeout");
                                       },
                                       [](const Json& l) -> Automation::Poll {
                                         auto seen = std::make_shared<bool>(false);
                                         const std::string match = l["match"].get<std::string>();
                                         const int listener = Log::addListener([seen, match](LogLevel, std::string_view m) {
                                           if (m.find(match) != std::string_view::npos) *seen = true;
                                         });
                                         // The timeout runs on unscaled time, so a paused game cannot hang a script.
                                         const double until = Time::unscaledTime() + l["timeout"].get<double>();
                                         return [seen, listener, until, match] {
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
                                       }});
  Automation::registerAction("dump", {[](const Json& l) { require(l["dump"].is_string(), "\"dump\" takes a file name"); },
                                      [](const Json& l) -> Automation::Poll {
                                        std::ofstream out(l["dump"].get<std::string>());
                                        require(static_cast<bool>(out), "cannot write " + l["dump"].get<std::string>());
                                        out << Automation::snapshot(l.value("objects", false)).dump(2) << '\n';
                                        return done();
                                      }});
  Automation::registerAction("quit", {[](const Json& l) {
                                        require(l["quit"].is_number_integer(), "\"quit\" takes an exit status");
                                      },
                                      [](const Json& l) -> Automation::Poll {
                                        Application::quit(l["quit"].get<int>());
                                        return done();
                                      }});
  // Input actions (click, screen, pointer, key, touch) come from platform/ui/script_actions.cpp,
  // the ads stand-in's line from platform/ads/ads_script.cpp.
  return true;
}();

}  // namespace

void Automation::registerAction(const std::string& key, Action action) { actions()[key] = std::move(action); }
bool Automation::hasAction(const std::string& key) { return actions().count(key) > 0; }

std::unique_ptr<Automation> Automation::load(const std::string& file) {
  std::ifstream in(file);
  if (!in) throw ScriptError("script " + file + ": cannot be read");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return fromLines(lines, file);
}

std::unique_ptr<Automation> Automation::fromLines(const std::vector<std::string>& lines, const std::string& name) {
  auto script = std::make_unique<Automation>();
  script->name_ = name;
  for (size_t i = 0; i < lines.size(); i++) {
    const int number = static_cast<int>(i) + 1;
    const std::string& text = lines[i];
    if (text.find_first_not_of(" \t\r") == std::string::npos) continue;
    const std::string where = "script " + name + " line " + std::to_string(number) + ": ";
    Json json = Json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) throw ScriptError(where + "not a JSON object");
    std::string key;
    for (auto& [k, _] : json.items()) {
      if (actions().count(k)) {
        if (!key.empty()) throw ScriptError(where + "more than one action (\"" + key + "\", \"" + k + "\")");
        key = k;
      }
    }
    if (key.empty()) throw ScriptError(where + "no known action in " + text);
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

void Automation::pump() {
  for (;;) {
    try {
      if (current_) {
        if (!current_()) return;
        current_ = nullptr;
      }
      if (next_ >= lines_.size() || Application::isQuitRequested()) return;
      const Line& line = lines_[next_++];
      currentLine_ = line.number;
      current_ = actions()[line.key].start(line.json);
    } catch (const ScriptError& e) {
      throw ScriptError("script " + name_ + " line " + std::to_string(currentLine_) + ": " + e.what());
    } catch (const std::exception& e) {
      throw ScriptError("script " + name_ + " line " + std::to_string(currentLine_) + ": " + e.what());
    }
  }
}

Json Automation::snapshot(bool withObjects) {
  Json out;
  const auto& scene = SceneManager::activeScene();
  out["scene"] = scene.name;
  out["index"] = scene.buildIndex;
  out["time"] = Time::time();
  out["timeScale"] = Time::timeScale();
  Json tags = Json::object();
  for (Object* o : World::get().allObjects()) {
    if (o->activeInHierarchy()) tags[o->tag()] = tags.value(o->tag(), 0) + 1;
  }
  out["tags"] = tags;
  Json store = Json::object();
  for (auto& [key, value] : KeyValueStore::shared().entries()) {
    std::visit([&](auto v) { store[key] = v; }, value);
  }
  out["store"] = store;
  Json texts = Json::object();
  for (Text* t : World::get().findObjectsOfType<Text>()) {
    if (t->isActiveAndEnabled()) texts[t->object().path()] = t->text;
  }
  out["texts"] = texts;
  if (withObjects) {
    Json objects = Json::array();
    for (Object* o : World::get().allObjects()) {
      if (!o->activeInHierarchy()) continue;
      Json components = Json::array();
      for (auto& c : o->components()) {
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

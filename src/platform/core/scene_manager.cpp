/*
 * Switches scenes in two steps: a request by name or build index is checked and stored, then
 * performPendingLoad takes the stored name and loadNow replaces the world's content. The active
 * scene, the pending name and the listeners sit in one State per running engine. Build indices
 * come from the build list resource, whose loader is registered during static initialization.
 */
#include "platform/core/scene_manager.h"

#include <fstream>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/reflection.h"
#include "platform/core/resources.h"
#include "platform/core/template.h"
#include "platform/core/time.h"
#include "platform/core/world.h"

namespace bs::SceneManager {

namespace {
struct BuildList : Resource {
  std::vector<std::string> names;
};

struct State {
  ActiveScene active;
  std::string pending;
  std::vector<std::function<void(const ActiveScene&)>> listeners;
};
// SceneManager's calls are static (screens, scripts, tests load scenes by name): the running
// engine's scenes.
State& state() { return Engine::running().part<State>(); }

const bool registeredBuildKind = [] {
  Resources::registerJsonKind("build", [](const std::filesystem::path& file, const std::string&) -> std::shared_ptr<Resource> {
    std::ifstream in(file);
    const Json json = Json::parse(in, nullptr, false);
    CompileContext ctx;
    ctx.file = file.string();
    if (json.is_discarded() || !json["build"].is_array()) ctx.fail("{\"build\": [scene names]}");
    auto list = std::make_shared<BuildList>();
    for (size_t i = 0; i < json["build"].size(); i++) {
      if (!json["build"][i].is_string()) ctx.at("build/" + std::to_string(i), [&]() -> int { ctx.fail("a scene name"); });
      const std::string name = json["build"][i].get<std::string>();
      // Loading the list also loads each scene it names, so a bad third entry fails as "build/2"
      // here and not when a player gets there.
      ctx.at("build/" + std::to_string(i), [&] { return Resources::loadChecked<Scene>("scenes/" + name, ctx, "scene"); });
      list->names.push_back(name);
    }
    return list;
  });
  return true;
}();
}  // namespace

const ActiveScene& activeScene() { return state().active; }

const std::vector<std::string>& buildList() {
  static const std::vector<std::string> empty;
  // The result refers into the shared list rather than a copy, so it lasts only while that loaded
  // resource does.
  auto list = Resources::load<BuildList>("scenes/build");
  return list ? list->names : empty;
}

int buildIndexOf(const std::string& name) {
  const auto& names = buildList();
  for (size_t i = 0; i < names.size(); i++) {
    if (names[i] == name) return static_cast<int>(i);
  }
  return -1;
}

bool isScene(const std::string& name) {
  // Other files live beside the scenes (the build list): the name must load as a scene.
  return Resources::exists("scenes/" + name) && std::dynamic_pointer_cast<Scene>(Resources::loadAny("scenes/" + name, false));
}

bool loadScene(const std::string& name) {
  if (!isScene(name)) {
    Log::error("no scene named \"" + name + "\"");
    return false;
  }
  // One name is held, so a second request before the load replaces the first.
  state().pending = name;
  return true;
}

bool loadScene(int buildIndex) {
  const auto& names = buildList();
  if (buildIndex < 0 || buildIndex >= static_cast<int>(names.size())) {
    Log::error("no scene at build index " + std::to_string(buildIndex));
    return false;
  }
  return loadScene(names[static_cast<size_t>(buildIndex)]);
}

bool hasPendingLoad() { return !state().pending.empty(); }

void performPendingLoad() {
  std::string name;
  // Emptied before loading, so a loadScene made while the new scene comes to life stays pending
  // for the next call.
  name.swap(state().pending);
  if (!name.empty()) loadNow(name);
}

void loadNow(const std::string& name) {
  // Fetched before the unload, so an unknown name leaves the current scene in place.
  auto scene = Resources::load<Scene>("scenes/" + name);
  if (!scene) {
    Log::error("no scene named \"" + name + "\"");
    return;
  }
  // Scenes load into the running engine, whose state() this is.
  Engine::running().world().unloadScene();
  Time::setTimeScale(1);
  State& s = state();
  // Set before instantiate so that objects coming to life already see the new scene; the index is
  // -1 for one outside the build list.
  s.active = {name, buildIndexOf(name)};
  scene->instantiate();
  for (auto& listener : s.listeners) listener(s.active);
}

// Listeners stay registered across a reset.
void reset() {
  State& s = state();
  s.active = {};
  s.pending.clear();
}

void addLoadedListener(std::function<void(const ActiveScene&)> listener) {
  state().listeners.push_back(std::move(listener));
}

}  // namespace bs::SceneManager

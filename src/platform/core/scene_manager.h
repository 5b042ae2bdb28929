#pragma once
// Scenes: the build list (content/scenes/build.json, {"build": [names]}) gives build indices, and
// "Menu" is 0. Loading happens at the end of the frame and replaces every object not kept across
// loads.
#include <functional>
#include <string>
#include <vector>

namespace bs::SceneManager {

struct ActiveScene {
  std::string name;
  int buildIndex = -1;
};

const ActiveScene& activeScene();
const std::vector<std::string>& buildList();
int buildIndexOf(const std::string& name);  // -1 when not in the build list

// Whether a scene of that name exists under content/scenes (in the build list or not).
bool isScene(const std::string& name);
// Requests a load at the end of this frame. False (with an error logged) for an unknown scene.
bool loadScene(const std::string& name);
bool loadScene(int buildIndex);
bool hasPendingLoad();

// Engine side: performs the pending load now (end of frame) and loads a scene immediately.
void performPendingLoad();
void loadNow(const std::string& name);
void reset();

// Called after each scene has come to life (the automation log writes its scene event).
void addLoadedListener(std::function<void(const ActiveScene&)> listener);

}  // namespace bs::SceneManager

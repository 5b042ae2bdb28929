/*
 * Turns script lines for clicks, pointer moves, keys and touches into calls on Input, spread over
 * frames. A check tests the line's shape at load, and the start function tests what depends on the
 * running scene. Most starts then build a list or function of steps, which sequence and stepped
 * run one per poll, so a press and its release fall in different frames. The click action also
 * looks back at the event system to confirm that its click arrived. Placing a world point needs
 * the conversion given to setWorldToScreen.
 */
#include "platform/app/input_script.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <sstream>

#include "platform/app/automation.h"
#include "platform/core/time.h"
#include "platform/core/world.h"
#include "platform/input/input.h"
#include "platform/ui/ui.h"

namespace bs {

using Json = nlohmann::json;

namespace {

// Set from another file's static initialiser (window_hooks.cpp), so constructed on first use.
UiScript::WorldToScreen& worldToScreen() {
  static UiScript::WorldToScreen convert;
  return convert;
}

void require(bool ok, const std::string& why) {
  if (!ok) throw ScriptError(why);
}

using ScriptLine::field;
using ScriptLine::wholeNumber;

// Frames of the game's 60 Hz rhythm that a gesture is spread over.
constexpr double kGestureFramesPerSecond = 60.0;
// A gesture this long never ends in practice; the bound keeps the frame count a whole number
// (a run's --max-seconds ends it first).
constexpr double kMaxGestureFrames = 1e15;
// startTouch narrows the finger to int, so a larger number is refused at load.
constexpr int64_t kMaxFinger = std::numeric_limits<int>::max();

// Tests the array and its size before its elements. point2 and the pointer action index the value
// without tests of their own and rely on this having passed.
bool isPoint(const Json& j, size_t n) {
  if (!j.is_array() || j.size() != n) return false;
  for (auto& v : j) {
    if (!v.is_number()) return false;
  }
  return true;
}

Vec2 point2(const Json& j) { return Vec2(j[0].get<float>(), j[1].get<float>()); }

// A stream drops trailing zeros, giving (12.5, 40) where std::to_string would print six decimals.
std::string describe(Vec2 p) {
  std::ostringstream out;
  out << "(" << p.x << ", " << p.y << ")";
  return out.str();
}

// Runs step(0) … step(count - 1), one per frame (the first in the frame the action starts), then
// `finish` once more a frame later. Steps are made as they run, so a long gesture costs nothing
// up front and the run's time limit gets its turn every frame.
Automation::Poll stepped(int64_t count, std::function<void(int64_t)> step, std::function<void()> finish = {}) {
  // The position is held through a shared pointer because the poll may be copied and the copies
  // have to advance together.
  auto next = std::make_shared<int64_t>(0);
  return [count, step = std::move(step), finish = std::move(finish), next]() {
    if (*next < count) {
      step((*next)++);
      return false;
    }
    // Reached one poll after the last step, even with no `finish`. Two steps thus take three
    // polls, and the next script line starts a frame after the last input.
    if (finish) finish();
    return true;
  };
}

// Runs the steps one per frame, then `finish` once more a frame later.
Automation::Poll sequence(std::vector<std::function<void()>> steps, std::function<void()> finish = {}) {
  // Read before the call below, which moves `steps` away; the order in which arguments are
  // evaluated is not fixed.
  const auto count = static_cast<int64_t>(steps.size());
  return stepped(count, [steps = std::move(steps)](int64_t i) { steps[static_cast<size_t>(i)](); }, std::move(finish));
}

// "Canvas/Menu/Play" looks for "Menu/Play" under each active root named "Canvas". Roots may share
// a name, so a missing or inactive child moves the search on to the next root. Without a slash the
// root itself is the answer; null means nothing active matched.
Object* findByPath(World& world, const std::string& path) {
  const size_t slash = path.find('/');
  const std::string rootName = path.substr(0, slash);
  for (Object* root : world.rootObjects()) {
    if (!root->activeInHierarchy() || root->name() != rootName) continue;
    Transform* t = slash == std::string::npos ? &root->transform() : root->transform().find(path.substr(slash + 1));
    if (t && t->object().activeInHierarchy()) return &t->object();
  }
  return nullptr;
}

// The centre of a clickable object that a pointer there would really reach.
Vec2 clickPoint(const std::string& path, Object& object) {
  Rect r;
  require(UI::screenRectOf(object, r), path + " is not on a screen canvas");
  const Vec2 centre(r.x + r.width / 2, r.y + r.height / 2);
  // The object's own open list is let through; the open list of another drop-down is an error,
  // reported by that drop-down's path.
  if (Dropdown* open = EventSystem::openDropdown(); open && &open->object() != &object) {
    require(false, "the open list of " + open->object().path() + " takes every click until it closes");
  }
  UI::layout();
  Object* reached = EventSystem::clickTargetAt(centre);
  // A covered object is an error rather than a click on something else. The raycast below only
  // serves to name what is in the way.
  if (reached != &object) {
    const auto under = EventSystem::raycastAll(centre);
    const std::string cover = under.empty() ? std::string("nothing") : under.front()->object().path();
    require(false, "a click at the centre of " + path + " " + describe(centre) + " would land on " + cover + ", not on it");
  }
  return centre;
}

Automation::Poll startClick(const Json& line, Engine& engine) {
  const std::string path = line["click"].get<std::string>();
  Object* object = findByPath(engine.world(), path);
  require(object != nullptr, "no active object " + path);
  bool clickable = false;
  // One active, enabled component that handles clicks is enough.
  for (auto& c : object->components()) clickable = clickable || (c->isActiveAndEnabled() && dynamic_cast<PointerClickHandler*>(c.get()));
  require(clickable, path + " is not a button (nothing on it takes clicks)");
  const Vec2 at = clickPoint(path, *object);
  // The steps run in later frames, when the object may be gone, so they keep its id and not the
  // pointer.
  const HandleId id = object->handleId();
  auto startFrame = std::make_shared<int64_t>(Time::frameCount());
  std::vector<std::function<void()>> steps = {[at] {
                                                Input::moveMouse(at);
                                                Input::setMouseButton(0, true);
                                              },
                                              [] { Input::setMouseButton(0, false); }};
  // Runs after press and release have each had a frame. Requiring a click frame later than the
  // start keeps an earlier click on the same object from passing as this one.
  auto arrived = [id, path, startFrame] {
    require(EventSystem::lastClickedId() == id && EventSystem::lastClickFrame() > *startFrame, "the click on " + path + " did not arrive");
  };
  if (!line.contains("option")) return sequence(std::move(steps), arrived);

  auto* dropdown = object->getComponent<Dropdown>();
  require(dropdown != nullptr, path + " is not a drop-down (\"option\" picks an option of one)");
  // The check capped the number at the largest int, so the cast keeps its value. The upper limit
  // depends on the live list and is tested here.
  const int option = static_cast<int>(line["option"].get<int64_t>());
  require(option >= 0 && option < static_cast<int>(dropdown->options.size()),
          path + " has no option " + std::to_string(option) + " (it has " + std::to_string(dropdown->options.size()) + ")");
  // The drop-down may be destroyed between steps, so each later use tests this reference first.
  Ref<Dropdown> ref(dropdown);
  auto pick = std::make_shared<Vec2>();
  // Third step, after the press and release that open the list. The row's rectangle is asked for
  // only here, once the list is known to be expanded.
  steps.push_back([arrived, ref, path, option, pick] {
    arrived();
    require(ref && ref->isExpanded(), "the list of " + path + " did not open");
    const Rect row = ref->itemRect(option);
    *pick = Vec2(row.x + row.width / 2, row.y + row.height / 2);
    Input::moveMouse(*pick);
    Input::setMouseButton(0, true);
  });
  steps.push_back([] { Input::setMouseButton(0, false); });
  // Picking counts as done when the value is the wanted index and the list has closed again.
  return sequence(std::move(steps), [ref, path, option] {
    require(ref && ref->value() == option && !ref->isExpanded(), "option " + std::to_string(option) + " of " + path + " was not picked");
  });
}

// "press" is optional and its absence means different things: pointerAt then only moves the
// pointer, while startKey does a full click.
void checkPress(const Json& line) {
  if (!line.contains("press")) return;
  require(line["press"] == "down" || line["press"] == "up" || line["press"] == "click", "\"press\" takes \"down\", \"up\" or \"click\"");
}

// Moves the pointer and presses as the line asks.
Automation::Poll pointerAt(Vec2 at, const Json& line) {
  const std::string press = line.value("press", "");
  if (press == "click") {
    // Press and release are separate steps, so the button stays down for a frame.
    return sequence({[at] {
                       Input::moveMouse(at);
                       Input::setMouseButton(0, true);
                     },
                     [] { Input::setMouseButton(0, false); }});
  }
  return sequence({[at, press] {
    Input::moveMouse(at);
    if (press == "down") Input::setMouseButton(0, true);
    if (press == "up") Input::setMouseButton(0, false);
  }});
}

Automation::Poll startKey(const Json& line, Engine&) {
  const int code = Input::keyCode(line["key"].get<std::string>());
  // "seconds" wins over "press": the key goes down at once and is released on the first poll that
  // reaches the end time.
  if (line.contains("seconds")) {
    const double until = Time::detail::frameTime() + line["seconds"].get<double>();
    Input::setKey(code, true);
    return [code, until] {
      // The small allowance absorbs rounding in the summed frame steps, as kTimeSlack does for
      // waits.
      if (Time::detail::frameTime() < until - 1e-9) return false;
      Input::setKey(code, false);
      return true;
    };
  }
  const std::string press = line.value("press", "click");
  if (press == "click") return sequence({[code] { Input::setKey(code, true); }, [code] { Input::setKey(code, false); }});
  // Only "down" and "up" are left here, so anything but "down" releases the key.
  return sequence({[code, press] { Input::setKey(code, press == "down"); }});
}

int64_t gestureFrames(const Json& line) {
  const double seconds = line.value("seconds", 0.25);
  // The default 0.25 seconds gives 15 frames. At least one frame is kept because the gestures
  // divide by this number, and the upper bound is applied before the cast, since converting a
  // double too large for int64_t is undefined.
  return std::max<int64_t>(1, static_cast<int64_t>(std::min(std::round(seconds * kGestureFramesPerSecond), kMaxGestureFrames)));
}

// A point [x, y] under `key`, for a gesture of this kind.
void requirePoint(const Json& line, const char* key, const std::string& kind) {
  require(isPoint(field(line, key), 2), "\"touch\": \"" + kind + "\" takes \"" + key + "\": [x, y]");
}

void checkTouch(const Json& line) {
  require(line["touch"].is_string(), "\"touch\" takes \"tap\", \"drag\", \"pinch\", \"down\", \"move\" or \"up\"");
  const std::string kind = line["touch"].get<std::string>();
  if (line.contains("seconds")) ScriptLine::number(line, "seconds");
  if (kind == "tap" || kind == "down" || kind == "move" || kind == "up") {
    requirePoint(line, "at", kind);
    if (line.contains("finger")) wholeNumber(line, "finger", kMaxFinger);
  } else if (kind == "drag") {
    requirePoint(line, "from", kind);
    requirePoint(line, "to", kind);
  } else if (kind == "pinch") {
    requirePoint(line, "center", kind);
    // For a pinch "from" and "to" are distances between the two fingers, while for a drag they are
    // points.
    require(field(line, "from").is_number() && field(line, "to").is_number(), "\"touch\": \"pinch\" takes \"from\": DISTANCE and \"to\": DISTANCE");
  } else {
    require(false, "\"touch\" takes \"tap\", \"drag\", \"pinch\", \"down\", \"move\" or \"up\"");
  }
}

Automation::Poll startTouch(const Json& line, Engine&) {
  const std::string kind = line["touch"].get<std::string>();
  std::vector<std::function<void()>> steps;
  if (kind == "tap" || kind == "down" || kind == "move" || kind == "up") {
    const Vec2 at = point2(line["at"]);
    const int finger = static_cast<int>(line.value("finger", int64_t{0}));
    if (kind == "tap") {
      // Steps capture by value because they run after this function has returned.
      steps = {[=] { Input::touchDown(finger, at); }, [=] { Input::touchUp(finger, at); }};
    } else {
      steps = {[=] {
        if (kind == "down") Input::touchDown(finger, at);
        if (kind == "move") Input::touchMove(finger, at);
        if (kind == "up") Input::touchUp(finger, at);
      }};
    }
  } else if (kind == "drag") {
    const Vec2 from = point2(line["from"]), to = point2(line["to"]);
    const int64_t frames = gestureFrames(line);
    // Down, one move per frame, up.
    return stepped(frames + 2, [=](int64_t i) {
      if (i == 0) Input::touchDown(0, from);
      else if (i <= frames) Input::touchMove(0, from + (to - from) * static_cast<float>(static_cast<double>(i) / static_cast<double>(frames)));
      else Input::touchUp(0, to);
    });
  } else {
    // Only "pinch" is left, since checkTouch refuses other kinds.
    const Vec2 centre = point2(line["center"]);
    const float d0 = line["from"].get<float>(), d1 = line["to"].get<float>();
    const int64_t frames = gestureFrames(line);
    return stepped(frames + 2, [=](int64_t i) {
      // `d` is the gap between the fingers, which sit level on either side of the centre. From 100
      // to 200 over 10 frames, step 5 has a gap of 150, so each finger is 75 from the centre; the
      // lift uses the final gap.
      const float d = i == 0 ? d0 : i <= frames ? d0 + (d1 - d0) * static_cast<float>(static_cast<double>(i) / static_cast<double>(frames)) : d1;
      const Vec2 half(d / 2, 0);
      if (i == 0) {
        Input::touchDown(0, centre - half);
        Input::touchDown(1, centre + half);
      } else if (i <= frames) {
        Input::touchMove(0, centre - half);
        Input::touchMove(1, centre + half);
      } else {
        Input::touchUp(0, centre - half);
        Input::touchUp(1, centre + half);
      }
    });
  }
  return sequence(std::move(steps));
}

// Initialised for its side effect, which adds these actions to the table before a script can be
// loaded from main.
const bool registered = [] {
  Automation::registerAction("click", {[](const Json& l) {
                                         require(l["click"].is_string(), "\"click\" takes the path of a UI object");
                                         if (l.contains("option")) wholeNumber(l, "option", std::numeric_limits<int>::max());
                                       },
                                       startClick});
  Automation::registerAction("screen", {[](const Json& l) {
                                          require(isPoint(l["screen"], 2), "\"screen\" takes [x, y] in pixels from the bottom-left");
                                          checkPress(l);
                                        },
                                        [](const Json& l, Engine&) { return pointerAt(point2(l["screen"]), l); }});
  Automation::registerAction("pointer", {[](const Json& l) {
                                           require(isPoint(l["pointer"], 3), "\"pointer\" takes a world point [x, y, z]");
                                           checkPress(l);
                                         },
                                         [](const Json& l, Engine& engine) {
                                           const Vec3 world(l["pointer"][0].get<float>(), l["pointer"][1].get<float>(), l["pointer"][2].get<float>());
                                           Vec2 screen;
                                           // Converted when the line runs, because the answer
                                           // depends on the world at that moment. An unset
                                           // conversion fails the same way as a point it cannot
                                           // place, and `screen` is read only after success.
                                           require(worldToScreen() && worldToScreen()(engine.world(), world, screen),
                                                   "the world point " + l["pointer"].dump() + " is not in front of a main camera (a camera tagged MainCamera)");
                                           return pointerAt(screen, l);
                                         }});
  Automation::registerAction("key", {[](const Json& l) {
                                       // A negative code marks an unknown name, so a misspelt key
                                       // stops the script at load and startKey can use the code
                                       // untested.
                                       require(l["key"].is_string() && Input::keyCode(l["key"].get<std::string>()) >= 0,
                                               "\"key\" takes a key name such as \"w\", \"Space\" or \"Left Ctrl\"");
                                       checkPress(l);
                                       if (l.contains("seconds")) ScriptLine::number(l, "seconds");
                                     },
                                     startKey});
  Automation::registerAction("touch", {checkTouch, startTouch});
  return true;
}();

}  // namespace

// One conversion serves all scripts, and a later call replaces it. It has to be set before a
// "pointer" line starts.
void UiScript::setWorldToScreen(WorldToScreen convert) { worldToScreen() = std::move(convert); }

}  // namespace bs

/*
 * Collects mouse, key, wheel and finger events in a queue and turns them into the state that game
 * code reads during a frame. SDL events go through the same feeding calls as direct callers, after
 * their coordinates and ids are converted. Once a frame the input subsystem runs update(), which
 * first drops the previous frame's presses, releases and ended touches, then applies the queue in
 * arrival order. Reads made before that still see the previous frame. The state belongs to the
 * running engine, so an engine must be running before any call that touches it.
 */
#include "platform/input/input.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include "platform/core/application.h"
#include "platform/core/engine.h"

namespace bs {

namespace {

constexpr int kMouseButtons = 3;
// Axis units per pixel and per wheel notch: a mouse moved 10 pixels reads 1.
constexpr float kAxisPerPixel = 0.1f;
constexpr float kAxisPerNotch = 0.1f;

// One record serves all kinds: code, down, position and amount are filled as the kind needs and
// are otherwise left at neutral values.
struct Queued {
  enum Kind { mouseMove, mouseButton, wheel, key, fingerDown, fingerMove, fingerUp } kind;
  int code = 0;  // button, key code or finger id
  bool down = false;
  Vec2 position{0};
  float amount = 0;
};

// Held buttons, held keys and the pointer persist between frames; pressed, released, wheel and
// mouseDelta describe one frame and are rebuilt by update().
struct State {
  std::vector<Queued> queue;

  Vec2 mouse{0};
  Vec2 mouseAtFrameStart{0};
  Vec2 mouseDelta{0};
  float wheel = 0;
  bool held[kMouseButtons] = {};
  bool pressed[kMouseButtons] = {};
  bool released[kMouseButtons] = {};

  std::set<int> keysHeld, keysPressed, keysReleased;

  std::vector<Touch> touches;  // in finger-id order
  bool emulation = false;
  bool pinching = false;
  // Has meaning only while pinching is true.
  Vec2 pinchAnchor{0};

  // SDL finger ids (large, per device) to our small ids.
  std::map<std::pair<int64_t, int64_t>, int> sdlFingers;
};

// Input is read through static calls (Input::getKey, mousePosition) from every component and
// helper of the game, and fed by SDL's event handler, which has no engine: the running one's.
State& state() { return Engine::running().part<State>(); }

void enqueue(Queued q) { state().queue.push_back(q); }

// The pointer goes into the touches vector, so it must not be kept across an insertion, sort or
// erase.
Touch* findTouch(int fingerId) {
  for (Touch& t : state().touches) {
    if (t.fingerId == fingerId) return &t;
  }
  return nullptr;
}

void beginTouch(int fingerId, Vec2 p) {
  State& s = state();
  if (Touch* t = findTouch(fingerId)) {
    // A finger that goes down again before its release was seen: treat as a move.
    t->deltaPosition += p - t->position;
    t->position = p;
    return;
  }
  Touch t;
  t.fingerId = fingerId;
  t.position = p;
  t.phase = TouchPhase::began;
  s.touches.push_back(t);
  // Sorting keeps getTouch() indices in finger-id order, whichever finger landed first.
  std::sort(s.touches.begin(), s.touches.end(), [](const Touch& a, const Touch& b) { return a.fingerId < b.fingerId; });
}

void moveTouch(int fingerId, Vec2 p) {
  Touch* t = findTouch(fingerId);
  // An ended touch stays listed until the next update, and a late move must not bring it back to
  // life.
  if (!t || t->phase == TouchPhase::ended) return;
  // Deltas add up, since several moves can arrive in one frame: 10 to 14 to 20 gives 10, not 6.
  t->deltaPosition += p - t->position;
  t->position = p;
  // A touch that began this frame keeps that phase even if it also moved, so the game does not
  // miss its start.
  if (t->phase != TouchPhase::began && t->deltaPosition != Vec2(0)) t->phase = TouchPhase::moved;
}

// The touch is only marked here, so the game can read its end and last position for one frame; the
// next update() removes it.
void endTouch(int fingerId, Vec2 p) {
  Touch* t = findTouch(fingerId);
  if (!t) return;
  t->deltaPosition += p - t->position;
  t->position = p;
  t->phase = TouchPhase::ended;
}

// Sees the keys applied so far, so a Ctrl press queued before the click in the same frame counts.
bool ctrlHeld() {
  const State& s = state();
  return s.keysHeld.count(SDLK_LCTRL) || s.keysHeld.count(SDLK_RCTRL);
}

// The mouse as fingers: finger 0 follows the pointer while the primary button is held; with Ctrl
// held a second finger mirrors it around the point where the pinch began.
void emulateTouchesFromMouse(const Queued& q) {
  State& s = state();
  if (q.kind == Queued::mouseButton && q.code == 0) {
    if (q.down) {
      beginTouch(0, s.mouse);
      // Ctrl matters only at the press: letting it go during the drag does not end the pinch.
      if (ctrlHeld()) {
        s.pinching = true;
        s.pinchAnchor = s.mouse;
        beginTouch(1, s.mouse);
      }
    } else {
      endTouch(0, s.mouse);
      // Mirrors the pointer through the anchor: with the anchor at (100, 100) and the pointer at
      // (130, 100), finger 1 is at (70, 100).
      if (s.pinching) endTouch(1, 2.0f * s.pinchAnchor - s.mouse);
      s.pinching = false;
    }
  } else if (q.kind == Queued::mouseMove && s.held[0]) {
    moveTouch(0, s.mouse);
    if (s.pinching) moveTouch(1, 2.0f * s.pinchAnchor - s.mouse);
  }
}

void apply(const Queued& q) {
  State& s = state();
  switch (q.kind) {
    case Queued::mouseMove:
      s.mouse = q.position;
      break;
    case Queued::mouseButton:
      if (q.code < 0 || q.code >= kMouseButtons) return;
      if (q.down && !s.held[q.code]) s.pressed[q.code] = true;
      if (!q.down && s.held[q.code]) s.released[q.code] = true;
      // A repeated down or up changes nothing and must not reach the touch emulation either.
      if (s.held[q.code] == q.down) return;
      s.held[q.code] = q.down;
      break;
    case Queued::wheel:
      s.wheel += q.amount;
      break;
    case Queued::key:
      // insert() reports true only for a key that was not held, so a repeated down gives no second
      // press.
      if (q.down && s.keysHeld.insert(q.code).second) s.keysPressed.insert(q.code);
      if (!q.down && s.keysHeld.erase(q.code)) s.keysReleased.insert(q.code);
      break;
    case Queued::fingerDown:
      beginTouch(q.code, q.position);
      break;
    case Queued::fingerMove:
      moveTouch(q.code, q.position);
      break;
    case Queued::fingerUp:
      endTouch(q.code, q.position);
      break;
  }
  // Comes last because the emulation reads the pointer and button state just updated above.
  if (s.emulation) emulateTouchesFromMouse(q);
}

// SDL window coordinates (top-left origin, in window points) to screen points (drawable pixels,
// which differ from window points on high-density displays).
Vec2 fromWindow(uint32_t windowId, float x, float y) {
  float sx = 1, sy = 1;
  if (SDL_Window* w = windowId ? SDL_GetWindowFromID(windowId) : nullptr) {
    int ww = 0, wh = 0, dw = 0, dh = 0;
    SDL_GetWindowSize(w, &ww, &wh);
    SDL_GL_GetDrawableSize(w, &dw, &dh);
    // Without a known window or with a zero size the scale stays 1, which also avoids dividing by
    // zero.
    if (ww > 0 && wh > 0 && dw > 0 && dh > 0) {
      sx = static_cast<float>(dw) / static_cast<float>(ww);
      sy = static_cast<float>(dh) / static_cast<float>(wh);
    }
  }
  // With an 800x600 window drawn at 1600x1200 and a screen height of 1200, window point (100, 50)
  // becomes (200, 1100).
  return Vec2(x * sx, static_cast<float>(Application::screenHeight()) - y * sy);
}

// Returns -1 for a finger with no recorded down unless allocate is set.
int sdlFinger(int64_t device, int64_t finger, bool allocate) {
  State& s = state();
  const auto key = std::make_pair(device, finger);
  auto it = s.sdlFingers.find(key);
  if (it != s.sdlFingers.end()) return it->second;
  if (!allocate) return -1;
  std::set<int> used;
  for (auto& [_, id] : s.sdlFingers) used.insert(id);
  // A lifted finger loses its mapping at once but its touch can still be listed, so that id counts
  // as taken too.
  for (const Touch& t : s.touches) used.insert(t.fingerId);
  int id = 0;
  while (used.count(id)) id++;
  s.sdlFingers[key] = id;
  return id;
}

// An unknown name gives -1, which setKey() refuses to queue, so it is never found in the key sets.
int keyFrom(std::string_view name) { return Input::keyCode(name); }

class InputSubsystem : public Subsystem {
 public:
  // Input comes first in its phase: the event system reads it right after.
  int order() const override { return SubsystemOrder::input; }
  void input() override { Input::update(); }
};

}  // namespace

std::unique_ptr<Subsystem> Input::makeSubsystem() { return std::make_unique<InputSubsystem>(); }

Vec2 Input::mousePosition() { return state().mouse; }

bool Input::getMouseButton(int b) { return b >= 0 && b < kMouseButtons && state().held[b]; }
bool Input::getMouseButtonDown(int b) { return b >= 0 && b < kMouseButtons && state().pressed[b]; }
bool Input::getMouseButtonUp(int b) { return b >= 0 && b < kMouseButtons && state().released[b]; }

bool Input::getKey(std::string_view name) { return state().keysHeld.count(keyFrom(name)) > 0; }
bool Input::getKeyDown(std::string_view name) { return state().keysPressed.count(keyFrom(name)) > 0; }
bool Input::getKeyUp(std::string_view name) { return state().keysReleased.count(keyFrom(name)) > 0; }

float Input::getAxis(std::string_view name) {
  const State& s = state();
  if (name == "Mouse X") return s.mouseDelta.x * kAxisPerPixel;
  if (name == "Mouse Y") return s.mouseDelta.y * kAxisPerPixel;
  if (name == "Mouse ScrollWheel") return s.wheel * kAxisPerNotch;
  // Opposite keys cancel to 0, and the clamp keeps two keys for the same direction, such as A and
  // Left, at -1 instead of -2.
  auto keyAxis = [&](std::initializer_list<int> negative, std::initializer_list<int> positive) {
    float v = 0;
    for (int k : negative) v -= s.keysHeld.count(k) ? 1.0f : 0.0f;
    for (int k : positive) v += s.keysHeld.count(k) ? 1.0f : 0.0f;
    return std::clamp(v, -1.0f, 1.0f);
  };
  if (name == "Horizontal") return keyAxis({SDLK_a, SDLK_LEFT}, {SDLK_d, SDLK_RIGHT});
  if (name == "Vertical") return keyAxis({SDLK_s, SDLK_DOWN}, {SDLK_w, SDLK_UP});
  return 0;
}

int Input::touchCount() { return static_cast<int>(state().touches.size()); }
Touch Input::getTouch(int index) {
  const auto& t = state().touches;
  // A bad index yields a default Touch, which reads as finger 0 in phase began, so callers should
  // check touchCount() first.
  return index >= 0 && index < static_cast<int>(t.size()) ? t[static_cast<size_t>(index)] : Touch{};
}

bool Input::touchEmulation() { return state().emulation; }
void Input::setTouchEmulation(bool on) { state().emulation = on; }

void Input::moveMouse(Vec2 p) { enqueue({Queued::mouseMove, 0, false, p, 0}); }
void Input::setMouseButton(int button, bool down) { enqueue({Queued::mouseButton, button, down, {}, 0}); }
void Input::scroll(float notches) { enqueue({Queued::wheel, 0, false, {}, notches}); }
void Input::setKey(int keyCode, bool down) {
  if (keyCode >= 0) enqueue({Queued::key, keyCode, down, {}, 0});
}
void Input::touchDown(int id, Vec2 p) { enqueue({Queued::fingerDown, id, true, p, 0}); }
void Input::touchMove(int id, Vec2 p) { enqueue({Queued::fingerMove, id, true, p, 0}); }
void Input::touchUp(int id, Vec2 p) { enqueue({Queued::fingerUp, id, false, p, 0}); }

void Input::handleSdlEvent(const SDL_Event& e) {
  switch (e.type) {
    case SDL_MOUSEMOTION:
      moveMouse(fromWindow(e.motion.windowID, static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)));
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      // SDL numbers buttons 1 left, 2 middle, 3 right.
      const int button = e.button.button == SDL_BUTTON_LEFT ? 0 : e.button.button == SDL_BUTTON_RIGHT ? 1 : e.button.button == SDL_BUTTON_MIDDLE ? 2 : -1;
      // The move is queued before the button so that the press, and any emulated touch, lands
      // where the click happened.
      moveMouse(fromWindow(e.button.windowID, static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
      if (button >= 0) setMouseButton(button, e.type == SDL_MOUSEBUTTONDOWN);
      break;
    }
    case SDL_MOUSEWHEEL:
      // SDL reports reversed values for a flipped wheel; negating them restores the usual sign.
      scroll(static_cast<float>(e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y));
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      if (!e.key.repeat) setKey(e.key.keysym.sym, e.type == SDL_KEYDOWN);
      break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      // SDL gives finger positions as 0 to 1 from the top left: y = 0.25 on a screen 1000 pixels
      // high becomes 750.
      const Vec2 p(e.tfinger.x * static_cast<float>(Application::screenWidth()),
                   (1.0f - e.tfinger.y) * static_cast<float>(Application::screenHeight()));
      // Only a down may allocate an id; a motion or up from an unknown finger gets -1 and is
      // dropped.
      const int id = sdlFinger(e.tfinger.touchId, e.tfinger.fingerId, e.type == SDL_FINGERDOWN);
      if (id < 0) break;
      if (e.type == SDL_FINGERDOWN) touchDown(id, p);
      if (e.type == SDL_FINGERMOTION) touchMove(id, p);
      if (e.type == SDL_FINGERUP) {
        touchUp(id, p);
        // The queued event already carries the small id, so the mapping can go before the event is
        // applied.
        state().sdlFingers.erase({e.tfinger.touchId, e.tfinger.fingerId});
      }
      break;
    }
    default:
      break;
  }
}

int Input::keyCode(std::string_view name) {
  if (name.empty()) return -1;
  std::string text(name);
  if (text.size() == 1) {
    // The character functions need a non-negative value, and a plain char may be negative.
    const unsigned char c = static_cast<unsigned char>(text[0]);
    // SDL codes for letters are the lowercase characters, so "W" and "w" give the same key.
    if (std::isalpha(c)) return std::tolower(c);
    if (std::isprint(c)) return c;
  }
  const SDL_Keycode code = SDL_GetKeyFromName(text.c_str());
  return code == SDLK_UNKNOWN ? -1 : static_cast<int>(code);
}

void Input::update() {
  State& s = state();
  for (bool& b : s.pressed) b = false;
  for (bool& b : s.released) b = false;
  s.keysPressed.clear();
  s.keysReleased.clear();
  s.wheel = 0;
  std::erase_if(s.touches, [](const Touch& t) { return t.phase == TouchPhase::ended || t.phase == TouchPhase::canceled; });
  for (Touch& t : s.touches) {
    // Each surviving touch starts the frame as stationary; moveTouch() changes that only if a move
    // arrives.
    t.phase = TouchPhase::stationary;
    t.deltaPosition = Vec2(0);
  }
  // Must be taken before the queue is applied, or mouseDelta would always be zero.
  s.mouseAtFrameStart = s.mouse;
  std::vector<Queued> queue;
  // Swapping leaves the shared queue empty, ready for the next frame's events.
  queue.swap(s.queue);
  for (const Queued& q : queue) apply(q);
  s.mouseDelta = s.mouse - s.mouseAtFrameStart;
}

// Emulation is a setting rather than input state, so it survives the reset.
void Input::reset() {
  const bool emulation = state().emulation;
  state() = State{};
  state().emulation = emulation;
}

}  // namespace bs

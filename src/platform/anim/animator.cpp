/*
 * Plays a controller's layers on the objects under an animator. Both update and advance go through
 * step, which moves each layer's time on, fires the clip events passed and then takes at most one
 * transition; the resulting pose is written at once or marked in poseDue_ and written later. A
 * waiting pose belongs to the layer states as they were, so code that is about to change those
 * states calls flushPose first. ready rebuilds all that depends on the controller, and must have
 * run before values_ and layers_ are used. bindings_ and clipsLater_ run in parallel, one entry
 * for each bound clip at the same index.
 */
#include "platform/anim/animator.h"

#include <algorithm>
#include <cmath>

#include "platform/core/log.h"
#include "platform/core/time.h"
#include "platform/core/world.h"

namespace bs {

void Animator::reflect(TypeBuilder<Animator>& t) {
  // Clip events look operations up by these names on the animator's own object, so content may
  // depend on them; a renamed operation no longer answers.
  t.field("controller", &Animator::controller)
      .field("speed", &Animator::speed)
      .operation("setBool", &Animator::opSetBool)
      .operation("setTrigger", &Animator::opSetTrigger)
      .operation("resetTrigger", &Animator::opResetTrigger)
      .operation("setFloat", &Animator::opSetFloat)
      .operation("play", &Animator::opPlay);
}
BS_REFLECT(Animator);

namespace {

// Where an unwrapped state time falls in its clip.
float clipTimeOf(double time, float length, bool loop) {
  // A time past the end holds the last frame, or wraps when looping: 1.25 s in a 0.5 s clip
  // becomes 0.25 s. An exact multiple of the length wraps to 0, not to the end.
  if (!loop) return static_cast<float>(std::min<double>(time, length));
  return static_cast<float>(std::fmod(time, static_cast<double>(length)));
}

}  // namespace

// Parameters and layer states are (re)made from the controller whenever it changes, so that a
// template's animator can be set up before its first frame.
bool Animator::ready() const {
  // The usual path: nothing has changed since the last call. The flush below works on bound_ and
  // does not call ready again, so it still poses with the old controller.
  if (controller.get() == bound_) return bound_ != nullptr;
  // The pose asked for with the controller before comes first. (Never a const animator: its
  // parameters are read and written through the same calls.)
  const_cast<Animator*>(this)->flushPose();
  bound_ = controller.get();
  // bound_ is a raw pointer that is still read after the controller field has been set to another
  // one, so a copy of the reference is kept beside it.
  keep_ = controller;
  // Parameter values, layer times and bindings of the old controller are all lost here.
  // restPositions_ is left alone on purpose: the objects have been moved by earlier poses, and
  // measuring again would take an animated position for the rest position.
  values_.clear();
  layers_.clear();
  bindings_.clear();
  clipsLater_.clear();
  keysFields_ = false;
  besideAnother_ = false;
  if (!bound_) return false;
  for (const AnimatorParameter& p : bound_->parameters()) values_.push_back(p.defaultValue);
  for (const AnimatorLayer& layer : bound_->layers()) {
    LayerState s;
    s.state = layer.defaultState;
    layers_.push_back(s);
    for (const AnimatorState& state : layer.states) {
      if (!state.clip) continue;
      // One field channel in any state of any layer is enough, even if that state is not playing.
      // It makes canPoseLater refuse for as long as this controller is bound.
      for (const ClipChannel& channel : state.clip->channels()) keysFields_ |= channel.property == ClipProperty::field;
    }
  }
  return true;
}

// The full text is the key, so a problem that comes back every frame is logged once for this
// animator, while the same problem with another name or clip is logged separately.
void Animator::warnOnce(const std::string& message) const {
  if (std::find(warned_.begin(), warned_.end(), message) != warned_.end()) return;
  warned_.push_back(message);
  Log::warning("animator on " + object().path() + ": " + message);
}

// Gives the index into values_, which runs parallel to the controller's parameters, or -1 after a
// warning. A parameter of another kind counts as missing. On -1 the setters do nothing and the
// getters return false or 0.
int Animator::parameterIndex(std::string_view name, ParameterKind kind) const {
  if (!ready()) {
    warnOnce("no controller for parameter \"" + std::string(name) + "\"");
    return -1;
  }
  const int i = bound_->findParameter(name);
  if (i < 0 || bound_->parameters()[static_cast<size_t>(i)].kind != kind) {
    warnOnce("no " +
             std::string(kind == ParameterKind::boolean   ? "bool"
                         : kind == ParameterKind::trigger ? "trigger"
                                                          : "float") +
             " parameter \"" + std::string(name) + "\" in " + bound_->resourcePath());
    return -1;
  }
  return i;
}

// Asks for the name alone, whatever its kind, and gives no warning, so it suits code that wants to
// check first.
bool Animator::hasParameter(std::string_view name) const { return ready() && bound_->findParameter(name) >= 0; }

void Animator::setBool(std::string_view name, bool value) {
  // All kinds share one array of floats; a bool or a trigger is stored as 0 or 1.
  if (int i = parameterIndex(name, ParameterKind::boolean); i >= 0)
    values_[static_cast<size_t>(i)] = value ? 1.0f : 0.0f;
}
bool Animator::getBool(std::string_view name) const {
  const int i = parameterIndex(name, ParameterKind::boolean);
  return i >= 0 && values_[static_cast<size_t>(i)] != 0;
}
void Animator::setTrigger(std::string_view name) {
  // The trigger stays set until a transition that tests it is taken, resetTrigger clears it or the
  // controller changes.
  if (int i = parameterIndex(name, ParameterKind::trigger); i >= 0) values_[static_cast<size_t>(i)] = 1;
}
void Animator::resetTrigger(std::string_view name) {
  if (int i = parameterIndex(name, ParameterKind::trigger); i >= 0) values_[static_cast<size_t>(i)] = 0;
}
void Animator::setFloat(std::string_view name, float value) {
  if (int i = parameterIndex(name, ParameterKind::number); i >= 0) values_[static_cast<size_t>(i)] = value;
}
float Animator::getFloat(std::string_view name) const {
  const int i = parameterIndex(name, ParameterKind::number);
  return i >= 0 ? values_[static_cast<size_t>(i)] : 0.0f;
}

int Animator::layerCount() const { return ready() ? static_cast<int>(layers_.size()) : 0; }

AnimatorStateInfo Animator::currentState(int layer) const {
  if (!ready() || layer < 0 || layer >= static_cast<int>(layers_.size())) return {};
  const LayerState& s = layers_[static_cast<size_t>(layer)];
  const AnimatorState& state = bound_->layers()[static_cast<size_t>(layer)].states[static_cast<size_t>(s.state)];
  // The second value counts passes without wrapping: 2.5 is halfway through the third loop. It
  // also goes on past 1 in a state that does not loop. During a fade this describes the state
  // being entered.
  return {state.name, s.time / state.length(), state.length(), state.loop};
}

bool Animator::isInTransition(int layer) const {
  return ready() && layer >= 0 && layer < static_cast<int>(layers_.size()) &&
         layers_[static_cast<size_t>(layer)].fadeFrom >= 0;
}

void Animator::enter(LayerState& layer, int state, double normalizedTime, float fade, const AnimatorLayer& desc) {
  // The state being left becomes the source of the fade and keeps its own time. Only one source is
  // kept: if A is fading to B when C is entered, the blend goes on from B alone and A drops out.
  if (fade > 0) {
    layer.fadeFrom = layer.state;
    layer.fadeFromTime = layer.time;
    layer.fadeElapsed = 0;
    layer.fadeDuration = fade;
  } else {
    layer.fadeFrom = -1;
  }
  layer.state = state;
  // A normalised time of 0.5 in a 0.8 s state starts at 0.4 s. prevTime is set with it, so an exit
  // time checked in the same step is not measured from the old state's time.
  layer.time = normalizedTime * desc.states[static_cast<size_t>(state)].length();
  layer.prevTime = layer.time;
  // Tells the next step to fire an event lying exactly at the start time, which its open interval
  // would otherwise miss.
  layer.entered = true;
}

void Animator::play(std::string_view state, int layer, double normalizedTime) {
  enterByName(state, layer, std::max(0.0, normalizedTime), 0);
}

void Animator::crossFade(std::string_view state, float seconds, int layer) {
  enterByName(state, layer, 0, std::max(0.0f, seconds));
}

void Animator::enterByName(std::string_view state, int layer, double normalizedTime, float fade) {
  // A waiting pose must be written from the states before the change, or it would show the new
  // state a frame early.
  flushPose();
  if (!ready()) {
    warnOnce("no controller to play \"" + std::string(state) + "\"");
    return;
  }
  for (size_t l = 0; l < layers_.size(); l++) {
    // A negative layer searches them all, and the first one that has the state plays it. An index
    // beyond the last layer matches none and ends in the warning.
    if (layer >= 0 && static_cast<size_t>(layer) != l) continue;
    const AnimatorLayer& desc = bound_->layers()[l];
    if (const int s = desc.findState(state); s >= 0) {
      enter(layers_[l], s, normalizedTime, fade, desc);
      return;
    }
  }
  warnOnce("no state \"" + std::string(state) + "\" to play in " + bound_->resourcePath());
}

float Animator::stateSpeed(const AnimatorState& state) const {
  float s = state.speed;
  if (state.speedParameter >= 0) s *= values_[static_cast<size_t>(state.speedParameter)];
  // Time never runs backwards: a speed of 1.5 with a parameter of -1 gives 0, not -1.5. fireEvents
  // relies on its end not lying before its start.
  return std::max(0.0f, s);
}

void Animator::update() {
  if (!step(Time::deltaTime())) return;
  // Asked after step, since events and transitions may have changed which clips are playing.
  if (canPoseLater()) {
    poseDue_ = true;
    world().requestPose(*this);
    return;
  }
  poseNow();
}

// Switched off before its turn, the animator drops the pose that was waiting.
void Animator::onDisable() { poseDue_ = false; }

// Moves on by the given seconds instead of the frame's and never puts the pose off, so the objects
// are in place on return.
void Animator::advance(float seconds) {
  if (step(seconds)) poseNow();
}

// After the animators above whose poses wait: they came first in this frame's updates.
void Animator::poseNow() {
  flushPosesAbove();
  poseLayers();
}

void Animator::pose() { flushPose(); }

void Animator::flushPose() {
  if (!poseDue_) return;
  // Cleared before posing, so a call that comes back here meanwhile finds nothing due and does not
  // pose twice.
  poseDue_ = false;
  poseLayers();
}

void Animator::flushPosesAbove() {
  // Starts at its own transform, because a second animator on the same object may have a pose
  // waiting too.
  for (const Transform* t = &transform(); t; t = t->parent()) {
    for (Animator* other : t->object().getComponents<Animator>()) {
      if (other != this) other->flushPose();
    }
  }
}

// Looks at its own object and those above it, not at animators below. The answer is stored in
// besideAnother_ when a clip is bound.
bool Animator::sharesObjectsWithAnotherAnimator() const {
  for (const Transform* t = &transform(); t; t = t->parent()) {
    for (const auto& c : t->object().components()) {
      if (c.get() != this && dynamic_cast<const Animator*>(c.get())) return true;
    }
  }
  return false;
}

// Whether the pose can wait for the posing pass without any frame seeing a difference (see the
// header), given the states the layers are in now.
bool Animator::canPoseLater() const {
  if (keysFields_) return false;
  for (size_t l = 0; l < layers_.size(); l++) {
    const AnimatorLayer& desc = bound_->layers()[l];
    const LayerState& layer = layers_[l];
    // A layer without weight writes nothing and so cannot prevent waiting. The base layer is
    // exempt from the test, as poseLayers gives it full weight whatever its setting.
    if (l > 0 && desc.weight <= 0) continue;
    if (!clipCanPoseLater(desc.states[static_cast<size_t>(layer.state)].clip.get())) return false;
    if (layer.fadeFrom >= 0 && !clipCanPoseLater(desc.states[static_cast<size_t>(layer.fadeFrom)].clip.get()))
      return false;
  }
  return !besideAnother_;
}

bool Animator::clipCanPoseLater(const AnimationClip* clip) const {
  // A state without a clip writes nothing, so there is nothing that could come too late.
  if (!clip) return true;
  for (const ClipLater& c : clipsLater_) {
    if (c.clip == clip) return c.canWait;
  }
  return false;  // bound by its first pose, which may warn
}

bool Animator::step(float seconds) {
  // A pose still waiting from before has to land while the layers hold the times it was meant for.
  flushPose();
  if (!ready() || !isActiveAndEnabled()) return false;
  // Remembered because an event fired below may replace the controller, and ready would then empty
  // and refill layers_ under the references held here.
  const AnimatorController* controllerNow = bound_;
  // Fades run on this scaled time as well: at an animator speed of 2, a fade of 0.3 s is over
  // after 0.15 s. The speed of a single state does not affect them.
  const double dt = std::max(0.0f, seconds) * std::max(0.0f, speed);
  for (size_t l = 0; l < layers_.size(); l++) {
    const AnimatorLayer& desc = bound_->layers()[l];
    LayerState& layer = layers_[l];
    const AnimatorState& state = desc.states[static_cast<size_t>(layer.state)];
    layer.prevTime = layer.time;
    layer.time += dt * stateSpeed(state);
    if (layer.fadeFrom >= 0) {
      // The state being left goes on playing at its own speed while it fades. Its events are not
      // fired.
      layer.fadeFromTime += dt * stateSpeed(desc.states[static_cast<size_t>(layer.fadeFrom)]);
      layer.fadeElapsed += static_cast<float>(dt);
      if (layer.fadeElapsed >= layer.fadeDuration) layer.fadeFrom = -1;
    }
    const bool includeStart = layer.entered;
    // Cleared before the events fire, since an event may enter another state and set it again for
    // the next step.
    layer.entered = false;
    // Events may play other states, switch the controller or switch this animator off.
    if (!fireEvents(state, layer.prevTime, layer.time, includeStart)) return false;
    // Two ways a switch shows: bound_ differs when some call has already rebound, the field
    // differs when it was only assigned. Either way `layer` may no longer be valid, so the other
    // layers and the pose are skipped for this step.
    if (bound_ != controllerNow || controller.get() != controllerNow) return false;
    // Comes after the events, so a trigger set by an event can start a transition in the same
    // step.
    takeTransition(static_cast<int>(l));
  }
  return true;
}

// Returns false when the animator was destroyed or switched off by an event, and the caller must
// then touch nothing more of it.
bool Animator::fireEvents(const AnimatorState& state, double from, double to, bool includeStart) {
  if (!state.clip || state.clip->events().empty()) return true;
  const AnimationClip& clip = *state.clip;
  const double length = clip.length();
  // Every pass over an event's time fires it once: in a looping state the event at e recurs at
  // e + k × length; a pass covers (from, to], and [from, to] right after entering the state.
  struct Due {
    double at;
    const ClipEvent* event;
  };
  std::vector<Due> due;
  // In a looping clip of 1 s with an event at 0.25, going from 0.5 to 2.5 covers passes 0 to 2:
  // 0.25 is already behind, 1.25 and 2.25 fire. Without looping only pass 0 counts, so time beyond
  // the end repeats nothing.
  const double firstPass = state.loop ? std::floor(from / length) : 0;
  const double lastPass = state.loop ? std::floor(to / length) : 0;
  for (double k = firstPass; k <= lastPass; k++) {
    for (const ClipEvent& e : clip.events()) {
      const double at = e.time + k * length;
      if ((at > from || (includeStart && at == from)) && at <= to) due.push_back({at, &e});
    }
  }
  if (due.empty()) return true;
  std::stable_sort(due.begin(), due.end(), [](const Due& a, const Due& b) { return a.at < b.at; });
  // `due` points into the clip's events, and a called operation may let go of the controller that
  // holds the clip. This copy keeps the clip alive until the loop is done.
  const auto keepClip = state.clip;
  // An event may destroy the animator itself; `self` is tested before any member is used again.
  const Ref<Animator> self(this);
  for (const Due& d : due) {
    if (!self || !isActiveAndEnabled()) return false;
    const ClipEvent& e = *d.event;
    // Receivers are gathered before the first call, because an operation may add or remove
    // components and upset a loop over them. One destroyed by an earlier receiver reads as null
    // and is passed over.
    std::vector<Ref<Component>> receivers;
    for (const auto& c : object().components()) {
      const TypeInfo* type = c->typeInfo();
      if (type && type->findOperation(e.operation)) receivers.emplace_back(c.get());
    }
    if (receivers.empty()) {
      warnOnce("no component takes the event " + e.operation + " of clip " + clip.resourcePath());
      continue;
    }
    for (const Ref<Component>& r : receivers) {
      Component* c = r.get();
      if (!c) continue;
      const OperationInfo* op = c->typeInfo()->findOperation(e.operation);
      // An operation without parameters is called with none even if the event carries an argument,
      // in line with the check made when the clip was loaded.
      const Json args = op->arity == 0 || e.argument.is_null() ? Json::array() : Json::array({e.argument});
      callOperation(*c, e.operation, args);
    }
  }
  return static_cast<bool>(self) && isActiveAndEnabled();
}

// All conditions must hold, and an empty list holds, so a transition may depend on its exit time
// alone. Triggers are only read here. Both comparisons are strict: a value equal to the threshold
// is neither greater nor less.
bool Animator::conditionsHold(const AnimatorTransition& t) const {
  for (const AnimatorCondition& c : t.conditions) {
    const float v = values_[static_cast<size_t>(c.parameter)];
    switch (c.mode) {
      case AnimatorCondition::Mode::isTrue:
      case AnimatorCondition::Mode::triggerSet:
        if (v == 0) return false;
        break;
      case AnimatorCondition::Mode::isFalse:
        if (v != 0) return false;
        break;
      case AnimatorCondition::Mode::greater:
        if (!(v > c.threshold)) return false;
        break;
      case AnimatorCondition::Mode::less:
        if (!(v < c.threshold)) return false;
        break;
    }
  }
  return true;
}

void Animator::takeTransition(int layerIndex) {
  const AnimatorLayer& desc = bound_->layers()[static_cast<size_t>(layerIndex)];
  LayerState& layer = layers_[static_cast<size_t>(layerIndex)];
  const AnimatorState& state = desc.states[static_cast<size_t>(layer.state)];
  const double length = state.length();
  const double prev = layer.prevTime / length, now = layer.time / length;
  // The order in the controller is the priority: the first transition that fits is taken and ends
  // the search.
  for (const AnimatorTransition& t : desc.transitions) {
    if (t.from == AnimatorTransition::kAnyState) {
      // An any-state transition whose conditions stay true would otherwise restart its own target
      // on each step.
      if (t.to == layer.state && !t.toSelf) continue;
    } else if (t.from != layer.state || layer.fadeFrom >= 0) {
      // A cross-fade runs to its end unless an any-state transition interrupts it.
      continue;
    }
    if (!conditionsHold(t)) continue;
    if (t.exitTime) {
      const double exit = *t.exitTime;
      // With an exit at 0.75, going from 1.5 to 1.875 lifts floor(time - exit) from 0 to 1, so the
      // point was passed. The conditions must hold in that very step, or the transition waits for
      // the next loop.
      if (state.loop && exit < 1) {
        // That point of every loop: some exit + k passed in this advance.
        if (!(std::floor(now - exit) > std::floor(prev - exit) || (now == exit))) continue;
      } else if (now < exit) {
        // An exit of 1 or more, or any exit in a state that does not loop, is a threshold: once
        // reached it stays open. An exit of 2 in a looping state means after two full passes.
        continue;
      }
    }
    for (const AnimatorCondition& c : t.conditions) {
      // Triggers are used up only when the transition is really taken, so one set before the exit
      // time is reached goes on waiting.
      if (c.mode == AnimatorCondition::Mode::triggerSet) values_[static_cast<size_t>(c.parameter)] = 0;
    }
    enter(layer, t.to, 0, t.duration, desc);
    return;
  }
}

void Animator::poseLayers() {
  for (size_t l = 0; l < layers_.size(); l++) {
    const AnimatorLayer& desc = bound_->layers()[l];
    const LayerState& layer = layers_[l];
    // Layers are written in order, each over what the ones before it left, so the base layer has
    // to write in full.
    const float weight = l == 0 ? 1.0f : desc.weight;
    if (weight <= 0) continue;
    const AnimatorState& state = desc.states[static_cast<size_t>(layer.state)];
    if (layer.fadeFrom >= 0) {
      const AnimatorState& from = desc.states[static_cast<size_t>(layer.fadeFrom)];
      // The old state is written first and the new one blended over it. At 0.1 s of a 0.4 s fade
      // the new clip has a weight of 0.25, leaving three quarters of the old. If the new state has
      // no clip, the old one keeps its full weight until the fade ends.
      if (from.clip) poseClip(*from.clip, layer.fadeFromTime, from.loop, weight);
      if (state.clip)
        poseClip(*state.clip, layer.time, state.loop, weight * std::min(1.0f, layer.fadeElapsed / layer.fadeDuration));
    } else if (state.clip) {
      poseClip(*state.clip, layer.time, state.loop, weight);
    }
  }
}

// Resolves one channel to its object, component and rest position, leaving null for what is not
// found. Retries pass `warn` as false, since the first binding has already reported it.
void Animator::bindChannel(Binding& b, size_t i, bool warn) {
  const ClipChannel& channel = b.clip->channels()[i];
  Transform* t = transform().find(channel.path);
  Object* target = t ? &t->object() : nullptr;
  if (!target && warn) warnOnce("no object \"" + channel.path + "\" for clip " + b.clip->resourcePath());
  Component* component = nullptr;
  if (target && channel.property == ClipProperty::field) {
    component = target->getComponent(*channel.componentType);
    if (!component && warn)
      warnOnce("no " + channel.componentType->name + " on \"" + channel.path + "\" for clip " + b.clip->resourcePath());
  }
  Vec3 rest(0);
  float scale = 1;
  if (target && channel.relative) {
    auto it =
        std::find_if(restPositions_.begin(), restPositions_.end(), [&](const auto& r) { return r.first == target; });
    // The rest position is recorded once for each object and shared by all clips. A clip bound
    // later would otherwise measure from wherever an earlier clip had moved the object.
    if (it == restPositions_.end())
      it = restPositions_.insert(restPositions_.end(), {Ref<Object>(target), target->transform().localPosition()});
    rest = it->second;
    // A rest position 0.9 m from the parent with a restLength of 0.6 gives a scale of 1.5, so an
    // offset of 0.1 becomes 0.15.
    if (channel.restLength > 0) scale = glm::length(rest) / channel.restLength;
  }
  b.targets[i] = target;
  b.components[i] = component;
  b.rest[i] = rest;
  b.scale[i] = scale;
}

Animator::Binding& Animator::bindingFor(const AnimationClip& clip) {
  const size_t n = clip.channels().size();
  auto unresolved = [&](const Binding& b, size_t i) {
    return !b.targets[i] || (clip.channels()[i].property == ClipProperty::field && !b.components[i]);
  };
  // Found through the side list of clips: a walk over the bindings themselves touched a cache
  // line or two per clip on every pose.
  for (size_t k = 0; k < clipsLater_.size(); k++) {
    if (clipsLater_[k].clip != &clip) continue;
    Binding& b = bindings_[k];
    // Objects that were missing (bones a ragdoll builds later, panels made at run time) are
    // looked for again now and then rather than on every frame.
    if (b.incomplete && --b.retryIn <= 0) {
      // Counted afresh: each channel still unresolved after this try sets it again, and the next
      // try comes after kRebindInterval more poses of this clip.
      b.incomplete = false;
      b.retryIn = kRebindInterval;
      for (size_t i = 0; i < n; i++) {
        if (unresolved(b, i)) bindChannel(b, i, false);
        b.incomplete |= unresolved(b, i);
      }
      // Objects found just now may carry components that update, so whether this clip's pose can
      // wait is decided again.
      b.quiet = quietTargets(b);
      clipsLater_[k].canWait = b.quiet && !b.incomplete;
    }
    return b;
  }
  Binding b;
  b.clip = &clip;
  b.targets.resize(n);
  b.components.resize(n);
  b.rest.resize(n);
  b.scale.resize(n);
  for (size_t i = 0; i < n; i++) {
    bindChannel(b, i, true);
    b.incomplete |= unresolved(b, i);
  }
  b.quiet = quietTargets(b);
  // Looked for with the objects, not on every frame: each looks at every component above.
  besideAnother_ = sharesObjectsWithAnotherAnimator();
  // Pushed together with the binding so that both lists keep the same index; the flags are read
  // before `b` is moved from.
  clipsLater_.push_back({&clip, b.quiet && !b.incomplete});
  bindings_.push_back(std::move(b));
  return bindings_.back();
}

// No target holds or lies over a component that updates: such a component reads or moves its
// own transform in the update pass, where a pose that waits would not have landed yet. Checked
// when a clip is bound; a component put under a bone later is not seen.
bool Animator::quietTargets(const Binding& b) {
  return std::all_of(b.targets.begin(), b.targets.end(), [](const Ref<Object>& t) {
    const Object* target = t.get();
    // A missing target counts as quiet because nothing is written to it. The clip still cannot
    // wait then, as canWait also asks for a complete binding.
    return !target || quietUnder(*target);
  });
}

// Searches the whole subtree, since moving an object moves everything below it.
bool Animator::quietUnder(const Object& target) {
  for (const auto& c : target.components()) {
    if (c->updates()) return false;
  }
  const Transform& t = target.transform();
  for (int i = 0; i < t.childCount(); i++) {
    if (!quietUnder(t.child(i).object())) return false;
  }
  return true;
}

void Animator::poseClip(const AnimationClip& clip, double time, bool loop, float weight) {
  Binding& binding = bindingFor(clip);
  const float t = clipTimeOf(time, clip.length(), loop);
  const auto& channels = clip.channels();
  for (size_t i = 0; i < channels.size(); i++) {
    const ClipChannel& channel = channels[i];
    Object* target = binding.targets[i].get();
    // Covers objects that were not found as well as those destroyed since they were bound.
    if (!target) continue;
    Transform& tf = target->transform();
    switch (channel.property) {
      case ClipProperty::localPosition: {
        // For a channel that is not relative the rest is 0 and the scale 1, which leaves the
        // sampled value as it is.
        const Vec3 v = binding.rest[i] + AnimationClip::sampleVec3(channel, t) * binding.scale[i];
        // A partial weight blends from the transform's present value, which is what the fade's
        // source or a lower layer has just written. The order of the poseClip calls is therefore
        // part of the result.
        tf.setLocalPosition(weight >= 1 ? v : glm::mix(tf.localPosition(), v, weight));
        break;
      }
      case ClipProperty::localScale: {
        const Vec3 v = AnimationClip::sampleVec3(channel, t);
        tf.setLocalScale(weight >= 1 ? v : glm::mix(tf.localScale(), v, weight));
        break;
      }
      case ClipProperty::localRotation: {
        const Quat q = AnimationClip::sampleRotation(channel, t);
        tf.setLocalRotation(weight >= 1 ? q : glm::slerp(tf.localRotation(), q, weight));
        break;
      }
      case ClipProperty::field: {
        Component* component = binding.components[i].get();
        const FieldInfo* field = component ? channel.componentType->findField(channel.fieldName) : nullptr;
        if (!field) break;
        float v[4];
        AnimationClip::sample(channel, t, v);
        if (weight < 1) {
          // Blend from the field's present value, read back through its reflected form.
          const Json now = field->dump(component);
          for (int k = 0; k < channel.width; k++) {
            const Json& x = now.is_array() ? now[static_cast<size_t>(k)] : now;
            // Parts of the present value that are not numbers cannot be blended, so the clip's
            // value is used for them in full.
            if (x.is_number()) v[k] = x.get<float>() + (v[k] - x.get<float>()) * weight;
          }
        }
        // One number is passed bare and several as an array, the same forms a field has in
        // content.
        const Json value = channel.width == 1 ? Json(v[0]) : Json(std::vector<float>(v, v + channel.width));
        CompileContext ctx;
        ctx.file = clip.resourcePath();
        ctx.jsonPath = "/channels/" + std::to_string(i);
        try {
          InstanceContext ic;
          field->compile(value, ctx)(component, ic);
        } catch (const ContentError& e) {
          warnOnce(std::string("clip channel does not fit its field: ") + e.what());
          // Dropping the component makes later poses skip this channel instead of failing each
          // frame, unless a retry of the binding finds it again.
          binding.components[i].reset();
        }
        break;
      }
    }
  }
}

}  // namespace bs

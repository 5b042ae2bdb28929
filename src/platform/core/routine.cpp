#include "platform/core/routine.h"

#include <string>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/core/object.h"
#include "platform/core/reflection.h"
#include "platform/core/time.h"

namespace bs {

namespace {
struct Record {
  Routine::Handle top;
  std::coroutine_handle<> current;  // the innermost routine to resume
  Ref<Component> owner;
  uint32_t generation = 1;
  WaitKind kind = WaitKind::none;
  double until = 0;
  uint64_t waitSerial = 0;
  bool live = false;
  bool done = false;
  bool stopRequested = false;
  bool resuming = false;
};

struct TimedCall {
  Ref<Component> owner;
  std::string operation;
  double due;
  double repeat;
  bool cancelled = false;
};

struct Scheduler {
  std::vector<Record> records{Record{}};  // slot 0 unused
  std::vector<uint32_t> free;
  std::vector<TimedCall> calls;
  uint32_t running = 0;  // slot whose routine is executing now
  uint64_t serial = 1;
  int live = 0;
};
Scheduler& scheduler() { return Engine::running().part<Scheduler>(); }

void release(uint32_t slot) {
  Scheduler& s = scheduler();
  Record& r = s.records[slot];
  if (r.top) r.top.destroy();
  r.top = {};
  r.current = {};
  r.owner.reset();
  r.live = false;
  r.generation++;
  if (r.generation == 0) r.generation = 1;
  s.free.push_back(slot);
  s.live--;
}

// Resumes a routine's innermost coroutine; releases the record when it finishes or was stopped.
void resume(uint32_t slot) {
  Scheduler& s = scheduler();
  const uint32_t previous = s.running;
  s.running = slot;
  s.records[slot].kind = WaitKind::none;
  s.records[slot].resuming = true;
  std::coroutine_handle<> h = s.records[slot].current;
  h.resume();
  Record& r = s.records[slot];  // records may have grown while it ran
  r.resuming = false;
  s.running = previous;
  if (r.done || r.stopRequested) release(slot);
}

}  // namespace

void Routine::promise_type::unhandled_exception() {
  try {
    throw;
  } catch (const std::exception& e) {
    Log::error(std::string("routine failed: ") + e.what());
  } catch (...) {
    Log::error("routine failed");
  }
  Scheduler& s = scheduler();
  if (s.running) s.records[s.running].stopRequested = true;
}

Routine& Routine::operator=(Routine&& other) noexcept {
  if (this != &other) {
    if (handle_) handle_.destroy();
    handle_ = other.handle_;
    other.handle_ = {};
  }
  return *this;
}

Routine::~Routine() {
  if (handle_) handle_.destroy();
}

std::coroutine_handle<> Routine::await_suspend(std::coroutine_handle<promise_type> parent) {
  Scheduler& s = scheduler();
  handle_.promise().continuation = parent;
  if (s.running) s.records[s.running].current = handle_;
  // Run the child now, up to its first wait; it resumes the parent when it ends.
  return handle_;
}

std::coroutine_handle<> Routine::FinalAwaiter::await_suspend(std::coroutine_handle<promise_type> h) noexcept {
  Scheduler& s = scheduler();
  if (s.running && s.records[s.running].stopRequested) return std::noop_coroutine();
  if (std::coroutine_handle<> parent = h.promise().continuation) {
    if (s.running) s.records[s.running].current = parent;
    return parent;
  }
  if (s.running) s.records[s.running].done = true;
  return std::noop_coroutine();
}

void WaitAwaiter::await_suspend(Routine::Handle) const {
  Scheduler& s = scheduler();
  if (!s.running) return;
  Record& r = s.records[s.running];
  r.kind = kind;
  r.waitSerial = s.serial++;
  r.until = 0;
  if (kind == WaitKind::seconds) r.until = Time::detail::frameTime() + amount;
  if (kind == WaitKind::realtime) r.until = Time::unscaledTime() + amount;
}

namespace Routines {

RoutineHandle start(Component& owner, Routine routine) {
  Scheduler& s = scheduler();
  Routine::Handle h = routine.release();
  if (!h) return {};
  uint32_t slot;
  if (!s.free.empty()) {
    slot = s.free.back();
    s.free.pop_back();
  } else {
    slot = static_cast<uint32_t>(s.records.size());
    s.records.push_back({});
  }
  Record& r = s.records[slot];
  r.top = h;
  r.current = h;
  r.owner = Ref<Component>(owner);
  r.live = true;
  r.done = false;
  r.stopRequested = false;
  r.kind = WaitKind::none;
  s.live++;
  const RoutineHandle handle{slot, r.generation};
  // A routine of an inactive object does not run.
  if (!owner.object().activeInHierarchy()) {
    release(slot);
    return {};
  }
  resume(slot);
  return handle;
}

bool isRunning(RoutineHandle handle) {
  Scheduler& s = scheduler();
  if (handle.slot == 0 || handle.slot >= s.records.size()) return false;
  const Record& r = s.records[handle.slot];
  return r.live && r.generation == handle.generation && !r.stopRequested;
}

void stop(RoutineHandle handle) {
  if (!isRunning(handle)) return;
  Record& r = scheduler().records[handle.slot];
  if (r.resuming) {
    r.stopRequested = true;  // released once it suspends
  } else {
    release(handle.slot);
  }
}

void stopAll(Component& owner) {
  Scheduler& s = scheduler();
  const Ref<Component> ref(owner);
  for (uint32_t slot = 1; slot < s.records.size(); slot++) {
    Record& r = s.records[slot];
    if (!r.live || !(r.owner == ref)) continue;
    if (r.resuming) {
      r.stopRequested = true;
    } else {
      release(slot);
    }
  }
}

int runningCount() { return scheduler().live; }

namespace {
// Resumes the routines waiting for `kind` whose wait began before this phase (a routine that waits
// again for the same kind resumes at the next such phase) and that are due at `now`.
void runPhase(WaitKind kind, double now) {
  Scheduler& s = scheduler();
  const uint64_t phaseSerial = s.serial;
  const size_t count = s.records.size();
  for (uint32_t slot = 1; slot < count; slot++) {
    const Record& r = s.records[slot];
    if (r.kind != kind || !r.live || r.resuming || r.waitSerial >= phaseSerial || r.until > now) continue;
    // Owners that end stop their routines (World::onComponentStopped), so the owner still exists.
    resume(slot);
  }
}
}  // namespace

void runFixedStep() { runPhase(WaitKind::fixedStep, 0); }

void runFrame() {
  runPhase(WaitKind::seconds, Time::detail::frameTime() + 1e-9);
  runPhase(WaitKind::realtime, Time::unscaledTime() + 1e-9);
  runPhase(WaitKind::nextFrame, 0);
  // Timed calls that fall due; calls added while running wait for a later frame.
  Scheduler& s = scheduler();
  const double now = Time::detail::frameTime();
  const size_t count = s.calls.size();
  for (size_t i = 0; i < count; i++) {
    TimedCall& call = s.calls[i];
    if (call.cancelled || call.due > now) continue;
    Component* owner = call.owner.get();
    if (!owner) {
      call.cancelled = true;
      continue;
    }
    if (call.repeat > 0) {
      call.due += call.repeat;
    } else {
      call.cancelled = true;
    }
    const std::string operation = s.calls[i].operation;
    callOperation(*owner, operation);
  }
  std::erase_if(s.calls, [](const TimedCall& c) { return c.cancelled || !c.owner; });
}

void runEndOfFrame() { runPhase(WaitKind::endOfFrame, 0); }

void clear() {
  Scheduler& s = scheduler();
  for (uint32_t slot = 1; slot < s.records.size(); slot++) {
    if (s.records[slot].live) release(slot);
  }
  s.calls.clear();
}

void invoke(Component& owner, std::string_view operation, double seconds, double repeat) {
  scheduler().calls.push_back({Ref<Component>(owner), std::string(operation), Time::detail::frameTime() + seconds, repeat});
}

void cancelInvoke(Component& owner, std::string_view operation) {
  const Ref<Component> ref(owner);
  for (auto& c : scheduler().calls) {
    if (c.owner == ref && c.operation == operation) c.cancelled = true;
  }
}

void cancelInvokes(Component& owner) {
  const Ref<Component> ref(owner);
  for (auto& c : scheduler().calls) {
    if (c.owner == ref) c.cancelled = true;
  }
}

bool isInvoking(Component& owner, std::string_view operation) {
  const Ref<Component> ref(owner);
  for (auto& c : scheduler().calls) {
    if (!c.cancelled && c.owner == ref && c.operation == operation) return true;
  }
  return false;
}

}  // namespace Routines

RoutineHandle Component::startRoutine(Routine routine) { return Routines::start(*this, std::move(routine)); }
void Component::stopRoutine(RoutineHandle handle) { Routines::stop(handle); }
void Component::stopAllRoutines() { Routines::stopAll(*this); }
void Component::invoke(std::string_view operation, double seconds) { Routines::invoke(*this, operation, seconds); }
void Component::invokeRepeating(std::string_view operation, double seconds, double repeat) {
  Routines::invoke(*this, operation, seconds, repeat);
}
void Component::cancelInvoke(std::string_view operation) { Routines::cancelInvoke(*this, operation); }
bool Component::isInvoking(std::string_view operation) { return Routines::isInvoking(*this, operation); }

}  // namespace bs

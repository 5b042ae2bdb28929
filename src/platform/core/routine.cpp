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
  WaitKind kind = WaitKind::none;
  double until = 0;
  uint64_t waitSerial = 0;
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
  HandlePool<Record, RoutineHandle> records;
  std::vector<TimedCall> calls;
  RoutineHandle running;  // the routine executing now
  uint64_t serial = 1;

  // The routine executing now, or null between routines.
  Record* current() { return records.get(running); }
};
// The awaiters (wait, nextFrame …) run inside a coroutine and the Routines calls come from the
// engine's loop and from components alike; none is handed an engine, so the running one's.
Scheduler& scheduler() { return Engine::running().part<Scheduler>(); }

void release(RoutineHandle handle) {
  Scheduler& s = scheduler();
  Record* r = s.records.get(handle);
  if (!r) return;
  if (r->top) r->top.destroy();
  s.records.remove(handle);
}

// Resumes a routine's innermost coroutine; releases the record when it finishes or was stopped.
void resume(RoutineHandle handle) {
  Scheduler& s = scheduler();
  const RoutineHandle previous = s.running;
  s.running = handle;
  Record* r = s.records.get(handle);
  r->kind = WaitKind::none;
  r->resuming = true;
  std::coroutine_handle<> h = r->current;
  h.resume();
  s.running = previous;
  r = s.records.get(handle);  // records may have grown while it ran
  if (!r) return;             // cleared while it ran
  r->resuming = false;
  if (r->done || r->stopRequested) release(handle);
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
  if (Record* r = scheduler().current()) r->stopRequested = true;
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
  handle_.promise().continuation = parent;
  if (Record* r = scheduler().current()) r->current = handle_;
  // Run the child now, up to its first wait; it resumes the parent when it ends.
  return handle_;
}

std::coroutine_handle<> Routine::FinalAwaiter::await_suspend(std::coroutine_handle<promise_type> h) noexcept {
  Record* r = scheduler().current();
  if (r && r->stopRequested) return std::noop_coroutine();
  if (std::coroutine_handle<> parent = h.promise().continuation) {
    if (r) r->current = parent;
    return parent;
  }
  if (r) r->done = true;
  return std::noop_coroutine();
}

void WaitAwaiter::await_suspend(Routine::Handle) const {
  Scheduler& s = scheduler();
  Record* r = s.current();
  if (!r) return;
  r->kind = kind;
  r->waitSerial = s.serial++;
  r->until = 0;
  if (kind == WaitKind::seconds) r->until = Time::detail::frameTime() + amount;
  if (kind == WaitKind::realtime) r->until = Time::unscaledTime() + amount;
}

namespace Routines {

RoutineHandle start(Component& owner, Routine routine) {
  Scheduler& s = scheduler();
  Routine::Handle h = routine.release();
  if (!h) return {};
  Record r;
  r.top = h;
  r.current = h;
  r.owner = Ref<Component>(owner);
  const RoutineHandle handle = s.records.add(r);
  // A routine of an inactive object does not run.
  if (!owner.object().activeInHierarchy()) {
    release(handle);
    return {};
  }
  resume(handle);
  return handle;
}

bool isRunning(RoutineHandle handle) {
  const Record* r = scheduler().records.get(handle);
  return r && !r->stopRequested;
}

void stop(RoutineHandle handle) {
  if (!isRunning(handle)) return;
  Record& r = *scheduler().records.get(handle);
  if (r.resuming) {
    r.stopRequested = true;  // released once it suspends
  } else {
    release(handle);
  }
}

void stopAll(Component& owner) {
  Scheduler& s = scheduler();
  const Ref<Component> ref(owner);
  for (uint32_t slot = 0; slot < s.records.slotCount(); slot++) {
    const RoutineHandle handle = s.records.handleAt(slot);
    Record* r = s.records.get(handle);
    if (!r || !(r->owner == ref)) continue;
    if (r->resuming) {
      r->stopRequested = true;
    } else {
      release(handle);
    }
  }
}

int runningCount() { return static_cast<int>(scheduler().records.size()); }

namespace {
// Resumes the routines waiting for `kind` whose wait began before this phase (a routine that waits
// again for the same kind resumes at the next such phase) and that are due at `now`.
void runPhase(WaitKind kind, double now) {
  Scheduler& s = scheduler();
  const uint64_t phaseSerial = s.serial;
  const uint32_t count = s.records.slotCount();
  for (uint32_t slot = 0; slot < count; slot++) {
    const RoutineHandle handle = s.records.handleAt(slot);
    const Record* r = s.records.get(handle);
    if (!r || r->kind != kind || r->resuming || r->waitSerial >= phaseSerial || r->until > now) continue;
    // Owners that end stop their routines (World::onComponentStopped), so the owner still exists.
    resume(handle);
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
  for (uint32_t slot = 0; slot < s.records.slotCount(); slot++) release(s.records.handleAt(slot));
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

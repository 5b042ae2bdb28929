#pragma once
// Resumable routines: C++20 coroutines owned by a component. A routine runs at once up to its
// first wait, then resumes at the frame phase its wait belongs to. It ends when it returns, when
// its owner's object is deactivated or destroyed, or when stopped through its handle. After every
// co_await a routine must re-resolve the handles it holds.
//
//   Routine Unit::standUp() {
//     co_await wait(1.0f);           // scaled seconds: stalls while the time scale is 0
//     co_await nextFixedStep();
//     co_await endOfFrame();
//     co_await nextFrame();
//     co_await otherRoutine();       // runs another routine to its end
//   }
#include <coroutine>
#include <cstdint>
#include <exception>
#include <string_view>

#include "platform/core/handle.h"

namespace bs {

class Component;

enum class WaitKind : uint8_t { none, seconds, realtime, fixedStep, endOfFrame, nextFrame, child };

class Routine {
 public:
  struct promise_type;
  // At its end a child routine hands control back to the routine that awaited it.
  struct FinalAwaiter {
    bool await_ready() const noexcept { return false; }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept;
    void await_resume() const noexcept {}
  };
  struct promise_type {
    std::coroutine_handle<> continuation;  // the routine that awaits this one
    Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    FinalAwaiter final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception();
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(Handle h) : handle_(h) {}
  Routine(Routine&& other) noexcept : handle_(other.handle_) { other.handle_ = {}; }
  Routine& operator=(Routine&& other) noexcept;
  Routine(const Routine&) = delete;
  ~Routine();
  Handle release() {
    Handle h = handle_;
    handle_ = {};
    return h;
  }

  // Awaiting a routine runs it as a child of the awaiting one.
  bool await_ready() const noexcept { return false; }
  std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> parent);
  void await_resume() const noexcept {}

 private:
  Handle handle_;
};

// What a co_await in a routine can wait for.
struct WaitAwaiter {
  WaitKind kind;
  double amount;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const;
  void await_resume() const noexcept {}
};
inline WaitAwaiter wait(double seconds) { return {WaitKind::seconds, seconds}; }
inline WaitAwaiter waitRealtime(double seconds) { return {WaitKind::realtime, seconds}; }
inline WaitAwaiter nextFixedStep() { return {WaitKind::fixedStep, 0}; }
inline WaitAwaiter endOfFrame() { return {WaitKind::endOfFrame, 0}; }
inline WaitAwaiter nextFrame() { return {WaitKind::nextFrame, 0}; }

using RoutineHandle = SlotHandle<struct RoutineTag>;

namespace Routines {
// Starts a routine owned by `owner`; it runs now up to its first wait.
RoutineHandle start(Component& owner, Routine routine);
void stop(RoutineHandle handle);
void stopAll(Component& owner);
bool isRunning(RoutineHandle handle);
int runningCount();

// Timed named calls: the registered operation `operation` of the owner's type, after `seconds`
// of scaled time (and then every `repeat` seconds when repeat > 0).
void invoke(Component& owner, std::string_view operation, double seconds, double repeat = 0);
void cancelInvoke(Component& owner, std::string_view operation);
void cancelInvokes(Component& owner);
bool isInvoking(Component& owner, std::string_view operation);

// Engine side: resumes the routines waiting for each phase.
void runFixedStep();
void runFrame();  // time waits, realtime waits, next-frame waits, timed calls
void runEndOfFrame();
void clear();
}  // namespace Routines

}  // namespace bs

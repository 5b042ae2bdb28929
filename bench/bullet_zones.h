#pragma once
// Bullet times its own phases (stepSimulation, updateAabbs, solveGroup …) through profile zones
// that do nothing unless someone installs a handler. This one keeps the thread CPU time of each
// nested zone, keyed by its path, so that a bench can say where inside the physics step the time
// goes without a sampling profiler. One recorder at a time; install, run, uninstall. Only the
// installing thread's zones count: zones entered on the worker pool's threads overlap the main
// thread's and are left out.
#include <LinearMath/btQuickprof.h>

#include <ctime>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace bs::bench {

class BulletZones {
 public:
  // `clock`: the installing thread's CPU time, or a wall clock (needed when the step is spread
  // over threads, and much cheaper to read).
  void install(clockid_t clock = CLOCK_THREAD_CPUTIME_ID) {
    clock_ = clock;
    owner_ = std::this_thread::get_id();
    current_ = this;
    stack_.clear();
    previousEnter_ = btGetCurrentEnterProfileZoneFunc();
    previousLeave_ = btGetCurrentLeaveProfileZoneFunc();
    btSetCustomEnterProfileZoneFunc(&enter);
    btSetCustomLeaveProfileZoneFunc(&leave);
  }
  void uninstall() {
    btSetCustomEnterProfileZoneFunc(previousEnter_);
    btSetCustomLeaveProfileZoneFunc(previousLeave_);
    current_ = nullptr;
  }
  // Inclusive ms per zone path ("stepSimulation/internalSingleStepSimulation/…").
  const std::map<std::string, double>& totals() const { return totals_; }

 private:
  struct Open {
    std::string path;
    double start;
  };
  double nowMs() const {
    timespec t{};
    clock_gettime(clock_, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
  }
  static void enter(const char* name) {
    if (std::this_thread::get_id() != current_->owner_) return;
    BulletZones& z = *current_;
    std::string path = z.stack_.empty() ? std::string(name) : z.stack_.back().path + "/" + name;
    z.stack_.push_back({std::move(path), z.nowMs()});
  }
  static void leave() {
    if (std::this_thread::get_id() != current_->owner_) return;
    BulletZones& z = *current_;
    if (z.stack_.empty()) return;
    z.totals_[z.stack_.back().path] += z.nowMs() - z.stack_.back().start;
    z.stack_.pop_back();
  }
  static inline BulletZones* current_ = nullptr;
  clockid_t clock_ = CLOCK_THREAD_CPUTIME_ID;
  std::thread::id owner_;
  std::vector<Open> stack_;
  btEnterProfileZoneFunc* previousEnter_ = nullptr;
  btLeaveProfileZoneFunc* previousLeave_ = nullptr;
  std::map<std::string, double> totals_;
};

}  // namespace bs::bench

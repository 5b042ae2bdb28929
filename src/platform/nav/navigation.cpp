#include "platform/nav/navigation.h"

#include <algorithm>
#include <cstdint>

#include "platform/core/time.h"
#include "platform/core/worker_pool.h"
#include "platform/nav/nav_mesh_agent.h"

namespace bs {

namespace {
// The static calls (Navigation::meshSettings, sample positions) come from game code and content
// that hold no engine: they act on the engine that runs now.
Navigation& runningNavigation() { return Engine::running().system<Navigation>(); }

// The agents follow the crowd on the worker pool only this many at a time: one costs a fraction
// of a microsecond.
constexpr int kAgentsForTeam = 128;
constexpr int kAgentsPerChunk = 32;

// A place in the set of the agents' objects (open addressing over a power-of-two table).
size_t slotOf(const Object* object, size_t mask) {
  return size_t((uint64_t(reinterpret_cast<uintptr_t>(object)) * 0x9E3779B97F4A7C15ull) >> 32) & mask;
}
}  // namespace

void Navigation::rebuild() { runningNavigation().build(); }

void Navigation::addGroundSource(const NavGroundSource* source) {
  auto& sources = runningNavigation().sources_;
  if (std::find(sources.begin(), sources.end(), source) == sources.end()) sources.push_back(source);
}

void Navigation::removeGroundSource(const NavGroundSource* source) { std::erase(runningNavigation().sources_, source); }

const NavMeshSettings& Navigation::meshSettings() { return runningNavigation().settings_; }
void Navigation::setMeshSettings(const NavMeshSettings& settings) { runningNavigation().settings_ = settings; }

const NavMesh* Navigation::mesh() {
  runningNavigation().buildIfPending();
  return runningNavigation().mesh_.get();
}

NavCrowd* Navigation::crowd() {
  runningNavigation().buildIfPending();
  return runningNavigation().crowd_.get();
}

void Navigation::drop() {
  for (NavMeshAgent* agent : agents_) agent->leftCrowd();
  crowd_.reset();
  mesh_.reset();
}

void Navigation::build() {
  buildPending_ = false;
  drop();
  NavGeometry ground;
  for (const NavGroundSource* source : sources_) source->collect(ground);
  if (ground.empty()) return;
  mesh_ = NavMesh::build(ground, settings_);
  if (!mesh_) return;  // nothing walkable; the build has said why
  crowd_ = std::make_unique<NavCrowd>(*mesh_, std::max<int>(256, int(agents_.size())));
  crowd_->setWorkers(workers_);
  for (NavMeshAgent* agent : agents_) agent->joinCrowd(*crowd_);
}

void Navigation::join(NavMeshAgent& agent) {
  if (std::find(agents_.begin(), agents_.end(), &agent) != agents_.end()) return;
  agents_.push_back(&agent);
  if (crowd_) agent.joinCrowd(*crowd_);
}

void Navigation::leave(NavMeshAgent& agent) {
  const auto it = std::find(agents_.begin(), agents_.end(), &agent);
  if (it == agents_.end()) return;
  if (crowd_) crowd_->remove(agent.id());
  agent.leftCrowd();
  agents_.erase(it);
}

void Navigation::beforeFixedUpdate() { buildIfPending(); }

void Navigation::fixedStep() {
  if (!crowd_) return;
  const float dt = Time::fixedDeltaTime();
  crowd_->update(dt);
  followAgents(dt);
}

// An agent writes its own object's transform and reads those of its object's ancestors, so the
// agents may follow in any order, on any thread, while no two share an object and none lies inside
// another.
void Navigation::followAgents(float dt) {
  const int count = static_cast<int>(agents_.size());
  WorkerPool* const team = count >= kAgentsForTeam && !agentsNest() ? workers_ : nullptr;
  WorkerPool::forEachOn(team, count, kAgentsPerChunk, [&](int begin, int end) {
    for (int i = begin; i < end; ++i) agents_[size_t(i)]->followAgent(*crowd_, dt);
  });
}

// Asked every step, since objects change parents at any time: a set of the agents' objects costs a
// few microseconds where looking for agents among the ancestors' components costs a tenth of a
// millisecond.
bool Navigation::agentsNest() {
  agentObjects_.clear();
  for (NavMeshAgent* agent : agents_) agentObjects_.push_back(&agent->object());
  return detail::anyWithinAnother(agentObjects_, objectSet_);
}

namespace detail {

bool anyWithinAnother(const std::vector<const Object*>& objects, std::vector<const Object*>& scratch) {
  size_t capacity = 16;
  while (capacity < objects.size() * 2) capacity *= 2;
  scratch.assign(capacity, nullptr);
  const size_t mask = capacity - 1;
  for (const Object* object : objects) {
    size_t i = slotOf(object, mask);
    for (; scratch[i]; i = (i + 1) & mask)
      if (scratch[i] == object) return true;
    scratch[i] = object;
  }
  for (const Object* object : objects) {
    for (const Transform* t = object->transform().parent(); t; t = t->parent()) {
      const Object* ancestor = &t->object();
      for (size_t i = slotOf(ancestor, mask); scratch[i]; i = (i + 1) & mask)
        if (scratch[i] == ancestor) return true;
    }
  }
  return false;
}

}  // namespace detail

// Built a little later, so that ground sources that other subsystems fill when a scene has
// loaded (the physics world's static colliders) are complete.
void Navigation::onSceneLoaded() { buildPending_ = true; }

// The scene's agents and ground are about to go; the kept ones rejoin once the next scene's
// mesh is built.
void Navigation::onSceneUnloading() {
  buildPending_ = false;
  drop();
}

void Navigation::reflect(TypeBuilder<Navigation>& t) { t.staticOperation("rebuild", &Navigation::rebuild); }
BS_REFLECT(Navigation);

}  // namespace bs

#pragma once
// Navigation in the engine loop: the scene's navmesh and the crowd that walks on it.
//
// The mesh is built from the static ground once a scene has loaded (when every subsystem has
// seen the load, at the latest before the scene's first fixed step; asking for mesh() or crowd()
// builds it earlier), and again on Navigation::rebuild() for scenes that change their ground.
// Ground comes from ground sources: anything that can describe static geometry registers one
// (NavGround components do; physics registers its static colliders the same way). A scene without
// ground has no mesh: its agents wait, off the mesh, and join the crowd when a mesh is built.
//
// The crowd steps in the fixed step, after every fixedUpdate (units set their destinations
// there) and before the physics step (ragdolls then follow the objects the agents have moved).
#include <memory>
#include <vector>

#include "platform/core/engine.h"
#include "platform/core/reflection.h"
#include "platform/nav/nav_crowd.h"
#include "platform/nav/nav_geometry.h"
#include "platform/nav/navmesh.h"

namespace bs {

class NavMeshAgent;

// Static ground for the navmesh. Sources are asked in the order they registered, each time a
// mesh is built; a source is removed before it goes away.
class NavGroundSource {
 public:
  virtual ~NavGroundSource() = default;
  // Appends this source's ground, in world space.
  virtual void collect(NavGeometry& out) const = 0;
};

namespace detail {
// Whether an object comes twice in `objects` or lies inside another of them (below it in the
// hierarchy). `scratch` is room for the answer's working set.
bool anyWithinAnother(const std::vector<const Object*>& objects, std::vector<const Object*>& scratch);
}  // namespace detail

class Navigation : public Subsystem {
 public:
  // The crowd's work is split over `workers` (none: on the calling thread).
  explicit Navigation(WorkerPool* workers = nullptr) : workers_(workers) {}

  // Builds the mesh again now, from every ground source, and moves the crowd onto it: each agent
  // rejoins at its object's position and heads again for its destination. Without any ground
  // the mesh is dropped. Also reachable as the operation "Navigation.rebuild".
  static void rebuild();

  // A source registered twice counts once; removing one takes effect at the next build.
  static void addGroundSource(const NavGroundSource* source);
  static void removeGroundSource(const NavGroundSource* source);

  // How the next build carves the mesh (cell size, the largest agent, slope and step limits).
  static const NavMeshSettings& meshSettings();
  static void setMeshSettings(const NavMeshSettings& settings);

  // The current mesh and crowd; null while the scene has none.
  static const NavMesh* mesh();
  static NavCrowd* crowd();

  // Before physics in the fixed step.
  int order() const override { return SubsystemOrder::navigation; }
  void beforeFixedUpdate() override;
  void fixedStep() override;
  void onSceneLoaded() override;
  void onSceneUnloading() override;

  // NavMeshAgent side: an enabled agent is listed (in the order agents were enabled, which is
  // the order they are moved in) and in the crowd whenever there is one.
  void join(NavMeshAgent& agent);
  void leave(NavMeshAgent& agent);

  static void reflect(TypeBuilder<Navigation>& t);

 private:
  void drop();
  void build();
  // Puts every agent's object where the crowd has moved the agent.
  void followAgents(float dt);
  // Whether two agents share an object or one's object lies inside another's.
  bool agentsNest();
  void buildIfPending() {
    if (buildPending_) build();
  }

  std::vector<const NavGroundSource*> sources_;
  std::vector<NavMeshAgent*> agents_;
  std::vector<const Object*> agentObjects_, objectSet_;  // agentsNest's, kept for their room
  NavMeshSettings settings_;
  WorkerPool* workers_ = nullptr;
  bool buildPending_ = false;  // a scene has loaded and its mesh is not built yet
  // The crowd refers to the mesh: it is declared after it so that it goes first.
  std::unique_ptr<NavMesh> mesh_;
  std::unique_ptr<NavCrowd> crowd_;
};

}  // namespace bs

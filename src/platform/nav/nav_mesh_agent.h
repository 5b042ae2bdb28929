#pragma once
// NavMeshAgent: walks its object over the scene's navmesh, around obstacles and other agents.
//
// While the component is enabled and its object active, the agent is in the crowd: each fixed
// step, after fixedUpdate and before physics, the crowd moves it and the component puts its
// object there (the pivot baseOffset above the mesh) and turns it toward where it walks, at
// angularSpeed. The agent owns its object's position meanwhile: move it with warp(). Disabled,
// the agent leaves the crowd (nobody avoids it, its destination is forgotten) and its object
// stays where it is; enabled again, it rejoins at the object's position.
//
// In a scene without a navmesh yet the agent waits; a destination set meanwhile is kept and
// walked to once the mesh is built.
#include "platform/core/reflection.h"
#include "platform/nav/nav_crowd.h"

namespace bs {

class NavMeshAgent : public Component {
 public:
  // Heads for the mesh point nearest `destination` (a point off the mesh is taken to it). False
  // while disabled or off the mesh, and while waiting for a mesh (the point is kept until then).
  bool setDestination(Vec3 destination);
  // setDestination without the answer, for callers that set one every step: the crowd works it
  // out with the others' on the worker pool (see NavCrowd::requestDestination), to the same end.
  void requestDestination(Vec3 destination);
  // The mesh point it heads for; the point asked for while waiting for a mesh; its own position
  // without a destination.
  Vec3 destination() const;
  // Forgets the destination; the agent slows to a halt.
  void resetPath();

  // A stopped agent keeps its destination and path but stands still; others walk around it.
  bool isStopped() const { return stopped_; }
  void setStopped(bool stopped);

  // Metres along the path to its end; 0 without a path.
  float remainingDistance() const;
  // True once within stoppingDistance of the end of its path.
  bool hasArrived() const;
  // m/s, world space; zero while stopped, disabled or off the mesh.
  Vec3 velocity() const;
  bool hasPath() const;
  bool pathPending() const;
  // Whether the agent stands on the mesh and walks with the crowd.
  bool isOnNavMesh() const;
  // Moves agent and object to the mesh point nearest `position` at once, keeping the
  // destination. False (nothing moves) when no mesh is within a few metres, or while disabled.
  bool warp(Vec3 position);

  float speed() const { return speed_; }
  void setSpeed(float metresPerSecond);
  float angularSpeed() const { return angularSpeed_; }
  void setAngularSpeed(float degreesPerSecond) { angularSpeed_ = degreesPerSecond; }
  float acceleration() const { return acceleration_; }
  void setAcceleration(float metresPerSecondSquared);
  float stoppingDistance() const { return stoppingDistance_; }
  void setStoppingDistance(float metres);
  bool autoBraking() const { return autoBraking_; }
  void setAutoBraking(bool autoBraking);
  // Size in the crowd; set in content (changing them would need a new place in the crowd).
  float radius() const { return radius_; }
  float height() const { return height_; }
  float baseOffset() const { return baseOffset_; }

  // The agent's handle in Navigation::crowd(); not valid while it is out of the crowd.
  NavAgentId id() const { return id_; }

  void onEnable() override;
  void onDisable() override;

  static void reflect(TypeBuilder<NavMeshAgent>& t);

 private:
  friend class Navigation;
  void joinCrowd(NavCrowd& crowd);
  void leftCrowd() { id_ = {}; }
  // Puts the object where the crowd has moved the agent and turns it toward its walk.
  void followAgent(const NavCrowd& crowd, float dt);
  NavAgentParams params() const;
  NavCrowd* crowd() const;

  float speed_ = 3.5f;            // m/s
  float angularSpeed_ = 360.0f;   // degrees/s; 0 leaves the object's rotation alone
  float acceleration_ = 8.0f;     // m/s²
  float stoppingDistance_ = 0.0f; // m
  float radius_ = 0.5f;           // m
  float height_ = 2.0f;           // m
  float baseOffset_ = 0.0f;       // m, the object's pivot above the mesh surface
  bool autoBraking_ = true;
  NavAvoidance avoidance_ = NavAvoidance::good;

  NavAgentId id_;
  bool stopped_ = false;
  bool hasRequest_ = false;  // a destination was asked for and not reset since
  Vec3 requested_{0};
};

}  // namespace bs

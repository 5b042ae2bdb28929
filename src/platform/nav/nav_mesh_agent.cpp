/*
 * Ties an object to its agent in the navigation crowd. Settings, the stopped flag and the last
 * requested destination are kept in the component as well as passed to the crowd, so joinCrowd can
 * hand them to a new agent. In return followAgent copies the agent's position and heading to the
 * transform. The crowd works at mesh height, so baseOffset_ is taken off the object's position on
 * the way in and added on the way out.
 */
#include "platform/nav/nav_mesh_agent.h"

#include <algorithm>
#include <cmath>

#include "platform/nav/navigation.h"

namespace bs {

namespace {

// Slower than this the agent keeps its heading: the velocity of an agent nudged while it stands
// points anywhere.
constexpr float kTurningSpeed = 0.1f;  // m/s

// `from` turned toward `to` by at most `maxDegrees`, the short way round.
Quat rotateTowards(Quat from, Quat to, float maxDegrees) {
  // q and -q are the same rotation; a negative dot product means the long way round, and negating
  // one side picks the short one.
  float cosine = glm::dot(from, to);
  if (cosine < 0) {
    to = -to;
    cosine = -cosine;
  }
  // A quaternion holds half the angle, hence the doubling: a dot product of 0.7071 means 90
  // degrees, and a limit of 6 then gives slerp the fraction 6/90. The clamp keeps rounding above 1
  // from turning acos into NaN.
  const float angle = 2.0f * std::acos(std::min(cosine, 1.0f)) * kRadToDeg;
  if (angle <= maxDegrees) return to;
  return glm::normalize(glm::slerp(from, to, maxDegrees / angle));
}

}  // namespace

// Null when there is no crowd or id_ is stale, so callers need just this one check before using
// id_.
NavCrowd* NavMeshAgent::crowd() const {
  NavCrowd* crowd = Navigation::crowd();
  return crowd && crowd->valid(id_) ? crowd : nullptr;
}

NavAgentParams NavMeshAgent::params() const {
  NavAgentParams p;
  p.radius = radius_;
  p.height = height_;
  p.speed = speed_;
  p.acceleration = acceleration_;
  p.stoppingDistance = stoppingDistance_;
  p.autoBraking = autoBraking_;
  p.avoidance = avoidance_;
  return p;
}

void NavMeshAgent::onEnable() { engine().system<Navigation>().join(*this); }

void NavMeshAgent::onDisable() {
  engine().system<Navigation>().leave(*this);
  // The request is dropped but stopped_ stays, so an agent enabled again has no destination and is
  // still stopped if it was before.
  hasRequest_ = false;
}

void NavMeshAgent::joinCrowd(NavCrowd& crowd) {
  id_ = crowd.add(transform().position() - Vec3(0, baseOffset_, 0), params());
  // The parameters given to add() carry neither the stopped flag nor a destination, so both are
  // replayed on the new handle.
  crowd.setStopped(id_, stopped_);
  if (hasRequest_) crowd.setDestination(id_, requested_);
}

void NavMeshAgent::followAgent(const NavCrowd& crowd, float dt) {
  if (!crowd.isOnNavMesh(id_)) return;
  Transform& t = transform();
  t.setPosition(crowd.position(id_) + Vec3(0, baseOffset_, 0));
  const Vec3 v = crowd.velocity(id_);
  const Vec2 flat(v.x, v.z);
  // With angularSpeed_ at 120 and dt at 0.02 one call turns the object by at most 2.4 degrees;
  // zero or less leaves its rotation alone.
  if (angularSpeed_ <= 0 || glm::length(flat) < kTurningSpeed) return;
  const Quat heading = lookRotation(Vec3(flat.x, 0, flat.y));
  t.setRotation(rotateTowards(t.rotation(), heading, angularSpeed_ * dt));
}

bool NavMeshAgent::setDestination(Vec3 destination) {
  if (!isActiveAndEnabled()) return false;
  hasRequest_ = true;
  requested_ = destination;
  NavCrowd* c = crowd();
  // Also false when there is no crowd to ask, though the request stays stored for joinCrowd.
  return c && c->setDestination(id_, destination);
}

void NavMeshAgent::requestDestination(Vec3 destination) {
  if (!isActiveAndEnabled()) return;
  hasRequest_ = true;
  requested_ = destination;
  if (NavCrowd* c = crowd()) c->requestDestination(id_, destination);
}

Vec3 NavMeshAgent::destination() const {
  if (NavCrowd* c = crowd()) return c->destination(id_) + Vec3(0, baseOffset_, 0);
  return hasRequest_ ? requested_ : transform().position();
}

void NavMeshAgent::resetPath() {
  // Cleared even without a crowd, or the next joinCrowd would bring the old destination back.
  hasRequest_ = false;
  if (NavCrowd* c = crowd()) c->resetPath(id_);
}

void NavMeshAgent::setStopped(bool stopped) {
  stopped_ = stopped;
  if (NavCrowd* c = crowd()) c->setStopped(id_, stopped);
}

// 0 also stands for having no crowd, so it does not prove arrival; hasArrived answers false in
// that case.
float NavMeshAgent::remainingDistance() const {
  const NavCrowd* c = crowd();
  return c ? c->remainingDistance(id_) : 0.0f;
}

bool NavMeshAgent::hasArrived() const {
  const NavCrowd* c = crowd();
  return c && c->hasArrived(id_);
}

Vec3 NavMeshAgent::velocity() const {
  const NavCrowd* c = crowd();
  return c ? c->velocity(id_) : Vec3(0);
}

bool NavMeshAgent::hasPath() const {
  const NavCrowd* c = crowd();
  return c && c->hasPath(id_);
}

bool NavMeshAgent::pathPending() const {
  const NavCrowd* c = crowd();
  return c && c->pathPending(id_);
}

bool NavMeshAgent::isOnNavMesh() const {
  const NavCrowd* c = crowd();
  return c && c->isOnNavMesh(id_);
}

bool NavMeshAgent::warp(Vec3 position) {
  NavCrowd* c = crowd();
  if (!c || !c->warp(id_, position - Vec3(0, baseOffset_, 0))) return false;
  // Reads the position back because the crowd snaps it to the mesh, and moves the object at once
  // instead of at the next followAgent.
  transform().setPosition(c->position(id_) + Vec3(0, baseOffset_, 0));
  return true;
}

// A negative value becomes 0 before it is stored, so params() gives a later crowd the same speed
// as this one.
void NavMeshAgent::setSpeed(float metresPerSecond) {
  speed_ = std::max(metresPerSecond, 0.0f);
  if (NavCrowd* c = crowd()) c->setSpeed(id_, speed_);
}

void NavMeshAgent::setAcceleration(float metresPerSecondSquared) {
  acceleration_ = std::max(metresPerSecondSquared, 0.0f);
  if (NavCrowd* c = crowd()) c->setAcceleration(id_, acceleration_);
}

void NavMeshAgent::setStoppingDistance(float metres) {
  stoppingDistance_ = std::max(metres, 0.0f);
  if (NavCrowd* c = crowd()) c->setStoppingDistance(id_, stoppingDistance_);
}

void NavMeshAgent::setAutoBraking(bool autoBraking) {
  autoBraking_ = autoBraking;
  if (NavCrowd* c = crowd()) c->setAutoBraking(id_, autoBraking);
}

namespace {
const bool avoidanceNames =
    registerEnum<NavAvoidance>({"none", "low", "medium", "good", "high"});
}  // namespace

void NavMeshAgent::reflect(TypeBuilder<NavMeshAgent>& t) {
  (void)avoidanceNames;
  t.field("speed", &NavMeshAgent::speed_)
      .field("angularSpeed", &NavMeshAgent::angularSpeed_)
      .field("acceleration", &NavMeshAgent::acceleration_)
      .field("stoppingDistance", &NavMeshAgent::stoppingDistance_)
      .field("radius", &NavMeshAgent::radius_)
      .field("height", &NavMeshAgent::height_)
      .field("baseOffset", &NavMeshAgent::baseOffset_)
      .field("autoBraking", &NavMeshAgent::autoBraking_)
      .field("obstacleAvoidance", &NavMeshAgent::avoidance_)
      .operation("setDestination", &NavMeshAgent::setDestination)
      .operation("setStopped", &NavMeshAgent::setStopped)
      .operation("warp", &NavMeshAgent::warp)
      .operation("resetPath", &NavMeshAgent::resetPath);
}
BS_REFLECT(NavMeshAgent);

}  // namespace bs

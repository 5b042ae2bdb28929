#pragma once
// Navigation: a navmesh built from static ground and a crowd of agents walking on it. Game code
// needs NavMeshAgent (and NavGround for ground without physics); the rest is for the engine,
// physics (ground sources) and benchmarks.
#include "platform/nav/nav_crowd.h"
#include "platform/nav/nav_geometry.h"
#include "platform/nav/nav_ground.h"
#include "platform/nav/nav_mesh_agent.h"
#include "platform/nav/navigation.h"
#include "platform/nav/navmesh.h"

#pragma once
// Navigation: a navmesh built from static ground and a crowd of agents walking on it.
#include "platform/nav/nav_crowd.h"
#include "platform/nav/nav_geometry.h"
#include "platform/nav/navmesh.h"

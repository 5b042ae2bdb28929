#pragma once
// The physics world's static colliders as ground for the navmesh.
namespace bs {

class NavGroundSource;

// Asks the running engine's physics for its static geometry each time a mesh is built; it keeps no
// state, so one serves every engine.
const NavGroundSource& staticColliderGround();

}  // namespace bs

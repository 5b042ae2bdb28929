/*
 * Maps between the pointer, the placement cells and points on the ground, and draws the border and
 * the ghost. Ground points come from rays that pass through ragdolls; pointer picks and
 * battleGroundBelow also demand the battle ground tag. A panel's cells are built in index order,
 * and showCellUnit later finds a cell by that index and toggles its first child, whose active flag
 * is the record cellShowsUnit reads. createGhost has to run before showGhost can show anything.
 */
#include "placement/PlacementField.h"

#include <algorithm>

#include <glm/geometric.hpp>

#include "combat/Unit.h"
#include "data/LevelData.h"
#include "platform/core/world.h"
#include "platform/input/input.h"
#include "platform/physics/physics.h"
#include "platform/render/camera_component.h"
#include "platform/render/mesh_renderer.h"
#include "platform/ui/button.h"
#include "platform/ui/events.h"
#include "platform/ui/graphic.h"
#include "platform/ui/grid_layout_group.h"

namespace bs {

namespace {

constexpr const char* kUnlitFade = "Unlit/UnlitAlphaWithFade";
constexpr float kRayHeight = 100;  // metres above a point where a ray down to the ground starts

// Rays for the ground pass through the units' ragdolls: pointing at a placed unit (or at a cell
// that shows one) finds the ground it stands on, so the ghost, erasing and the cells work on the
// unit's body and not only beside it.
constexpr physics::LayerMask kThroughUnits =
    physics::kDefaultRaycastLayers & ~physics::layerBit(physics::kRagdollLayer) & ~physics::layerBit(physics::kDeadBodyLayer);

// Accepts any collider outside the two skipped layers, whatever its tag, unlike battleGroundBelow.
std::optional<Vec3> groundBelow(Vec3 from) {
  auto hit = Physics::raycast(from, Vec3(0, -1, 0), Physics::kInfinity, kThroughUnits);
  if (!hit) return std::nullopt;
  return hit->point;
}

// A border post on bright ground (snow, ice, sand) would vanish in the catalog's light colour:
// each post sits on a wider, darker one, so the border reads on every ground.
constexpr float kPostShadowWiden = 1.8f;
constexpr float kPostShadowHeight = 0.5f;
const Color kPostShadow(0.05f, 0.05f, 0.08f, 0.6f);

// `at` is a world position: it is set after parenting, so the frame's own place doesn't shift the
// post.
void addPost(Transform& frame, Vec3 at, Vec3 scale, Color color) {
  Object* cube = frame.object().world().createObject("Cube");
  cube->transform().setParent(&frame);
  cube->transform().setPosition(at);
  cube->transform().setLocalScale(scale);
  auto& renderer = cube->addComponent<MeshRenderer>();
  renderer.mesh = "Cube";
  renderer.castShadows = false;
  renderer.shader = kUnlitFade;
  renderer.color = color;
}

constexpr float kGhostRadius = 0.35f;
// The capsule primitive is 2 m tall and 1 m wide.
constexpr float kCapsuleHeight = 2;
constexpr float kCapsuleWidth = 1;

// Gives the part a renderer but no collider, so the ghost under the pointer doesn't stop the
// pointer's ray.
MeshRenderer& addGhostPart(Object& ghost, const char* name, const char* mesh) {
  Object* part = ghost.world().createObject(name);
  part->transform().setParent(&ghost.transform());
  auto& r = part->addComponent<MeshRenderer>();
  r.mesh = mesh;
  r.shader = kUnlitFade;
  r.castShadows = false;
  r.receiveShadows = false;
  return r;
}

}  // namespace

void PlacementField::forget(const Object& unit) {
  std::erase_if(placed_, [&](const Ref<Object>& r) { return r.get() == &unit; });
}

std::optional<Vec3> PlacementField::pointedGround(const LevelData* level) {
  Camera* camera = Camera::main();
  if (!camera || EventSystem::isPointerOverUI()) return std::nullopt;
  const auto ray = camera->screenPointToRay(Vec3(Input::mousePosition(), 0));
  auto hit = Physics::raycast(ray, Physics::kInfinity, kThroughUnits);
  // Only the nearest hit is tested: a wall in front of the ground gives nothing, not the ground
  // behind it.
  if (!hit || !hit->collider || !hit->collider->compareTag("Battle ground")) return std::nullopt;
  // Without level data the raw hit is used, whatever key is held.
  if (level && (level->grid || Input::getKey(level->snappingKey))) return snapToLattice(hit->point);
  return hit->point;
}

std::optional<Vec3> PlacementField::battleGroundBelow(float x, float z) {
  const auto hit = Physics::raycast(Vec3(x, kRayHeight, z), Vec3(0, -1, 0), Physics::kInfinity, kThroughUnits);
  if (!hit || !hit->collider || !hit->collider->compareTag("Battle ground")) return std::nullopt;
  return hit->point;
}

// A cell with no ground under it yields the world origin, not an empty result.
Vec3 PlacementField::cellPosition(const PlacementGrid& cells, int index) {
  return groundBelow(cells.cellCenter(index) + Vec3(0, kRayHeight, 0)).value_or(Vec3(0));
}

Object* PlacementField::unitNear(World& world, Vec3 position, float range) {
  for (Unit* unit : world.findObjectsOfType<Unit>()) {
    // A unit already marked for destruction can still be in the world, and would otherwise be
    // found again.
    if (unit->transform().root()->object().isBeingDestroyed()) continue;
    // The first unit inside the range is returned, not the nearest; a unit exactly at `range` is
    // out.
    if (glm::distance(unit->transform().position(), position) < range) return &unit->object();
  }
  return nullptr;
}

void PlacementField::buildCells(Object& panel, const PlacementGrid& cells, std::function<void(int, Object*)> onCell) const {
  if (!parts.gridCell) return;
  if (auto* layout = panel.getComponent<GridLayoutGroup>()) {
    layout->cellSize = cells.panelCellSize();
    layout->spacing = cells.panelSpacing();
  }
  for (int i = 0; i < cells.cellCount(); i++) {
    Object* cell = parts.gridCell->instantiate(&panel.transform());
    // Child 0 of a cell is its unit picture, off until showCellUnit gives it one.
    if (cell->transform().childCount() > 0) cell->transform().child(0).object().setActive(false);
    // The name lets a script click a cell; the click itself knows its index.
    cell->setName(std::to_string(i));
    if (auto* b = cell->getComponent<Button>()) {
      Ref<Object> cellRef(cell);
      // Each listener has its own copy of onCell and the index; the Ref is tested at click time
      // because the cell may be gone by then.
      b->onClick.addListener([onCell, cellRef, i] {
        if (cellRef) onCell(i, cellRef.get());
      });
    }
  }
}

void PlacementField::buildCells(std::function<void(int, Object*)> onCell) {
  if (!parts.gridPanel) return;
  buildCells(*parts.gridPanel, area_, std::move(onCell));
  // Puts the arrow behind the cells: with 20 cells it takes index 20, leaving 0 to 19 for
  // showCellUnit's lookups by child index.
  if (parts.gridArrow) parts.gridArrow->transform().setSiblingIndex(area_.cellCount());
}

void PlacementField::showCellUnit(Object* panel, const PlacementGrid& cells, Vec3 position, const Sprite* picture) {
  if (!panel) return;
  const int index = cells.indexOf(position);
  // Positions off the grid are ignored, and so is a cell the panel has no child for, as when no
  // cell template was wired.
  if (index < 0 || index >= cells.cellCount() || index >= panel->transform().childCount()) return;
  Transform& cell = panel->transform().child(index);
  if (cell.childCount() == 0) return;
  Object& shown = cell.child(0).object();
  shown.setActive(picture != nullptr);
  if (picture)
    if (auto* image = shown.getComponent<Image>()) image->sprite = *picture;
}

bool PlacementField::cellShowsUnit(const Object* cell) {
  return cell && cell->transform().childCount() > 0 && cell->transform().child(0).object().activeSelf();
}

Object* PlacementField::createBorder(World& world, const PlacementGrid& cells, Color color) {
  Object* frame = world.createObject("3D grid Border");
  frame->transform().setPosition(cells.center());
  for (const BorderPost& post : cells.borderPosts()) {
    // Each post finds its own ground, so the border follows uneven terrain and leaves gaps over
    // holes. xz.y holds the world z.
    auto ground = groundBelow(Vec3(post.xz.x, cells.center().y + kRayHeight, post.xz.y));
    if (!ground) continue;
    addPost(frame->transform(), *ground, post.scale, color);
    const Vec3 shadow(post.scale.x * kPostShadowWiden, post.scale.y * kPostShadowHeight, post.scale.z * kPostShadowWiden);
    addPost(frame->transform(), *ground - Vec3(0, post.scale.y * 0.3f, 0), shadow, kPostShadow);
  }
  return frame;
}

void PlacementField::createGhost(World& world) {
  Object* ghost = world.createObject("Placement Ghost");
  // Body has to be created first: showGhost takes child 0 as the body.
  addGhostPart(*ghost, "Body", "Capsule");
  addGhostPart(*ghost, "Tile", "Cube").object().transform().setLocalScale(Vec3(2, 0.05f, 2));
  ghost->setActive(false);
  ghost_ = ghost;
}

void PlacementField::showGhost(const std::optional<GhostLook>& look, float height) {
  Object* ghost = ghost_.get();
  if (!ghost) return;
  ghost->setActive(look.has_value());
  if (!look) return;
  ghost->transform().setPosition(look->position);
  Transform& body = ghost->transform().child(0);
  body.object().setActive(look->body);
  body.setLocalPosition(Vec3(0, height / 2, 0));
  // For a height of 1.8 the capsule is scaled to 0.9 upright and 0.7 across, and its centre,
  // lifted to 0.9, puts the feet on the ground.
  body.setLocalScale(Vec3(2 * kGhostRadius / kCapsuleWidth, height / kCapsuleHeight, 2 * kGhostRadius / kCapsuleWidth));
  for (MeshRenderer* r : ghost->getComponentsInChildren<MeshRenderer>(true)) r->color = look->color;
}

}  // namespace bs

/*
 * Keeps the list of render components and runs each frame's render phase from it. Components join
 * and leave through their enable hooks. Leaving only nulls a slot, and joining only appends and
 * marks the list unsorted, so collect() compacts and sorts before it hands out pointers. render()
 * settles the view and the sun, opens the renderer's frame, lets the collected components submit,
 * closes the frame, then runs the UI pass over the finished picture.
 */
#include "platform/render/render_subsystem.h"

#include <algorithm>

#include "platform/core/application.h"
#include "platform/core/engine.h"
#include "platform/core/time.h"
#include "platform/core/world.h"
#include "platform/render/camera_component.h"
#include "platform/render/lap_timer.h"
#include "platform/render/light_component.h"
#include "platform/render/render_component.h"
#include "platform/render/ui_frame.h"

namespace bs {


void RenderComponent::onEnable() { engine().system<RenderSubsystem>().join(*this); }
void RenderComponent::onDisable() { engine().system<RenderSubsystem>().leave(*this); }
void RenderComponent::onDestroy() { engine().system<RenderSubsystem>().leave(*this); }

// keptAt_ starts at 0 and goes stale once a component has left, so the index counts only if its
// slot points back at this same component.
bool RenderSubsystem::kept(const RenderComponent& component) const {
  return component.keptAt_ < kept_.size() && kept_[component.keptAt_] == &component;
}

void RenderSubsystem::join(RenderComponent& component) {
  if (kept(component)) return;
  component.keptAt_ = kept_.size();
  kept_.push_back(&component);
  keptUnsorted_ = true;
}

// Disabling and destroying both come here; the second call finds null in the slot and returns, so
// one departure counts as one hole.
void RenderSubsystem::leave(RenderComponent& component) {
  if (!kept(component)) return;
  kept_[component.keptAt_] = nullptr;
  // Compacted once half the list is holes, so a long battle's deaths cost a pass now and then.
  if (++keptHoles_ * 2 > kept_.size()) compactKept();
}

void RenderSubsystem::compactKept() {
  // Erasing keeps the relative order, so a sorted list stays sorted and keptUnsorted_ is left
  // alone.
  std::erase(kept_, nullptr);
  for (size_t i = 0; i < kept_.size(); i++) kept_[i]->keptAt_ = i;
  keptHoles_ = 0;
}

namespace {
// Creation order: the objects', then each object's components in order.
std::pair<uint64_t, size_t> creationOrder(const RenderComponent& c) {
  const auto& siblings = c.object().components();
  size_t index = 0;
  while (index < siblings.size() && siblings[index].get() != &c) index++;
  return {c.object().serial(), index};
}
}  // namespace

std::vector<RenderComponent*> RenderSubsystem::collect() {
  RenderSubsystem& self = *this;
  // Holes go first because both the sort and the loop below dereference each entry.
  if (self.keptHoles_ > 0) self.compactKept();
  if (self.keptUnsorted_) {
    // Keys are built once per component, since finding a sibling index walks the object's
    // components.
    std::vector<std::pair<std::pair<uint64_t, size_t>, RenderComponent*>> keyed;
    keyed.reserve(self.kept_.size());
    for (RenderComponent* c : self.kept_) keyed.emplace_back(creationOrder(*c), c);
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < keyed.size(); i++) {
      self.kept_[i] = keyed[i].second;
      self.kept_[i]->keptAt_ = i;
    }
    self.keptUnsorted_ = false;
  }
  std::vector<RenderComponent*> out;
  out.reserve(self.kept_.size());
  for (RenderComponent* c : self.kept_) {
    if (c->isActiveAndEnabled()) out.push_back(c);
  }
  return out;
}

void RenderSubsystem::render() {
  Camera* camera = Camera::main(world_);
  if (!camera) {
    const auto all = Camera::allCameras(world_);
    if (!all.empty()) camera = all.front();
  }
  hadCamera_ = camera != nullptr;
  if (camera) {
    lastView_ = camera->view();
  } else {
    lastView_ = CameraView{};
    lastView_.clearColor = {0, 0, 0, 1};
    lastView_.screenSize = Vec2(float(Application::screenWidth()), float(Application::screenHeight()));
  }
  DirectionalLight sun;
  const Light* light = Light::sun(world_);
  if (light) sun = light->toDirectional();

  LapTimer timer;
  renderer_.beginFrame(lastView_, light ? &sun : nullptr);
  // Without a camera nothing is submitted, but the frame still opens and closes with the black
  // view set above.
  if (camera && (renderer_.hasGl() || countWithoutGl_)) {
    for (RenderComponent* r : collect()) r->submit(renderer_);
  }
  times_.prepareMs = timer.lap();
  renderer_.endFrame();
  times_.frameMs = timer.lap();

  UiFrame::run(Time::unscaledDeltaTime(), Application::screenWidth(), Application::screenHeight());
  if (renderer_.hasGl() && UiFrame::hasGl()) {
    renderer_.bindFrameTarget();
    UiFrame::draw();
  }
  times_.uiMs = timer.lap();
}


}  // namespace bs

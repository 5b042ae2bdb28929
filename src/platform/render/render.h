#pragma once
// Rendering for game code: the components content puts on objects, and the settings screens'
// values. The render subsystem draws every frame by itself; game code only describes what to see.
//
//   MeshRenderer   a primitive or .obj mesh with a material (colour, texture, shader by name)
//   Camera         field of view, clip planes, clear colour; Camera::main() and screen projections
//   Light          the sun (colour, intensity, shadows); SceneLighting: ambient light and fog
//   ParticleSystem blood, dust, explosion and smoke presets, or bursts and streams by field
//   HealthBar      a world-space bar above an object, facing the camera
//   Quality, RenderSettings  quality levels and their individual values (quality.h)
//   UiFrame        the ImGui context and the per-frame UI pass (ui_frame.h)
#include "platform/render/camera_component.h"
#include "platform/render/health_bar.h"
#include "platform/render/light_component.h"
#include "platform/render/mesh_renderer.h"
#include "platform/render/particle_system.h"
#include "platform/render/quality.h"
#include "platform/render/render_subsystem.h"
#include "platform/render/ui_frame.h"

// The dress rides on the physical muscles, placed where it was authored on the standing soldier.
#include "combat/RagdollDress.h"

#include <gtest/gtest.h>

#include "platform/core/template.h"
#include "platform/physics/collider.h"
#include "platform/ragdoll/ragdoll_controller.h"
#include "platform/render/mesh_renderer.h"
#include "support/engine_fixture.h"

namespace bs {
namespace {

struct Placement {
  const char* bone;     // also the path of its animated bone under the unit object
  const char* bonePath;
  Vec3 authored;        // on the joint, body axes, at 1.8 m
  float height;         // of the skeleton
};

class RagdollDressTest : public testing::EngineTest, public ::testing::WithParamInterface<Placement> {};

TEST_P(RagdollDressTest, AnItemSitsOnItsMuscleWhereItWasAuthoredOnTheBone) {
  const Placement& p = GetParam();
  const std::string soldier = R"({"children": [
    {"name": "Unit"},
    {"name": "Ragdoll", "components": [
       {"type": "RagdollController", "target": "Unit", "mode": "kinematic", "skeleton": {"height": )" +
                              std::to_string(p.height) + R"(}},
       {"type": "RagdollDress"}],
     "children": [{"name": "Dress", "children": [{"name": ")" + std::string(p.bone) +
                              R"(", "children": [{"name": "Marker", "position": [)" + std::to_string(p.authored.x) + ", " +
                              std::to_string(p.authored.y) + ", " + std::to_string(p.authored.z) + "]}]}]}]}]}";
  writeContent("Soldier.json", soldier);
  Object* ground = createObject("Ground");
  ground->addComponent<MeshCollider>();
  // Turned, so that a mix-up of body and world axes shows.
  Object* root = Resources::load<Template>("Soldier")->instantiate(Vec3(3, 0, -2), eulerToQuat(Vec3(0, 70, 0)));
  step(2);

  RagdollController* ragdoll = root->getComponentInChildren<RagdollController>();
  ASSERT_TRUE(ragdoll);
  Object* muscle = nullptr;
  for (const auto& m : ragdoll->muscles()) {
    if (m.object->name() == p.bone) muscle = m.object.get();
  }
  ASSERT_TRUE(muscle);
  Transform* marker = muscle->transform().find("Marker");
  ASSERT_TRUE(marker) << "the item moved onto the muscle of its bone";
  EXPECT_FALSE(muscle->getComponentsInChildren<MeshRenderer>().empty()) << "the muscle has a body";

  const Transform* bone = root->transform().find(std::string("Unit/") + p.bonePath);
  ASSERT_TRUE(bone);
  const Vec3 expected = bone->transformPoint(p.authored * (p.height / 1.8f));
  EXPECT_LT(distance(marker->position(), expected), 0.03f)
      << "marker at " << marker->position().x << ", " << marker->position().y << ", " << marker->position().z
      << "; expected " << expected.x << ", " << expected.y << ", " << expected.z;
  EXPECT_FALSE(root->transform().find("Ragdoll/Dress")->object().activeSelf());
}

INSTANTIATE_TEST_SUITE_P(
    Bones, RagdollDressTest,
    ::testing::Values(Placement{"Forearm.R", "Pelvis/Chest/UpperArm.R/Forearm.R", Vec3(0, -0.3f, 0.35f), 1.8f},
                      // The trunk's capsules lie across the body: the item must not turn with them.
                      Placement{"Chest", "Pelvis/Chest", Vec3(-0.12f, 0.15f, -0.2f), 1.8f},
                      Placement{"Head", "Pelvis/Chest/Head", Vec3(0, 0.22f, 0.05f), 2.3f}),
    [](const auto& info) { return std::string(info.param.bone == std::string("Forearm.R") ? "Hand" : info.param.bone) +
                                  (info.param.height > 2 ? "_Tall" : ""); });

}  // namespace
}  // namespace bs

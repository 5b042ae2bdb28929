// Combat wires a part over an engine component once; asking for a part only looks.
#include <gtest/gtest.h>

#include "combat/CombatParts.h"
#include "platform/render/particle_system.h"
#include "support/engine_fixture.h"

namespace bs {
namespace {

class PlatformLinks : public testing::EngineTest {};

TEST_F(PlatformLinks, AskingForAPartAddsNothingAndWiringAddsOneLinkThatForwards) {
  Object* o = createObject("Dust");
  auto& effect = o->addComponent<ParticleSystem>();
  // Kept silent, so that the isPlaying check further down can be met only by the call made through
  // the part.
  effect.playOnAwake = false;
  const size_t before = o->components().size();
  EXPECT_EQ(partOf<ParticlePart>(o), nullptr) << "not wired yet";
  EXPECT_EQ(o->components().size(), before) << "a query never adds a component";

  ParticlePart* part = linkPart<ParticlePart>(*o);
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(linkPart<ParticlePart>(*o), part) << "wiring again reuses the link";
  EXPECT_EQ(partOf<ParticlePart>(o), part);
  // One more and not two, although linkPart was called twice: calling it again on a wired object
  // changes nothing.
  EXPECT_EQ(o->components().size(), before + 1);
  ASSERT_NE(part->typeInfo(), nullptr) << "the link is a registered component";
  part->play();
  EXPECT_TRUE(effect.isPlaying());

  Object* bare = createObject("Bare");
  const size_t bareBefore = bare->components().size();
  // Wiring needs the engine component to be there already. Without it the result is null, which
  // callers have to expect, and the object is left as it was.
  EXPECT_EQ(linkPart<ParticlePart>(*bare), nullptr) << "nothing to link over";
  EXPECT_EQ(bare->components().size(), bareBefore);
}

}  // namespace
}  // namespace bs

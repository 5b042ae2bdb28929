/*
 * Registers the recording test parts with reflection, hands out component types under names picked
 * at run time, and puts the shared combat state back to a known start before each test.
 */
#include "combat/combat_doubles.h"

#include "combat/GameManager.h"
#include "data/GLOBAL_VALUE.h"

namespace bs::testing {

BS_REFLECT(TestAgent);
BS_REFLECT(TestAnimator);
BS_REFLECT(TestRagdoll);
BS_REFLECT(TestParticles);
BS_REFLECT(TestHitReceiver);

namespace {
// Each stand-in name gets its own subclass so the registry's type table stays one-to-one.
template <int N>
struct StandIn : NamedStandIn {
  static void reflect(TypeBuilder<StandIn>&) {}
};
template <int N>
const TypeInfo* registerStandIn(const std::string& name) {
  TypeInfo& info = Registry::insert(detail::makeTypeInfo<StandIn<N>>(name));
  TypeBuilder<StandIn<N>> builder(info);
  builder.instance(&NamedStandIn::instance);
  return &info;
}
}  // namespace

const TypeInfo* standInType(const std::string& name) {
  static std::map<std::string, const TypeInfo*> ours;
  if (auto it = ours.find(name); it != ours.end()) return it->second;
  // Checked only after `ours`, since a name registered here earlier is in the registry too and a
  // repeat call would wrongly get null.
  if (Registry::byName(name)) return nullptr;
  const TypeInfo* made = nullptr;
  // The size is read before the new name is stored, so the first name gets StandIn<0> and the
  // second StandIn<1>.
  switch (ours.size()) {
    case 0: made = registerStandIn<0>(name); break;
    case 1: made = registerStandIn<1>(name); break;
    case 2: made = registerStandIn<2>(name); break;
    default: made = registerStandIn<3>(name); break;
  }
  return ours[name] = made;
}

void CombatTest::SetUp() {
  EngineTest::SetUp();
  GameManager::instance.reset();
  NamedStandIn::instance.reset();
  GLOBAL_VALUE::isBlood = true;
  CombatSoundSink::setInstance(&sound);
}

void CombatTest::TearDown() { EngineTest::TearDown(); }

}  // namespace bs::testing

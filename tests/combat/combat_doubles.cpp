#include "combat/combat_doubles.h"

#include "combat/GameManager.h"
#include "data/GLOBAL_VALUE.h"

namespace bs::testing {

BS_REFLECT(TestAgent);
BS_REFLECT(TestAnimator);
BS_REFLECT(TestRagdoll);
BS_REFLECT(TestParticles);
BS_REFLECT(TestSlider);
BS_REFLECT(TestRigidbody);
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
  if (Registry::byName(name)) return nullptr;
  static int used = 0;
  return ours[name] = [&]() -> const TypeInfo* {
  switch (used++) {
    case 0: return registerStandIn<0>(name);
    case 1: return registerStandIn<1>(name);
    case 2: return registerStandIn<2>(name);
    default: return registerStandIn<3>(name);
  }
  }();
}

void CombatTest::SetUp() {
  EngineTest::SetUp();
  GameManager::instance.reset();
  NamedStandIn::instance.reset();
  GLOBAL_VALUE::isBlood = true;
  CombatPhysics::get() = {};
  CombatSoundSink::setInstance(&sound);
}

void CombatTest::TearDown() {
  CombatSoundSink::setInstance(nullptr);
  CombatPhysics::get() = {};
  EngineTest::TearDown();
}

}  // namespace bs::testing

#include "combat/combat_fixture.h"

#include <map>

#include "combat/GameManager.h"
#include "data/GLOBAL_VALUE.h"
#include "platform/audio/audio.h"
#include "platform/audio/audio_source.h"

namespace bs::testing {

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
  // Every StandIn<N> shares this one base-class reference, the same one SetUp resets.
  builder.instance(&NamedStandIn::instance);
  return &info;
}
constexpr size_t kHelloClip = 9;  // the index SoundManager::soundHello plays
constexpr float kClipSeconds = 2.0f;
constexpr int kSampleRate = 44100;
}  // namespace

const TypeInfo* standInType(const std::string& name) {
  static std::map<std::string, const TypeInfo*> ours;
  if (auto it = ours.find(name); it != ours.end()) return it->second;
  if (Registry::byName(name)) return nullptr;
  const TypeInfo* made = nullptr;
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
  // A failed assertion returns from SetUp at once, leaving `sounds` null.
  ASSERT_TRUE(Audio::open({Audio::Backend::null}));
  GameManager::instance.reset();
  NamedStandIn::instance.reset();
  GLOBAL_VALUE::isBlood = true;
  Object* manager = createObject("SoundManager");
  manager->addComponent<AudioSource>().setPlayOnAwake(false);
  sounds = &manager->addComponent<SoundManager>();
  // Index 9 needs ten slots; the nine before it stay default-constructed.
  sounds->myClips.resize(kHelloClip + 1);
  sounds->myClips[kHelloClip] = clip("hello");
  sounds->clipSlapHits = {clip("slap")};
}

void CombatTest::TearDown() {
  EngineTest::TearDown();
  SoundManager::instance.reset();
  Audio::close();
  AudioClip::clearCache();
}

ClipRef CombatTest::clip(const std::string& name) {
  // 2.0 s at 44100 samples per second gives 88200 zero samples.
  return AudioClip::fromSamples(name, std::vector<float>(static_cast<size_t>(kClipSeconds * kSampleRate), 0.0f));
}

std::vector<std::string> CombatTest::soundsPlayed() const {
  std::vector<std::string> played;
  // Without a manager or its effects player the list is empty, and child players are not looked at
  // either.
  if (!sounds || !sounds->AuSource) return played;
  for (const ClipRef& c : sounds->AuSource->oneShotClips()) played.push_back("oneShot:" + c->name());
  const Transform& players = sounds->transform();
  // These entries take the child object's name, whereas the one-shots above take the clip's.
  for (int i = 0; i < players.childCount(); i++) played.push_back("kill:" + players.child(i).object().name());
  return played;
}

}  // namespace bs::testing

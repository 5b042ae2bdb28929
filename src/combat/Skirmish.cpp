/*
 * Lays out two facing formations, holds them frozen, then releases them and reports which side is
 * left. start() and the setKnights, setEnemies and setSize operations all go through place(),
 * which acts only between start and the release. update() then takes the battle through its phases
 * in order: wait out the delay, release, watch both sides until one is gone. released_ and
 * finished_ go from false to true and are not set back, so one component plays one battle.
 */
#include "combat/Skirmish.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <sstream>

#include "combat/GameManager.h"
#include "combat/UnitFreeze.h"
#include "platform/core/log.h"
#include "platform/core/time.h"
#include "platform/core/world.h"
#include "platform/physics/physics.h"

namespace bs {

void Skirmish::reflect(TypeBuilder<Skirmish>& t) {
  t.instance(&Skirmish::instance)
      .field("knights", &Skirmish::knights)
      .field("enemies", &Skirmish::enemies)
      .field("knightCount", &Skirmish::knightCount)
      .field("enemyCount", &Skirmish::enemyCount)
      .field("columns", &Skirmish::columns)
      .field("spacing", &Skirmish::spacing)
      .field("gap", &Skirmish::gap)
      .field("releaseDelay", &Skirmish::releaseDelay)
      .field("spreadUnits", &Skirmish::spreadUnits)
      .operation("setKnights", &Skirmish::setKnights)
      .operation("setEnemies", &Skirmish::setEnemies)
      .operation("setSize", &Skirmish::setSize)
      .operation("setReleaseDelay", &Skirmish::setReleaseDelay);
}
BS_REFLECT(Skirmish);

namespace {

// Splits at commas and trims spaces, so "A, ,B" gives A and B. A name that fails to load is logged
// and left out; if none loads, the result is empty and placeSide lays out the mixed formation
// instead.
std::vector<std::shared_ptr<Template>> parseTemplates(const std::string& list) {
  std::vector<std::shared_ptr<Template>> out;
  std::stringstream in(list);
  std::string name;
  while (std::getline(in, name, ',')) {
    const size_t first = name.find_first_not_of(' ');
    if (first == std::string::npos) continue;
    name = name.substr(first, name.find_last_not_of(' ') - first + 1);
    if (auto t = Resources::load<Template>(name)) {
      out.push_back(t);
    } else {
      Log::error("skirmish: no unit template \"" + name + "\"");
    }
  }
  return out;
}

}  // namespace

void Skirmish::awake() { instance = this; }

void Skirmish::onDestroy() {
  // Another Skirmish that woke later may have taken over the pointer; it must not be cleared under
  // it.
  if (instance.get() == this) instance = nullptr;
}

void Skirmish::start() {
  // As in a battle scene: the dead neither trip the living nor pile up on each other.
  Physics::ignoreLayerCollision(physics::kRagdollLayer, physics::kDeadBodyLayer);
  Physics::ignoreLayerCollision(physics::kDeadBodyLayer, physics::kDeadBodyLayer);
  // Has to be set before place(), which returns at once while it is false.
  started_ = true;
  place();
}

void Skirmish::setKnights(std::string templates, int count) {
  knights = parseTemplates(templates);
  knightCount = count;
  place();
}

void Skirmish::setEnemies(std::string templates, int count) {
  enemies = parseTemplates(templates);
  enemyCount = count;
  place();
}

void Skirmish::setSize(int count) {
  // Emptied lists make placeSide fall back on every template of the side's folder.
  knights.clear();
  enemies.clear();
  knightCount = enemyCount = count;
  place();
}

// No new placing is needed: update() reads the delay each frame, counting from the last placing.
void Skirmish::setReleaseDelay(float seconds) { releaseDelay = seconds; }

void Skirmish::clear() {
  for (auto* side : {&knightUnits_, &enemyUnits_}) {
    for (const Ref<Object>& unit : *side) {
      if (Object* o = unit.get()) destroy(o);
    }
    side->clear();
  }
}

// Before start the fields may still change; after the release the battle is on and stays.
void Skirmish::place() {
  if (!started_ || released_) return;
  clear();
  placeSide(true);
  placeSide(false);
  // Laying the formations out again restarts the frozen wait from zero.
  placedAt_ = Time::time();
}

void Skirmish::placeSide(bool knightSide) {
  std::vector<std::shared_ptr<Template>> kinds = knightSide ? knights : enemies;
  if (kinds.empty()) kinds = Resources::loadAll<Template>(knightSide ? "Knights" : "Enemies");
  if (kinds.empty()) {
    Log::error(std::string("skirmish: no unit templates for the ") + (knightSide ? "Knight" : "Enemy") + " side");
    return;
  }
  // For 50 units and 5 columns the row length is ceil(sqrt(50)) = 8. The 1 in the maximum keeps
  // the divisor below above zero when both columns and count are 0.
  const int count = knightSide ? knightCount : enemyCount;
  // Large formations grow towards a square so that they stay on the field.
  const int perRow = std::max({1, columns, static_cast<int>(std::ceil(std::sqrt(static_cast<float>(count))))});
  const float side = knightSide ? 1.0f : -1.0f;
  const Quat facing = eulerToQuat(Vec3(0, knightSide ? -90.0f : 90.0f, 0));
  const Vec3 centre = transform().position();
  auto& list = knightSide ? knightUnits_ : enemyUnits_;
  // With 7 units in rows of 5, gap 18 and spacing 2.2, unit 5 has row 1, column 0 and inRow 2: it
  // stands 9 + 2.2 = 11.2 m out from the centre and (0 - 0.5) * 2.2 = -1.1 m along z. Counting
  // inRow per row is what centres a short last row.
  for (int i = 0; i < count; i++) {
    const int row = i / perRow, column = i % perRow;
    const int inRow = std::min(perRow, count - row * perRow);
    const Vec3 at = centre + Vec3(side * (gap / 2 + row * spacing), 0, (column - (inRow - 1) / 2.0f) * spacing);
    Object* unit = kinds[static_cast<size_t>(i) % kinds.size()]->instantiate(at, facing);
    // A failed copy leaves a hole in the formation, since places follow from i and not from the
    // list's length.
    if (!unit) continue;
    UnitFreeze::disableUnit(*unit, spreadUnits);
    list.emplace_back(*unit);
  }
}

void Skirmish::release() {
  released_ = true;
  releasedAt_ = Time::time();
  for (auto* side : {&knightUnits_, &enemyUnits_}) {
    for (const Ref<Object>& unit : *side) {
      if (Object* o = unit.get()) UnitFreeze::enableUnit(*o);
    }
  }
  // A unit looks at this flag only in its first living fixed step, so it goes up in the same call
  // that enables the units.
  if (GameManager* manager = GameManager::instance.get()) manager->isBattleStart = true;
  Log::info("skirmish started: " + std::to_string(knightUnits_.size()) + " Knight v " +
            std::to_string(enemyUnits_.size()) + " Enemy");
}

// Whether any is left, not how many. The search of the world stops at the first, but the first
// lies ever deeper as the battle goes on (the other side's objects, the fallen), and it ran every
// frame: the one found last is looked at first, and the world is searched only once it has fallen.
bool Skirmish::sideLeft(Ref<Object>& seen, const char* tag) const {
  // A unit that died may still exist, but Unit::die takes its tag away, so the tag is compared as
  // well.
  if (const Object* o = seen.get(); o && o->activeInHierarchy() && o->compareTag(tag)) return true;
  Object* found = world().findWithTag(tag);
  seen = found;
  return found != nullptr;
}

void Skirmish::update() {
  if (finished_) return;
  if (!released_) {
    if (Time::time() - placedAt_ < releaseDelay) return;
    release();
  }
  // A release falls through to this look in the same frame, so a side with no tagged object at all
  // loses at once, after 0.00 seconds. Both sides are looked at before either is judged, which
  // makes "none" possible.
  const bool knightsLeft = sideLeft(knightSeen_, "Knight");
  const bool enemiesLeft = sideLeft(enemySeen_, "Enemy");
  if (knightsLeft && enemiesLeft) return;
  finished_ = true;
  winner_ = knightsLeft ? "Knight" : enemiesLeft ? "Enemy" : "none";
  battleSeconds_ = Time::time() - releasedAt_;
  if (GameManager* manager = GameManager::instance.get()) manager->isBattleStart = false;
  std::ostringstream line;
  line << "skirmish finished: winner=" << winner_ << " time=" << std::fixed << std::setprecision(2) << battleSeconds_;
  Log::info(line.str());
}

}  // namespace bs

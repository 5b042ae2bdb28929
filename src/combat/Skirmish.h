#pragma once
// A battle without a campaign around it, for watching and measuring combat: two formations of
// chosen unit templates face each other on one field ("Knight" on +x facing -x, "Enemy" on -x
// facing +x), stand frozen for `releaseDelay` seconds as placed units do, then are released
// together and the battle flag goes up. When a side has no tagged unit left the skirmish logs
// "skirmish finished: winner=Knight time=T" (or "=Enemy", or "=none" when both went at once),
// T being the battle's game seconds since the release.
//
// Formations come from the fields or from the operations below, which a script can call before
// the release; each call lays both formations out afresh. An empty template list means a mixed
// formation of every template of the side's folder ("Knights" or "Enemies"), in folder order.
#include <memory>
#include <string>
#include <vector>

#include "platform/core/reflection.h"
#include "platform/core/template.h"

namespace bs {

class Skirmish : public Component {
 public:
  static inline Ref<Skirmish> instance;

  std::vector<std::shared_ptr<Template>> knights;  // cycled over the formation; empty: mixed
  std::vector<std::shared_ptr<Template>> enemies;
  int knightCount = 20;
  int enemyCount = 20;
  int columns = 5;           // at least this many side by side in a row (along z)
  float spacing = 2.2f;      // m between neighbours
  float gap = 18.0f;         // m between the two front rows
  float releaseDelay = 1.0f; // game seconds frozen on the field before the battle starts
  bool spreadUnits = false;  // copied into every unit's spread flag, as placement does

  // Template paths separated by commas ("Knights/01_Clubber,Knights/04_Shield"); "" for mixed.
  void setKnights(std::string templates, int count);
  void setEnemies(std::string templates, int count);
  // Both sides `count` strong, each of its side's mixed formation.
  void setSize(int count);
  void setReleaseDelay(float seconds);

  bool released() const { return released_; }
  bool finished() const { return finished_; }
  const std::string& winner() const { return winner_; }
  double battleSeconds() const { return battleSeconds_; }
  // The placed roots of one side, in placement order (destroyed units read empty).
  const std::vector<Ref<Object>>& placed(bool knightSide) const { return knightSide ? knightUnits_ : enemyUnits_; }

  void awake() override;
  void start() override;
  void update() override;
  void onDestroy() override;

  static void reflect(TypeBuilder<Skirmish>& t);

 private:
  void place();
  void placeSide(bool knightSide);
  void release();
  void clear();
  bool sideLeft(Ref<Object>& seen, const char* tag) const;

  std::vector<Ref<Object>> knightUnits_, enemyUnits_;
  Ref<Object> knightSeen_, enemySeen_;  // an object of the side that was left at the last look
  bool started_ = false;
  bool released_ = false;
  bool finished_ = false;
  double placedAt_ = 0, releasedAt_ = 0, battleSeconds_ = 0;
  std::string winner_;
};

}  // namespace bs

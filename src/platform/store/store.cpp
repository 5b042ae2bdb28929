/*
 * Keeps int and float values by key in a SQLite store, with a layer of unsaved changes in memory
 * on top of it. A set or delete first goes into `unsaved_`, then save() hands the whole layer to
 * the database as one batch and empties it only when that succeeds. Reads ask the layer first and
 * the database second, so they see a change even while it cannot be written. There is a database
 * behind `db_` from construction on: an in-memory one until open() puts a file's in its place, and
 * again after close().
 */
#include "platform/store/store.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "platform/core/engine.h"
#include "platform/core/log.h"
#include "platform/store/detail/store_database.h"

namespace bs {
namespace {

// Floats are cut toward zero (2.9f gives 2, -2.9f gives -2) and limited to the int range, because
// casting a float outside that range is undefined in C++.
int asInt(const KeyValueStore::Value& value, int defaultValue) {
  if (const int* i = std::get_if<int>(&value)) return *i;
  const float f = std::get<float>(value);
  if (std::isnan(f)) return defaultValue;
  // The bound is 2^31 because a float cannot hold INT_MAX exactly: 2147483647 rounds up to
  // 2147483648.
  if (f >= 2147483648.0f) return INT_MAX;
  if (f <= -2147483648.0f) return INT_MIN;
  return static_cast<int>(f);
}

// Ints beyond 2^24 can lose their last digits here: 16777217 comes back as 16777216.
float asFloat(const KeyValueStore::Value& value) {
  if (const float* f = std::get_if<float>(&value)) return *f;
  return static_cast<float>(std::get<int>(value));
}

std::string describe(const std::string& key, const std::optional<KeyValueStore::Value>& value) {
  if (!value) return "\"" + key + "\" deleted";
  if (const int* i = std::get_if<int>(&*value)) return "\"" + key + "\" = " + std::to_string(*i);
  return "\"" + key + "\" = " + std::to_string(std::get<float>(*value));
}

void createFolders(const std::string& path) {
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  std::error_code ec;
  // A failure shows up as the file failing to open, which is reported there.
  if (!folder.empty()) std::filesystem::create_directories(folder, ec);
}

// Moves a damaged file aside and makes a fresh store in its place, with the values that could
// still be read from the damaged one.
detail::OpenResult replaceUnusable(const std::string& path, detail::OpenResult damaged, std::chrono::milliseconds wait) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {  // nothing to move: the folder is what fails
    damaged.outcome = detail::OpenOutcome::failed;
    return damaged;
  }
  std::string error;
  const std::optional<std::string> aside = detail::moveAside(path, error);
  if (!aside) {
    damaged.outcome = detail::OpenOutcome::failed;
    damaged.reason += "; moving it aside failed: " + error;
    return damaged;
  }
  Log::error("store: " + path + " " + damaged.reason + "; moved it to " + *aside + " and started a fresh store");
  detail::OpenResult fresh = detail::StoreDatabase::open(path, wait);
  if (fresh.outcome == detail::OpenOutcome::unusable) fresh.outcome = detail::OpenOutcome::failed;
  if (fresh.outcome != detail::OpenOutcome::ok || damaged.salvaged.empty()) return fresh;
  detail::Changes recovered;
  // Assigning by key means that if a damaged file yields the same key twice, the later row wins.
  for (auto& [key, value] : damaged.salvaged) recovered[key] = value;
  // A failed copy does not fail the open: the fresh store is still used, and the old rows remain
  // in the file moved aside.
  if (fresh.db->apply(false, recovered)) {
    Log::info("store: recovered " + std::to_string(recovered.size()) + " value(s) from " + *aside);
  } else {
    Log::error("store: could not copy the values still readable in " + *aside + ": " + fresh.db->lastError());
  }
  return fresh;
}

}  // namespace

// While changes wait for another process's lock, every few frames try again. Each try waits at
// most the in-frame limit.
void KeyValueStore::endOfFrame() {
  // The order of the tests matters: the counter advances only while a writable store has changes
  // waiting.
  if (unsavedChanges() == 0 || isReadOnly() || ++framesSinceTry_ < kFramesBetweenTries) return;
  framesSinceTry_ = 0;
  retryUnsaved();
}

KeyValueStore::KeyValueStore() { useMemory(); }

// Must run in the destructor body, while `db_` and `unsaved_` still exist.
KeyValueStore::~KeyValueStore() { finishWriting(); }


// With XDG_DATA_HOME=/data this gives /data/battlesim/store.sqlite. Without a usable variable the
// file lands in the working directory.
std::string KeyValueStore::defaultPath() {
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME is invalid and ignored, as the base-directory rules say.
  if (dataHome && dataHome[0] == '/') return std::string(dataHome) + "/battlesim/store.sqlite";
  const char* home = std::getenv("HOME");
  if (home && *home) return std::string(home) + "/.local/share/battlesim/store.sqlite";
  return "battlesim-store.sqlite";
}

// close() comes first, so pending changes go to the old store and not the new one. It also leaves
// an in-memory store in place, which is what keeps working when this returns false.
bool KeyValueStore::open(const std::string& path) {
  close();
  createFolders(path);
  detail::OpenResult result = detail::StoreDatabase::open(path, lockWait_.outsideFrames);
  if (result.outcome == detail::OpenOutcome::unusable) {
    result = replaceUnusable(path, std::move(result), lockWait_.outsideFrames);
  }
  if (result.outcome != detail::OpenOutcome::ok) {
    Log::error("store: cannot use " + path + " (it " + result.reason + "); values of this run are kept in memory only");
    return false;
  }
  db_ = std::move(result.db);
  // Opening could afford the long wait; from here on a locked file must not hold up a frame for
  // longer than the in-frame limit.
  db_->setLockWait(lockWait_.inFrame);
  path_ = path;
  readOnly_ = result.readOnly;
  if (readOnly_) Log::error("store: " + path + " cannot be written; playing from it, but progress of this run will not be saved");
  return true;
}

// Saves even inside an open group, since there is no later chance. A read-only store counts as
// written because open() has already logged that its changes will not be saved.
bool KeyValueStore::finishWriting() {
  db_->setLockWait(lockWait_.outsideFrames);
  const bool written = readOnly_ || save();
  if (!written) reportLostChanges();
  return written;
}

bool KeyValueStore::close() {
  const bool written = finishWriting();
  // Dropped even when writing failed, so that changes meant for this file cannot reach the next
  // one opened. The report in finishWriting() needs them and `path_`, so it has to run before
  // this.
  unsaved_ = {};
  saveFailureReported_ = false;
  readOnly_ = false;
  path_.clear();
  useMemory();
  return written;
}

void KeyValueStore::useMemory() { db_ = detail::StoreDatabase::openInMemory(); }

const std::string& KeyValueStore::path() const { return path_; }

// A pending deleteAll counts as one change: deleteAll followed by two sets gives 3.
std::size_t KeyValueStore::unsavedChanges() const { return unsaved_.byKey.size() + (unsaved_.clearAll ? 1 : 0); }

std::optional<KeyValueStore::Value> KeyValueStore::lookUp(const std::string& key) const {
  // A pending delete is an entry holding nullopt, so it answers "absent" here and the database's
  // old value stays hidden.
  if (auto it = unsaved_.byKey.find(key); it != unsaved_.byKey.end()) return it->second;
  // Once everything is to be deleted, whatever the database still holds is out of date.
  if (unsaved_.clearAll) return std::nullopt;
  bool ok = true;
  std::optional<Value> value = db_->find(key, ok);
  if (!ok) Log::error("store: could not read \"" + key + "\" (" + db_->lastError() + "); answering the default");
  return value;
}

int KeyValueStore::getInt(const std::string& key, int defaultValue) const {
  const std::optional<Value> value = lookUp(key);
  return value ? asInt(*value, defaultValue) : defaultValue;
}

float KeyValueStore::getFloat(const std::string& key, float defaultValue) const {
  const std::optional<Value> value = lookUp(key);
  return value ? asFloat(*value) : defaultValue;
}

bool KeyValueStore::hasKey(const std::string& key) const { return lookUp(key).has_value(); }

void KeyValueStore::setInt(const std::string& key, int value) { change(key, Value(value)); }

void KeyValueStore::setFloat(const std::string& key, float value) {
  // SQLite stores a NaN as NULL; refusing it keeps the old value rather than losing the key.
  if (std::isnan(value)) {
    Log::error("store: refused to store NaN under \"" + key + "\"");
    return;
  }
  change(key, Value(value));
}

void KeyValueStore::deleteKey(const std::string& key) { change(key, std::nullopt); }

void KeyValueStore::deleteAll() {
  // Earlier changes would be wiped anyway. Those made after this call gather in `byKey` again, and
  // apply() writes them after the clearing.
  unsaved_.byKey.clear();
  unsaved_.clearAll = true;
  if (groupDepth_ == 0) saveNow();
}

void KeyValueStore::change(const std::string& key, std::optional<Value> value) {
  // One entry per key: setting a key three times within a group writes only the last value.
  unsaved_.byKey[key] = std::move(value);
  if (groupDepth_ == 0) saveNow();
}

void KeyValueStore::saveNow() {
  // After a failure, further sets do not try again, as each could wait for the lock within the
  // same frame. retryUnsaved() takes over until a save succeeds.
  if (!saveFailureReported_) save();
}

void KeyValueStore::retryUnsaved() {
  // Skipped inside a group, so a half-made group is not written.
  if (groupDepth_ == 0) save();
}

// Writes every unsaved change in one transaction. On failure the changes stay in memory (reads
// answer them) and are retried by retryUnsaved and at close; one error is logged per failing
// streak. A read-only store keeps them in memory without trying.
bool KeyValueStore::save() {
  if (unsaved_.empty()) return true;
  if (readOnly_) return false;
  if (db_->apply(unsaved_.clearAll, unsaved_.byKey)) {
    if (saveFailureReported_) Log::info("store: wrote the changes kept in memory to " + path_);
    unsaved_ = {};
    saveFailureReported_ = false;
    return true;
  }
  if (!saveFailureReported_) {
    Log::error("store: could not write to " + path_ + " (" + db_->lastError() + "); keeping " +
               std::to_string(unsavedChanges()) + " change(s) in memory and trying again");
    saveFailureReported_ = true;
  }
  return false;
}

void KeyValueStore::reportLostChanges() const {
  std::string lost;
  if (unsaved_.clearAll) lost = " everything deleted;";
  for (const auto& [key, value] : unsaved_.byKey) lost.append(" ").append(describe(key, value)).append(";");
  Log::error("store: closing " + path_ + " without writing these changes:" + lost);
}

// Lays the unsaved changes over the stored rows: stored a=1, b=2 with b deleted and c=3 pending
// gives a=1, c=3. The map keeps the result sorted by key, like the database's own listing.
std::vector<std::pair<std::string, KeyValueStore::Value>> KeyValueStore::entries() const {
  detail::StoredEntries stored;
  if (!unsaved_.clearAll && !db_->list(stored)) {
    Log::error("store: could not list the stored values (" + db_->lastError() + ")");
  }
  if (unsaved_.empty()) return stored;
  std::map<std::string, Value> merged(stored.begin(), stored.end());
  for (const auto& [key, value] : unsaved_.byKey) {
    if (value) {
      merged.insert_or_assign(key, *value);
    } else {
      merged.erase(key);
    }
  }
  return {merged.begin(), merged.end()};
}

}  // namespace bs

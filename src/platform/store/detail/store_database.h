#pragma once
// The SQLite side of the key-value store: one connection with its statements prepared once, the
// checks that decide whether a file is a usable store, and moving an unusable file aside.
#include <sqlite3.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/store/store.h"

namespace bs::detail {

using StoredValue = KeyValueStore::Value;
using StoredEntries = std::vector<std::pair<std::string, StoredValue>>;
// nullopt deletes the key.
using Changes = std::map<std::string, std::optional<StoredValue>>;

// SQLite's busy handler: waits with a short back-off while another connection holds the lock and
// gives up after the limit (the store then keeps its changes for a later try).
class LockWaiter {
 public:
  explicit LockWaiter(std::chrono::milliseconds limit) : limit_(limit) {}
  static int onBusy(void* self, int attempt);
  void setLimit(std::chrono::milliseconds limit) { limit_ = limit; }

 private:
  int wait(int attempt);
  std::chrono::milliseconds limit_;
  std::chrono::steady_clock::time_point started_{};
};

// A prepared statement, finalized with its owner.
class Statement {
 public:
  Statement() = default;
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  int prepare(sqlite3* db, const char* sql);
  sqlite3_stmt* get() const { return stmt_; }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

enum class OpenOutcome {
  ok,
  unusable,  // not a database, fails the quick check, someone else's schema
  locked,    // another process kept the lock past the wait limit: the file is left alone
  failed,    // anything else (no permission, I/O error, no memory): the file is left alone
};

class StoreDatabase;
struct OpenResult {
  OpenOutcome outcome = OpenOutcome::failed;
  std::string reason;                  // why the file was not used, for the log
  std::unique_ptr<StoreDatabase> db;   // set when ok
  bool readOnly = false;               // the file or its folder cannot be written
  StoredEntries salvaged;              // rows still readable from a damaged store of ours
};

class StoreDatabase {
 public:
  // Waits up to `lockWait` for another process's lock while opening, and afterwards.
  static OpenResult open(const std::string& path, std::chrono::milliseconds lockWait);
  static std::unique_ptr<StoreDatabase> openInMemory();
  ~StoreDatabase();
  StoreDatabase(const StoreDatabase&) = delete;
  StoreDatabase& operator=(const StoreDatabase&) = delete;

  // Reads answer nullopt for an absent key; `ok` turns false when the read failed.
  std::optional<StoredValue> find(const std::string& key, bool& ok) const;
  bool list(StoredEntries& out) const;

  // Writes a batch in one transaction: clears everything first when asked, then puts each value
  // (nullopt deletes the key). Returns false, with nothing changed, when the batch failed.
  bool apply(bool clearAll, const Changes& changes);
  void setLockWait(std::chrono::milliseconds limit) { waiter_.setLimit(limit); }
  // The message of the last failed read or write.
  const std::string& lastError() const { return error_; }

 private:
  StoreDatabase(const std::string& path, std::chrono::milliseconds lockWait) : path_(path), waiter_(lockWait) {}
  OpenOutcome inspect(bool readOnly, std::string& reason, StoredEntries& salvaged);
  int createSchema();
  int prepareStatements();
  int switchToDurableWal();
  int put(const std::string& key, const StoredValue& value);
  int erase(const std::string& key);
  void salvageRows(StoredEntries& out) const;

  std::string path_;
  sqlite3* db_ = nullptr;
  LockWaiter waiter_;
  mutable std::string error_;
  Statement find_, put_, erase_, eraseAll_, list_, begin_, commit_, rollback_;
};

// Renames `path` and its -wal, -shm and -journal companions to "<path>.corrupt-<UTC timestamp>"
// (plus the same suffix). Returns the new path of the main file, or nullopt with `error` set.
std::optional<std::string> moveAside(const std::string& path, std::string& error);

}  // namespace bs::detail

#pragma once
// The persistent key-value store: ints and floats under text keys, in one SQLite file.
//
// Every write is committed (and synced) before the call returns, so a process killed right after a
// set keeps the value; the keys of one game action are written together (Group). A write never
// holds a frame for more than a few milliseconds: while another process holds the lock, changes are
// kept in memory, answered by reads and retried on later frames; closing waits a little longer
// and reports, as an error, every change it still could not write (the app then exits non-zero).
// A valid store that cannot be written (a read-only file or folder) is read and played from, with
// one error saying progress will not be saved. Only a file that is not a valid store is moved
// aside, never deleted, and a fresh store takes its place. Not thread-safe: the game uses it from
// the main thread.
//
// The file, for outside tools: table kv(key TEXT PRIMARY KEY, value) with ints stored as SQLite
// INTEGER and floats as REAL, e.g. `SELECT value FROM kv WHERE key = 'diamond'`. WAL mode: read it
// with SQLite (which replays the -wal file), not by copying the main file alone.
#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/core/engine.h"

namespace bs {

namespace detail {
class StoreDatabase;
}

// How long the store waits for another process that holds its lock before it keeps the changes
// in memory for a later try.
struct StoreLockWait {
  std::chrono::milliseconds inFrame{4};       // writes while the game runs: a frame must not stall
  std::chrono::milliseconds outsideFrames{2000};  // opening and closing, when no frame is waiting
};

// The engine owns the game's store as one of its subsystems: engine.system<KeyValueStore>().
class KeyValueStore : public Subsystem {
 public:
  using Value = std::variant<int, float>;

  // An empty in-memory store.
  KeyValueStore();
  ~KeyValueStore();
  KeyValueStore(const KeyValueStore&) = delete;
  KeyValueStore& operator=(const KeyValueStore&) = delete;

  // The engine's store is an in-memory store until open() is called (tests, --check-content); the
  // app closes it at shutdown, before the engine goes. While changes wait for another process's
  // lock, the loop retries them every few frames.
  void endOfFrame() override;

  // Opens the store file at `path`, creating its folders and the file. A valid store that cannot be
  // written (the file or its folder has no write permission) is opened read-only: reads answer the
  // file and this run's changes, which stay in memory. A file that is not a usable store (not a
  // database, fails the quick check, another program's schema) is renamed to "<path>.corrupt-<UTC timestamp>" with its -wal/-shm companions, one error names both
  // paths, values still readable from a damaged store are copied over, and a fresh store is used.
  // Returns false when no store could be made at `path`; the store then lives in memory for this
  // run. Values of the store used before (memory or another file) are not carried over.
  bool open(const std::string& path);
  // Writes what is still unsaved, closes the file and goes back to an empty in-memory store. False
  // when changes could not be written (each one is named in an error); a read-only store's changes
  // were announced as unsaved at open and do not count.
  bool close();
  // $XDG_DATA_HOME/battlesim/store.sqlite, else ~/.local/share/battlesim/store.sqlite.
  static std::string defaultPath();

  // A key holds one value and its type. Reading it as the other type converts: an int read as a
  // float is the nearest float; a float read as an int is truncated toward zero and clamped to the
  // int range (as a checked cast would). Absent keys answer the caller's default.
  int getInt(const std::string& key, int defaultValue) const;
  float getFloat(const std::string& key, float defaultValue) const;
  // Setting replaces the value and its type. NaN is refused (an error; the old value stays).
  void setInt(const std::string& key, int value);
  void setFloat(const std::string& key, float value);
  bool hasKey(const std::string& key) const;
  void deleteKey(const std::string& key);
  void deleteAll();

  // Every stored key with its value (for the automation dump), sorted by key bytes.
  std::vector<std::pair<std::string, Value>> entries() const;
  // The open file; empty while the store is in memory.
  const std::string& path() const;
  bool isPersistent() const { return !path_.empty(); }
  // Opened read-only: changes live in memory until the run ends.
  bool isReadOnly() const { return readOnly_; }

  // Keys that one game action changes together (a victory's bonus and levels, an unlock and its
  // price) are written in one transaction: a process killed at any moment leaves all or none of
  // them in the file. Reads inside the group already answer the new values. Groups nest; the
  // outermost one writes when it ends.
  class Group {
   public:
    explicit Group(KeyValueStore& store) : store_(store) { ++store_.groupDepth_; }
    ~Group() {
      if (--store_.groupDepth_ == 0) store_.saveNow();
    }
    Group(const Group&) = delete;
    Group& operator=(const Group&) = delete;

   private:
    KeyValueStore& store_;
  };

  // Changes kept in memory because they could not be written yet.
  std::size_t unsavedChanges() const;
  // Tries once more to write the changes kept in memory (the engine calls it every few frames while
  // there are any). Changes made meanwhile are not tried one by one: they wait for this.
  void retryUnsaved();
  // Applies from the next open().
  void setLockWait(StoreLockWait wait) { lockWait_ = wait; }

 private:
  static constexpr int kFramesBetweenTries = 15;
  int framesSinceTry_ = 0;
  // Changes not yet in the file, in the order they apply: first `clearAll`, then `byKey`
  // (nullopt: the key was deleted).
  struct Unsaved {
    bool clearAll = false;
    std::map<std::string, std::optional<Value>> byKey;
    bool empty() const { return !clearAll && byKey.empty(); }
  };

  std::optional<Value> lookUp(const std::string& key) const;
  void change(const std::string& key, std::optional<Value> value);
  // Writes now unless earlier changes are already waiting for the lock (then retryUnsaved will).
  void saveNow();
  bool save();
  bool finishWriting();
  void useMemory();
  void reportLostChanges() const;

  std::unique_ptr<detail::StoreDatabase> db_;
  std::string path_;
  StoreLockWait lockWait_;
  Unsaved unsaved_;
  bool saveFailureReported_ = false;
  bool readOnly_ = false;
  int groupDepth_ = 0;
};

}  // namespace bs

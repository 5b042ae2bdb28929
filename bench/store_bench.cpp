// The key-value store against raw SQLite doing the same work: durable writes (one synced commit
// each) and reads. The ratios are the figures to quote; writes/s depends on the disk.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/store/store.h"

namespace {

constexpr int kOperations = 1000;

// A scratch folder beside the temp dir (on a real disk, not tmpfs, on the machines we use).
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "battlesim-store-bench-XXXXXX").string();
    path_ = mkdtemp(pattern.data()) ? pattern : ".";
  }
  ~ScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string file() const { return path_ + "/store.sqlite"; }

 private:
  std::string path_;
};

// The game's keys are short: a few dozen distinct ones, written over and over.
std::vector<std::string> gameKeys() {
  std::vector<std::string> keys;
  for (int i = 0; i < 40; ++i) keys.push_back("level" + std::to_string(i % 9 + 1) + std::to_string(i));
  return keys;
}

void setRate(benchmark::State& state, const char* name) {
  state.counters[name] = benchmark::Counter(static_cast<double>(state.iterations()) * kOperations,
                                            benchmark::Counter::kIsRate);
}

// Raw SQLite with the store's schema, journal and sync settings: one prepared upsert and one
// prepared select, each write its own transaction.
class RawSqlite {
 public:
  RawSqlite(const std::string& path, const char* synchronous) {
    sqlite3_open(path.c_str(), &db_);
    sqlite3_exec(db_, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
    sqlite3_exec(db_, (std::string("PRAGMA synchronous = ") + synchronous).c_str(), nullptr, nullptr, nullptr);
    sqlite3_exec(db_,
                 "CREATE TABLE kv(key TEXT PRIMARY KEY NOT NULL, value NOT NULL CHECK (typeof(value) IN "
                 "('integer', 'real'))) WITHOUT ROWID",
                 nullptr, nullptr, nullptr);
    sqlite3_prepare_v2(db_, "INSERT INTO kv(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                       -1, &put_, nullptr);
    sqlite3_prepare_v2(db_, "SELECT value FROM kv WHERE key = ?1", -1, &find_, nullptr);
  }
  ~RawSqlite() {
    sqlite3_finalize(put_);
    sqlite3_finalize(find_);
    sqlite3_close(db_);
  }
  void put(const std::string& key, int value) {
    sqlite3_bind_text(put_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    sqlite3_bind_int(put_, 2, value);
    sqlite3_step(put_);
    sqlite3_reset(put_);
  }
  int find(const std::string& key) {
    sqlite3_bind_text(find_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    const int value = sqlite3_step(find_) == SQLITE_ROW ? sqlite3_column_int(find_, 0) : 0;
    sqlite3_reset(find_);
    return value;
  }

 private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt* put_ = nullptr;
  sqlite3_stmt* find_ = nullptr;
};

template <typename Write>
void measureWrites(benchmark::State& state, Write write) {
  const auto keys = gameKeys();
  for (auto _ : state) {
    for (int i = 0; i < kOperations; ++i) write(keys[i % keys.size()], i);
  }
  setRate(state, "writes/s");
}

template <typename Put, typename Read>
void measureReads(benchmark::State& state, Put put, Read read) {
  const auto keys = gameKeys();
  for (const auto& key : keys) put(key, 1);
  for (auto _ : state) {
    int sum = 0;
    for (int i = 0; i < kOperations; ++i) sum += read(keys[i % keys.size()]);
    benchmark::DoNotOptimize(sum);
  }
  setRate(state, "reads/s");
}

void BM_StoreDurableWrites(benchmark::State& state) {
  ScratchFolder folder;
  bs::KeyValueStore store;
  store.open(folder.file());
  measureWrites(state, [&](const std::string& key, int value) { store.setInt(key, value); });
}

void BM_StoreRawSqliteDurableWrites(benchmark::State& state) {
  ScratchFolder folder;
  RawSqlite raw(folder.file(), "FULL");
  measureWrites(state, [&](const std::string& key, int value) { raw.put(key, value); });
}

// What the sync of every commit costs: the same writes with synchronous = NORMAL, which survives a
// killed process but not a power cut.
void BM_StoreRawSqliteUnsyncedWrites(benchmark::State& state) {
  ScratchFolder folder;
  RawSqlite raw(folder.file(), "NORMAL");
  measureWrites(state, [&](const std::string& key, int value) { raw.put(key, value); });
}

void BM_StoreReads(benchmark::State& state) {
  ScratchFolder folder;
  bs::KeyValueStore store;
  store.open(folder.file());
  measureReads(
      state, [&](const std::string& key, int value) { store.setInt(key, value); },
      [&](const std::string& key) { return store.getInt(key, 0); });
}

void BM_StoreRawSqliteReads(benchmark::State& state) {
  ScratchFolder folder;
  RawSqlite raw(folder.file(), "FULL");
  measureReads(
      state, [&](const std::string& key, int value) { raw.put(key, value); },
      [&](const std::string& key) { return raw.find(key); });
}

// Syncs take wall-clock time, not CPU time: rates are measured in real time.
BENCHMARK(BM_StoreDurableWrites)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_StoreRawSqliteDurableWrites)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_StoreRawSqliteUnsyncedWrites)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StoreReads)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_StoreRawSqliteReads)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

#include "platform/store/detail/store_database.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/log.h"

namespace bs::detail {
namespace {

// "bskv" in the file header marks it as this game's store, so another program's database is never
// taken for one (and never written to).
constexpr int kApplicationId = 0x62736b76;
constexpr int kFormatVersion = 1;
// A damaged store is read row by row until the first error; this bounds a looping page chain.
constexpr int kMaxSalvagedRows = 100000;

// `value` has no declared type, so SQLite keeps the storage class each value was bound with:
// INTEGER for ints, REAL for floats (a float 2.0 stays a float).
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS kv("
    " key TEXT PRIMARY KEY NOT NULL,"
    " value NOT NULL CHECK (typeof(value) IN ('integer', 'real'))"
    ") WITHOUT ROWID";

// Steps a statement for one call, then resets it and drops its bindings: keys are bound without a
// copy (SQLITE_STATIC), and a reset read statement holds no read transaction open.
class Use {
 public:
  explicit Use(const Statement& statement) : stmt_(statement.get()) {}
  ~Use() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
  Use(const Use&) = delete;
  Use& operator=(const Use&) = delete;
  sqlite3_stmt* operator*() const { return stmt_; }
  int step() const { return sqlite3_step(stmt_); }

 private:
  sqlite3_stmt* stmt_;
};

void bindKey(sqlite3_stmt* stmt, int index, const std::string& key) {
  // The explicit length keeps keys with any bytes (quotes, NULs) exactly as given.
  sqlite3_bind_text(stmt, index, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
}

void bindValue(sqlite3_stmt* stmt, int index, const StoredValue& value) {
  if (const int* i = std::get_if<int>(&value)) {
    sqlite3_bind_int(stmt, index, *i);
  } else {
    sqlite3_bind_double(stmt, index, static_cast<double>(std::get<float>(value)));
  }
}

float toFloat(double d) {
  // Only another program writing the file can put a double outside the float range here.
  if (std::isfinite(d) && std::fabs(d) > FLT_MAX) return d > 0 ? INFINITY : -INFINITY;
  return static_cast<float>(d);
}

std::optional<StoredValue> readValue(sqlite3_stmt* stmt, int column) {
  switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER: {
      const sqlite3_int64 v = sqlite3_column_int64(stmt, column);
      return static_cast<int>(std::clamp<sqlite3_int64>(v, INT_MIN, INT_MAX));
    }
    case SQLITE_FLOAT: return toFloat(sqlite3_column_double(stmt, column));
    default: return std::nullopt;
  }
}

std::string readKey(sqlite3_stmt* stmt, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
  return text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(stmt, column))) : std::string();
}

OpenOutcome outcomeOf(int rc) {
  switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return OpenOutcome::locked;
    // A file that cannot be opened or written may well be a valid store: it is left where it is.
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
    case SQLITE_FORMAT: return OpenOutcome::unusable;
    default: return OpenOutcome::failed;
  }
}

// Completes "<path> …" in the log.
std::string describe(int rc, sqlite3* db) {
  const std::string detail = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  switch (rc & 0xff) {
    case SQLITE_NOTADB: return "is not a database";
    case SQLITE_CORRUPT: return "is damaged (" + detail + ")";
    case SQLITE_CANTOPEN: return "cannot be opened (" + detail + ")";
    case SQLITE_PERM:
    case SQLITE_READONLY: return "cannot be written (" + detail + ")";
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return "stayed locked by another process";
    default: return "could not be read (" + detail + ")";
  }
}

int exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

// Runs a one-row query (a pragma) and reads its first column as text.
int queryText(sqlite3* db, const char* sql, std::string& out) {
  Statement statement;
  int rc = statement.prepare(db, sql);
  if (rc != SQLITE_OK) return rc;
  rc = sqlite3_step(statement.get());
  if (rc == SQLITE_ROW) out = readKey(statement.get(), 0);
  return rc == SQLITE_ROW || rc == SQLITE_DONE ? SQLITE_OK : rc;
}

int queryInt(sqlite3* db, const char* sql, int& out) {
  std::string text;
  const int rc = queryText(db, sql, text);
  if (rc == SQLITE_OK) out = std::atoi(text.c_str());
  return rc;
}

// The mode bits count even for a user the system lets write anyway: a store made read-only on
// purpose is not written.
bool permitsWriting(const std::filesystem::path& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && (info.st_mode & 0222) != 0 && access(path.c_str(), W_OK) == 0;
}

// A store is written through its -wal and -shm companions, so its folder must take new files too.
bool writable(const std::string& path) {
  std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (folder.empty()) folder = ".";
  std::error_code ec;
  if (std::filesystem::exists(path, ec) && !permitsWriting(path)) return false;
  return permitsWriting(folder);
}

std::string immutableUri(const std::string& path) {
  std::string uri = "file:";
  for (const unsigned char c : path) {
    if (std::isalnum(c) || std::strchr("/._-~", c)) {
      uri += static_cast<char>(c);
    } else {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", c);
      uri += escaped;
    }
  }
  return uri + "?immutable=1";
}

std::string utcStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
  return text;
}

}  // namespace

int LockWaiter::onBusy(void* self, int attempt) { return static_cast<LockWaiter*>(self)->wait(attempt); }

// Runs inside SQLite: it must not use the connection.
int LockWaiter::wait(int attempt) {
  const auto now = std::chrono::steady_clock::now();
  if (attempt == 0) started_ = now;
  const auto left = limit_ - std::chrono::duration_cast<std::chrono::milliseconds>(now - started_);
  if (left <= std::chrono::milliseconds(0)) return 0;
  // 1, 2, 4, 8, then 16 ms, never past the limit: short holds end quickly, long ones cost little.
  std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(1 << std::min(attempt, 4))));
  return 1;
}

int Statement::prepare(sqlite3* db, const char* sql) {
  sqlite3_finalize(stmt_);
  stmt_ = nullptr;
  return sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr);
}

StoreDatabase::~StoreDatabase() {
  // The statements are finalized after this body; close_v2 lets the connection go with the last.
  sqlite3_close_v2(db_);
}

OpenResult StoreDatabase::open(const std::string& path, std::chrono::milliseconds lockWait) {
  std::unique_ptr<StoreDatabase> store(new StoreDatabase(path, lockWait));
  OpenResult result;
  result.readOnly = !writable(path);
  std::error_code ec;
  int rc;
  if (!result.readOnly) {
    rc = sqlite3_open_v2(path.c_str(), &store->db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  } else if (std::filesystem::exists(path + "-wal", ec)) {
    rc = sqlite3_open_v2(path.c_str(), &store->db_, SQLITE_OPEN_READONLY, nullptr);
  } else {
    // Reading a WAL store needs its -shm file, which a read-only folder cannot take. With no -wal
    // file, everything is in the main file and nothing else can be writing it: read it as is.
    rc = sqlite3_open_v2(immutableUri(path).c_str(), &store->db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
  }
  if (rc != SQLITE_OK) {
    result.outcome = outcomeOf(rc);
    result.reason = describe(rc, store->db_);
    return result;
  }
  sqlite3_busy_handler(store->db_, &LockWaiter::onBusy, &store->waiter_);
  sqlite3_db_config(store->db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  // Until the file is known to be ours, closing must not fold a WAL into it: a file moved aside
  // keeps exactly the bytes it had.
  sqlite3_db_config(store->db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  // SQLite falls back to reading when the file refuses writing.
  if (sqlite3_db_readonly(store->db_, "main") == 1) result.readOnly = true;
  result.outcome = store->inspect(result.readOnly, result.reason, result.salvaged);
  if (result.outcome == OpenOutcome::ok) result.db = std::move(store);
  return result;
}

std::unique_ptr<StoreDatabase> StoreDatabase::openInMemory() {
  std::unique_ptr<StoreDatabase> store(new StoreDatabase(":memory:", std::chrono::milliseconds(0)));
  int rc = sqlite3_open_v2(":memory:", &store->db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc == SQLITE_OK) rc = store->createSchema();
  if (rc == SQLITE_OK) rc = store->prepareStatements();
  if (rc != SQLITE_OK) {
    // Only running out of memory gets here; the game cannot go on without its values.
    Log::error(std::string("store: cannot create the in-memory store: ") + sqlite3_errstr(rc));
    std::abort();
  }
  return store;
}

// Read-only until the file is known to be empty or ours: nothing is written to a file that will be
// moved aside.
OpenOutcome StoreDatabase::inspect(bool readOnly, std::string& reason, StoredEntries& salvaged) {
  int applicationId = 0, version = 0, tables = 0;
  std::string check;
  // The header first: it tells a damaged store of ours, worth salvaging, from anything else.
  int rc = queryInt(db_, "PRAGMA application_id", applicationId);
  const bool ours = rc == SQLITE_OK && applicationId == kApplicationId;
  if (rc == SQLITE_OK) rc = queryText(db_, "PRAGMA quick_check(1)", check);
  if (rc == SQLITE_OK) rc = queryInt(db_, "PRAGMA user_version", version);
  if (rc == SQLITE_OK) rc = queryInt(db_, "SELECT count(*) FROM sqlite_schema", tables);
  if (rc == SQLITE_OK && check != "ok") {
    rc = SQLITE_CORRUPT;
    std::replace(check.begin(), check.end(), '\n', ' ');
    reason = "fails the integrity check (" + check + ")";
  } else if (rc != SQLITE_OK) {
    reason = describe(rc, db_);
  }
  if ((rc & 0xff) == SQLITE_CORRUPT && ours) salvageRows(salvaged);
  if (rc != SQLITE_OK) return outcomeOf(rc);

  const bool empty = applicationId == 0 && version == 0 && tables == 0;
  if (!ours && !empty) {
    reason = "belongs to another program (application id " + std::to_string(applicationId) + ", " +
             std::to_string(tables) + " tables)";
    return OpenOutcome::unusable;
  }
  if (ours && version != kFormatVersion) {
    reason = "has store format " + std::to_string(version) + ", this build reads " + std::to_string(kFormatVersion);
    return OpenOutcome::unusable;
  }
  if (empty && readOnly) {
    reason = "is empty and cannot be written";
    return OpenOutcome::failed;
  }
  if (empty) rc = createSchema();
  if (rc == SQLITE_OK) rc = prepareStatements();
  if (rc == SQLITE_ERROR) {
    reason = std::string("does not have the store's table (") + sqlite3_errmsg(db_) + ")";
    return OpenOutcome::unusable;
  }
  if (rc == SQLITE_OK && !readOnly) rc = switchToDurableWal();
  if (rc != SQLITE_OK) {
    reason = describe(rc, db_);
    return outcomeOf(rc);
  }
  return OpenOutcome::ok;
}

int StoreDatabase::createSchema() {
  // One transaction, so a second instance creating the same fresh file waits and then finds it made.
  int rc = exec(db_, "BEGIN IMMEDIATE");
  if (rc != SQLITE_OK) return rc;
  rc = exec(db_, kSchema);
  if (rc == SQLITE_OK) rc = exec(db_, ("PRAGMA application_id = " + std::to_string(kApplicationId)).c_str());
  if (rc == SQLITE_OK) rc = exec(db_, ("PRAGMA user_version = " + std::to_string(kFormatVersion)).c_str());
  if (rc == SQLITE_OK) rc = exec(db_, "COMMIT");
  if (rc != SQLITE_OK && !sqlite3_get_autocommit(db_)) exec(db_, "ROLLBACK");
  return rc;
}

int StoreDatabase::prepareStatements() {
  const std::pair<Statement*, const char*> statements[] = {
      {&find_, "SELECT value FROM kv WHERE key = ?1"},
      {&put_, "INSERT INTO kv(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value"},
      {&erase_, "DELETE FROM kv WHERE key = ?1"},
      {&eraseAll_, "DELETE FROM kv"},
      {&list_, "SELECT key, value FROM kv ORDER BY key"},
      // IMMEDIATE takes the write lock up front, so a busy store is waited for here rather than
      // failing halfway through a batch.
      {&begin_, "BEGIN IMMEDIATE"},
      {&commit_, "COMMIT"},
      {&rollback_, "ROLLBACK"},
  };
  for (const auto& [statement, sql] : statements) {
    const int rc = statement->prepare(db_, sql);
    if (rc != SQLITE_OK) return rc;
  }
  return SQLITE_OK;
}

// WAL lets a second instance read while this one writes. synchronous=FULL syncs the WAL at every
// commit. NORMAL would already survive a killed process (a committed transaction is in the OS's
// file cache when the call returns), but a power cut or an OS crash could roll back the last
// commits: a diamond the player saw counted would be gone. The store writes a few values a scene,
// so one sync per write is a cost nobody sees.
int StoreDatabase::switchToDurableWal() {
  std::string mode;
  int rc = queryText(db_, "PRAGMA journal_mode = WAL", mode);
  if (rc != SQLITE_OK) return rc;
  if (mode != "wal") {
    Log::warning("store: " + path_ + " cannot use write-ahead logging (journal mode " + mode +
                 "); writes stay durable, a second instance waits for readers too");
  }
  rc = exec(db_, "PRAGMA synchronous = FULL");
  sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
  return rc;
}

void StoreDatabase::salvageRows(StoredEntries& out) const {
  Statement rows;
  if (rows.prepare(db_, "SELECT key, value FROM kv") != SQLITE_OK) return;
  while (out.size() < kMaxSalvagedRows && sqlite3_step(rows.get()) == SQLITE_ROW) {
    if (auto value = readValue(rows.get(), 1)) out.emplace_back(readKey(rows.get(), 0), *value);
  }
}

std::optional<StoredValue> StoreDatabase::find(const std::string& key, bool& ok) const {
  const Use use(find_);
  bindKey(*use, 1, key);
  const int rc = use.step();
  ok = rc == SQLITE_ROW || rc == SQLITE_DONE;
  if (!ok) error_ = sqlite3_errmsg(db_);
  return rc == SQLITE_ROW ? readValue(*use, 0) : std::nullopt;
}

bool StoreDatabase::list(StoredEntries& out) const {
  const Use use(list_);
  int rc;
  while ((rc = use.step()) == SQLITE_ROW) {
    if (auto value = readValue(*use, 1)) out.emplace_back(readKey(*use, 0), *value);
  }
  if (rc != SQLITE_DONE) error_ = sqlite3_errmsg(db_);
  return rc == SQLITE_DONE;
}

int StoreDatabase::put(const std::string& key, const StoredValue& value) {
  const Use use(put_);
  bindKey(*use, 1, key);
  bindValue(*use, 2, value);
  return use.step();
}

int StoreDatabase::erase(const std::string& key) {
  const Use use(erase_);
  bindKey(*use, 1, key);
  return use.step();
}

bool StoreDatabase::apply(bool clearAll, const Changes& changes) {
  // The common case, one change, is its own transaction: two statements fewer per write.
  if (!clearAll && changes.size() == 1) {
    const auto& [key, value] = *changes.begin();
    const int rc = value ? put(key, *value) : erase(key);
    if (rc != SQLITE_DONE) error_ = sqlite3_errmsg(db_);
    return rc == SQLITE_DONE;
  }
  int rc = Use(begin_).step();
  if (rc == SQLITE_DONE && clearAll) rc = Use(eraseAll_).step();
  for (auto it = changes.begin(); rc == SQLITE_DONE && it != changes.end(); ++it) {
    rc = it->second ? put(it->first, *it->second) : erase(it->first);
  }
  if (rc == SQLITE_DONE) rc = Use(commit_).step();
  if (rc == SQLITE_DONE) return true;
  error_ = sqlite3_errmsg(db_);
  if (!sqlite3_get_autocommit(db_)) Use(rollback_).step();
  return false;
}

std::optional<std::string> moveAside(const std::string& path, std::string& error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const std::string stamped = path + ".corrupt-" + utcStamp();
  std::string aside = stamped;
  for (int n = 2; fs::exists(aside, ec) || fs::exists(aside + "-wal", ec); ++n) {
    aside = stamped + "-" + std::to_string(n);
  }
  fs::rename(path, aside, ec);
  if (ec) {
    error = ec.message();
    return std::nullopt;
  }
  // The WAL belongs with its file: left behind, a fresh store at the same path would replay it.
  for (const char* companion : {"-wal", "-shm", "-journal"}) {
    if (!fs::exists(path + companion, ec)) continue;
    fs::rename(path + companion, aside + companion, ec);
    if (ec) Log::error("store: could not move " + path + companion + " aside: " + ec.message());
  }
  return aside;
}

}  // namespace bs::detail

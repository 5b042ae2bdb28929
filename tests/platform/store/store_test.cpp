/*
 * Tests what the key-value store keeps, converts and refuses, and how it treats damaged files,
 * read-only files and the environment's data folder. The persistence tests write through one
 * store, close it or let its scope end, then open the path again and compare entries(), which
 * comes sorted by key. Damaged files are prepared with raw bytes or plain SQL before the store
 * opens them. Captured log messages show that trouble is reported once and not repeated.
 */
#include "platform/store/store.h"

#include <sqlite3.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "store_test_support.h"

namespace bs {
namespace {

using testing_store::LogCapture;
using testing_store::readBytes;
using testing_store::TempFolder;
using testing_store::writeBytes;
using Entries = std::vector<std::pair<std::string, KeyValueStore::Value>>;

// The path is built from the temporary folder, so folder must stay declared before path: members
// are initialised in the order they are declared.
class StoreFile : public ::testing::Test {
 protected:
  TempFolder folder;
  std::string path = folder.file("data/battlesim/store.sqlite");
};

TEST_F(StoreFile, AbsentKeysAnswerTheCallersDefault) {
  KeyValueStore store;
  ASSERT_TRUE(store.open(path));
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(store.path(), path);
  EXPECT_EQ(store.getInt("diamond", 10), 10);
  EXPECT_EQ(store.getFloat("volumeMusic", 0.5f), 0.5f);
  EXPECT_FALSE(store.hasKey("diamond"));
  // Deleting a key that is not there must leave no entry behind and must not disturb the default
  // given by the next read.
  store.deleteKey("diamond");
  EXPECT_EQ(store.getInt("diamond", -3), -3);
  EXPECT_TRUE(store.entries().empty());
}

TEST_F(StoreFile, ValuesSurviveCloseAndReopenExactlyAndWithTheirTypes) {
  {
    KeyValueStore store;
    ASSERT_TRUE(store.open(path));
    store.setInt("diamond", 15);
    store.setInt("min", INT_MIN);
    store.setInt("max", INT_MAX);
    store.setFloat("volumeMusic", 0.1f);  // not exact in binary: must come back bit for bit
    store.setFloat("two", 2.0f);          // a whole float stays a float
    // The smallest subnormal float; any step that flushes such values to zero would show here.
    store.setFloat("smallest", FLT_TRUE_MIN);
    store.setFloat("largest", FLT_MAX);
    store.setInt("switched", 3);
    store.setFloat("switched", 3.5f);  // the last set decides the type
    store.close();
    EXPECT_FALSE(store.hasKey("diamond")) << "a closed store is an empty in-memory one";
  }
  KeyValueStore store;
  ASSERT_TRUE(store.open(path));
  // Sorted by key, not in the order of the calls. Comparing variants also compares which type they
  // hold, so an int 2 would not equal the 2.0f expected for "two".
  const Entries expected = {{"diamond", 15},         {"largest", FLT_MAX}, {"max", INT_MAX},
                            {"min", INT_MIN},        {"smallest", FLT_TRUE_MIN}, {"switched", 3.5f},
                            {"two", 2.0f},           {"volumeMusic", 0.1f}};
  EXPECT_EQ(store.entries(), expected);
  EXPECT_EQ(store.getInt("diamond", 10), 15);
  EXPECT_EQ(store.getFloat("volumeMusic", 0.5f), 0.1f);
}

TEST_F(StoreFile, DeletionsLastAcrossReopen) {
  {
    KeyValueStore store;
    ASSERT_TRUE(store.open(path));
    store.setInt("level1", 4);
    store.setInt("level_max1", 4);
    store.setFloat("volumeVoice", 0.7f);
    // No close() follows: once the store is destroyed at the end of the scope, the deletion must
    // be in the file.
    store.deleteKey("level_max1");
  }
  KeyValueStore store;
  ASSERT_TRUE(store.open(path));
  EXPECT_EQ(store.entries(), (Entries{{"level1", 4}, {"volumeVoice", 0.7f}}));
  store.deleteAll();
  EXPECT_TRUE(store.entries().empty());
  store.setInt("diamond", 12);
  store.close();
  // Had deleteAll only cleared the values in memory, level1 and volumeVoice would be back after
  // this reopen.
  ASSERT_TRUE(store.open(path));
  EXPECT_EQ(store.entries(), (Entries{{"diamond", 12}}));
}

TEST_F(StoreFile, AGroupReachesTheFileWholeWhenItsOutermostScopeEnds) {
  KeyValueStore store;
  ASSERT_TRUE(store.open(path));
  // A second connection sees only what has reached the file, while reads through the writing store
  // also answer changes still held by the group.
  KeyValueStore reader;
  ASSERT_TRUE(reader.open(path));
  {
    KeyValueStore::Group victory(store);
    store.setInt("diamond", 22);
    {
      KeyValueStore::Group inner(store);
      store.setInt("level1", 1);
    }
    EXPECT_EQ(store.getInt("level1", 0), 1) << "reads inside a group answer its changes";
    EXPECT_FALSE(reader.hasKey("level1")) << "an inner group must not write part of the outer one";
    // Set after the inner group has ended, to show that the outer one is still holding changes
    // back.
    store.setInt("level11", 1);
    EXPECT_TRUE(reader.entries().empty());
  }
  EXPECT_EQ(reader.entries(), (Entries{{"diamond", 22}, {"level1", 1}, {"level11", 1}}));
}

TEST_F(StoreFile, WhenNoStoreCanBeMadeTheRunGoesOnInMemory) {
  // A plain file stands where the store's folder would have to be, so that folder cannot be made.
  writeBytes(folder.file("data/file"), "not a folder");
  LogCapture log;
  KeyValueStore store;
  EXPECT_FALSE(store.open(folder.file("data/file/store.sqlite")));
  EXPECT_EQ(log.messages(LogLevel::error).size(), 1u);
  EXPECT_FALSE(store.isPersistent());
  store.setInt("diamond", 15);
  EXPECT_EQ(store.getInt("diamond", 10), 15);
}

TEST(StoreValues, NanIsRefusedAndTheOldValueKept) {
  // Never opened: a store works in memory until it is given a file.
  KeyValueStore store;
  LogCapture log;
  store.setFloat("volumeMusic", 0.25f);
  // SQLite turns NaN into NULL, so it could not be read back as the float that was set.
  store.setFloat("volumeMusic", NAN);
  EXPECT_EQ(store.getFloat("volumeMusic", 0.5f), 0.25f);
  EXPECT_EQ(log.messages(LogLevel::error).size(), 1u);
}

// One stored value and what each getter must answer for it, whichever type it was stored as.
struct Conversion {
  KeyValueStore::Value stored;
  int asInt;
  float asFloat;
};
// GoogleTest finds PrintTo through the argument's namespace, so it has to stay in the same one as
// the type it prints.
void PrintTo(const Conversion& c, std::ostream* out) {
  std::visit([&](auto v) { *out << v << " as int " << c.asInt << ", as float " << c.asFloat; }, c.stored);
}
class StoreConversion : public ::testing::TestWithParam<Conversion> {};

TEST_P(StoreConversion, ReadingTheOtherTypeConverts) {
  KeyValueStore store;
  const Conversion& c = GetParam();
  // The lambda takes v by value so that decltype(v) is plain int or float. With a reference
  // parameter the is_same_v test would never match int, and every value would go through setFloat.
  std::visit([&](auto v) {
    if constexpr (std::is_same_v<decltype(v), int>) store.setInt("k", v); else store.setFloat("k", v);
  }, c.stored);
  // The default 99 is not an expected answer in any case below, so a key that was not found cannot
  // pass for a converted value.
  EXPECT_EQ(store.getInt("k", 99), c.asInt);
  EXPECT_EQ(store.getFloat("k", 99.0f), c.asFloat);
}

// A float has 24 significant bits, so -16777217 reads back as -16777216. Floats are cut toward
// zero, 2.75 to 2 and -2.75 to -2, and those outside the int range stop at INT_MAX or INT_MIN,
// infinity included.
INSTANTIATE_TEST_SUITE_P(IntsAndFloats, StoreConversion,
                         ::testing::Values(Conversion{7, 7, 7.0f}, Conversion{-16777217, -16777217, -16777216.0f},
                                           Conversion{2.75f, 2, 2.75f}, Conversion{-2.75f, -2, -2.75f},
                                           Conversion{1e10f, INT_MAX, 1e10f}, Conversion{-1e10f, INT_MIN, -1e10f},
                                           Conversion{INFINITY, INT_MAX, INFINITY}));

// Keys reach SQLite only as bound parameters: whatever they contain is stored as given.
class StoreKeys : public StoreFile, public ::testing::WithParamInterface<std::string> {};

TEST_P(StoreKeys, AreStoredLiterally) {
  const std::string key = GetParam();
  {
    KeyValueStore store;
    ASSERT_TRUE(store.open(path));
    // A bystander entry: a key that acted as SQL or as a pattern would change or remove it.
    store.setInt("diamond", 15);
    store.setInt(key, 7);
  }
  KeyValueStore store;
  ASSERT_TRUE(store.open(path));
  EXPECT_EQ(store.getInt(key, 0), 7);
  // std::map orders strings by their bytes, the order entries() must use too: "Diamond" comes
  // before "diamond", and the empty key before both.
  const std::map<std::string, KeyValueStore::Value> sorted = {{"diamond", 15}, {key, 7}};
  EXPECT_EQ(store.entries(), Entries(sorted.begin(), sorted.end()));
  store.deleteKey(key);
  EXPECT_EQ(store.entries(), (Entries{{"diamond", 15}}));
}

std::string keyCaseName(const ::testing::TestParamInfo<std::string>& info) {
  // Matched to the keys below by index, so both lists must keep the same order and length.
  const char* names[] = {"DropTable", "DeleteAll", "Quotes", "Parameter", "Wildcards",
                         "Empty",     "Nul",       "Capital", "Unicode",  "Long"};
  return names[info.index];
}

// The key with a NUL inside is built with its length, 3; from the bare literal the string would
// end after "a".
INSTANTIATE_TEST_SUITE_P(Hostile, StoreKeys,
                         ::testing::Values("'; DROP TABLE kv; --", "x', 1); DELETE FROM kv; --", "\"kv\"", "?1",
                                           "%_*", "", std::string("a\0b", 3), "Diamond", "e\xcc\x81\xe2\x9c\x93",
                                           std::string(10000, 'k')),
                         keyCaseName);

// A file that is not a usable store.
struct Damage {
  const char* name;
  // Has to leave a file at path that is not empty; the test asserts this before it opens the
  // store.
  void (*make)(const std::string& path);
};
void PrintTo(const Damage& damage, std::ostream* out) { *out << damage.name; }

// Works through SQLite directly, to make files that KeyValueStore itself would not. SQLite does
// not create missing folders, so they are made first. A failed ASSERT returns from this helper
// only, not from the test that called it.
void execSql(const std::string& path, const char* sql) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

// Scattered bytes that are the same on every run, so a failure can be repeated. Byte 0 is 0 and
// byte 1 is 187.
std::string patternBytes(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
  return bytes;
}

// Returns the file's bytes after close(), when the last connection has folded the write-ahead log
// into the main file. Adding 100000 gives each key six digits, so unit-100007 holds 7 and the keys
// sort in the order of their values.
std::string storeWithValues(const std::string& path, int count) {
  KeyValueStore store;
  store.open(path);
  for (int i = 0; i < count; ++i) store.setInt("unit-" + std::to_string(100000 + i), i);
  store.close();
  return readBytes(path);
}

// TruncatedStore keeps 5000 bytes: the first 4096-byte page with its header, and part of the
// second. ForeignSchema and NewerStoreFormat are sound databases that must be turned down for what
// they contain.
const Damage kDamages[] = {
    {"Garbage", [](const std::string& path) { writeBytes(path, patternBytes(6000)); }},
    {"Text", [](const std::string& path) { writeBytes(path, "diamond=15\n"); }},
    {"Zeros", [](const std::string& path) { writeBytes(path, std::string(8192, '\0')); }},
    {"TruncatedStore", [](const std::string& path) { writeBytes(path, storeWithValues(path, 400).substr(0, 5000)); }},
    {"ForeignSchema",
     [](const std::string& path) { execSql(path, "CREATE TABLE users(name TEXT); INSERT INTO users VALUES('a');"); }},
    {"NewerStoreFormat",
     [](const std::string& path) {
       // Makes a real store first, so the version number is the only thing wrong with it.
       storeWithValues(path, 1);
       execSql(path, "PRAGMA user_version = 2;");
     }},
};

class StoreDamagedFile : public StoreFile, public ::testing::WithParamInterface<Damage> {};

TEST_P(StoreDamagedFile, IsMovedAsideIntactAndAFreshStoreTakesItsPlace) {
  GetParam().make(path);
  const std::string before = readBytes(path);
  // SQLite takes an empty file for a new database, so a case that wrote nothing would not test
  // damage.
  ASSERT_FALSE(before.empty());
  LogCapture log;
  KeyValueStore store;
  ASSERT_TRUE(store.open(path));

  const auto aside = folder.find("Z");  // store.sqlite.corrupt-<stamp>Z, not its -wal and -shm
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(readBytes(aside[0]), before);
  const auto errors = log.messages(LogLevel::error);
  ASSERT_EQ(errors.size(), 1u);
  // The space after the path matters: the name of the file set aside begins with the same path,
  // and without the space it would match too.
  EXPECT_NE(errors[0].find(path + " "), std::string::npos) << errors[0];
  EXPECT_NE(errors[0].find(aside[0]), std::string::npos) << errors[0];

  EXPECT_TRUE(store.entries().empty());
  store.setInt("diamond", 15);
  store.close();
  ASSERT_TRUE(store.open(path));
  EXPECT_EQ(store.getInt("diamond", 10), 15);
  // The same capture is still running, so a count of 1 shows that the second open had nothing to
  // complain about.
  EXPECT_EQ(log.messages(LogLevel::error).size(), 1u);
  EXPECT_EQ(folder.find("Z"), aside);
}

TEST_F(StoreFile, ValuesStillReadableInADamagedStoreAreCopiedToTheFreshOne) {
  constexpr int kCount = 2000;
  std::string bytes = storeWithValues(path, kCount);
  const size_t pageSize = 4096;
  // With more than eight pages, the one overwritten in the middle is well away from the first
  // page, which holds the header, and other pages are left to recover from.
  ASSERT_GT(bytes.size(), 8 * pageSize);
  // The integer divisions land on the start of a page: a file of 20 pages gives 20 / 2 * 4096 =
  // 40960, the start of the eleventh. The length stays the same.
  bytes.replace(bytes.size() / pageSize / 2 * pageSize, pageSize, patternBytes(pageSize));  // a leaf halfway
  writeBytes(path, bytes);
  LogCapture log;
  KeyValueStore store;
  ASSERT_TRUE(store.open(path));

  EXPECT_EQ(readBytes(folder.find("Z").at(0)), bytes);
  const Entries recovered = store.entries();
  EXPECT_GT(recovered.size(), 0u);
  EXPECT_LT(recovered.size(), static_cast<size_t>(kCount));
  // Dropping the five characters of "unit-" and subtracting 100000 gives the value back, so one
  // recovered under the wrong key shows. std::get<int> throws if it came back as a float.
  for (const auto& [key, value] : recovered) EXPECT_EQ(std::stoi(key.substr(5)) - 100000, std::get<int>(value)) << key;
  EXPECT_EQ(log.messages(LogLevel::info).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, StoreDamagedFile, ::testing::ValuesIn(kDamages),
                         [](const auto& info) { return std::string(info.param.name); });

struct DataHome {
  const char* xdgDataHome;  // nullptr: unset
  const char* home;
  const char* expected;
};
void PrintTo(const DataHome& d, std::ostream* out) {
  *out << "XDG_DATA_HOME=" << (d.xdgDataHome ? d.xdgDataHome : "(unset)") << " HOME=" << d.home;
}
// The environment belongs to the whole process, so both variables are saved before the test and
// put back afterwards. Slot 0 holds XDG_DATA_HOME and slot 1 holds HOME.
class StoreDefaultPath : public ::testing::TestWithParam<DataHome> {
 protected:
  void SetUp() override {
    saved_[0] = get("XDG_DATA_HOME");
    saved_[1] = get("HOME");
    set("XDG_DATA_HOME", GetParam().xdgDataHome);
    set("HOME", GetParam().home);
  }
  void TearDown() override {
    set("XDG_DATA_HOME", saved_[0] ? saved_[0]->c_str() : nullptr);
    set("HOME", saved_[1] ? saved_[1]->c_str() : nullptr);
  }

 private:
  // Copies the text, since the pointer from getenv may not outlive a later setenv. An empty
  // optional keeps an unset variable apart from an empty one.
  static std::optional<std::string> get(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
  }
  static void set(const char* name, const char* value) { value ? setenv(name, value, 1) : unsetenv(name); }
  std::optional<std::string> saved_[2];
};

TEST_P(StoreDefaultPath, FollowsTheDataHome) {
  EXPECT_EQ(KeyValueStore::defaultPath(), GetParam().expected);
}

// Only an absolute XDG_DATA_HOME counts. Empty or relative, it is passed over as if unset, and the
// path falls back to .local/share under HOME.
INSTANTIATE_TEST_SUITE_P(
    Environments, StoreDefaultPath,
    ::testing::Values(DataHome{"/data", "/home/p", "/data/battlesim/store.sqlite"},
                      DataHome{nullptr, "/home/p", "/home/p/.local/share/battlesim/store.sqlite"},
                      DataHome{"", "/home/p", "/home/p/.local/share/battlesim/store.sqlite"},
                      DataHome{"relative/data", "/home/p", "/home/p/.local/share/battlesim/store.sqlite"}));

// A valid store that cannot be written, and how it was made so.
struct ReadOnly {
  const char* name;
  std::filesystem::perms removed;  // write permission taken from the file or from its folder
  bool fromFolder;
};
void PrintTo(const ReadOnly& r, std::ostream* out) { *out << r.name; }

// In the Folder case the store file itself stays writable; what is denied is making files beside
// it, which SQLite needs for its log.
const ReadOnly kReadOnly[] = {
    {"File", std::filesystem::perms::owner_write | std::filesystem::perms::group_write | std::filesystem::perms::others_write, false},
    {"Folder", std::filesystem::perms::owner_write | std::filesystem::perms::group_write | std::filesystem::perms::others_write, true},
};

// Plays from the store at `path` (which holds diamond 25) and says what went wrong, if anything.
std::string playFrom(const std::string& path) {
  // Faults are returned as text, not asserted, because this also runs in a forked child whose test
  // failures would not reach the parent.
  LogCapture log;
  KeyValueStore store;
  if (!store.open(path)) return "did not open: " + log.messages(LogLevel::error).at(0);
  if (!store.isReadOnly()) return "was not taken as read-only";
  if (store.getInt("diamond", 10) != 25) return "did not read the stored diamonds";
  store.setInt("diamond", 30);
  if (store.getInt("diamond", 10) != 30) return "did not answer this run's change";
  store.setInt("level1", 1);
  // close() must succeed although 30 and level1 do not reach the file, because their loss has been
  // announced.
  if (!store.close()) return "reported announced changes as lost";
  const auto errors = log.messages(LogLevel::error);
  if (errors.size() != 1 || errors[0].find("will not be saved") == std::string::npos) {
    return "said " + std::to_string(errors.size()) + " errors, not one that progress will not be saved";
  }
  return "";
}

class StoreReadOnly : public StoreFile, public ::testing::WithParamInterface<ReadOnly> {
 protected:
  void SetUp() override {
    KeyValueStore store;
    ASSERT_TRUE(store.open(path));
    store.setInt("diamond", 25);
    store.close();
    // Read once the store is closed and before permission is taken away; TearDown compares the
    // file with this copy.
    bytes = readBytes(path);
    target = GetParam().fromFolder ? std::filesystem::path(path).parent_path() : std::filesystem::path(path);
    std::filesystem::permissions(target, GetParam().removed, std::filesystem::perm_options::remove);
  }
  void TearDown() override {
    // Write permission comes back first, so that the temporary folder can be deleted afterwards.
    std::filesystem::permissions(target, GetParam().removed, std::filesystem::perm_options::add);
    EXPECT_EQ(readBytes(path), bytes) << "a read-only store was written";
    EXPECT_TRUE(folder.find("Z").empty()) << "a valid store was moved aside";
  }
  std::string bytes;
  std::filesystem::path target;
};

// Permission bits do not stop the superuser, so in such a run this passes only if the store does
// not wait for a write to be refused.
TEST_P(StoreReadOnly, IsPlayedFromAndSaysOnceThatProgressWillNotBeSaved) { EXPECT_EQ(playFrom(path), ""); }

// The system refuses the writes too for a user other than the superuser.
TEST_P(StoreReadOnly, IsPlayedFromByAUserTheSystemRefusesWritingTo) {
  if (geteuid() != 0) GTEST_SKIP() << "this run is already an ordinary user's";
  constexpr uid_t kNobody = 65534;
  // Lets other users pass through each parent folder so that the child can reach the store. The
  // length test stops the walk at /tmp, which has four characters, leaving that folder as it is.
  for (auto p = std::filesystem::path(path).parent_path(); p != p.parent_path() && p.string().size() > 4; p = p.parent_path()) {
    std::filesystem::permissions(p, std::filesystem::perms::others_exec, std::filesystem::perm_options::add);
  }
  const pid_t child = fork();
  if (child == 0) {
    // The group has to change first: once the user is no longer the superuser, setgid would be
    // refused.
    if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(2);
    const std::string fault = playFrom(path);
    if (!fault.empty()) std::fprintf(stderr, "the store %s\n", fault.c_str());
    // _exit ends the child without running the exit handlers it inherited from the test process.
    // Status 1 means a fault in the store, 2 that the user could not be changed.
    _exit(fault.empty() ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // A child killed by a signal has no exit status to read, so this comes before WEXITSTATUS.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Runs both tests of the fixture for each kind, with the kind's name in the test name.
INSTANTIATE_TEST_SUITE_P(Kinds, StoreReadOnly, ::testing::ValuesIn(kReadOnly),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace bs

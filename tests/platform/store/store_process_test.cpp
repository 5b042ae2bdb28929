// The store shared with other processes: one killed mid-run, one holding the write lock.
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include <gtest/gtest.h>

#include "platform/store/store.h"
#include "store_test_support.h"
#include "support/process.h"

namespace bs {
namespace {

using testing_store::LogCapture;
using testing_store::TempFolder;
using namespace std::chrono_literals;

// Both ends of a pipe, for one-byte signals between parent and child.
struct Pipe {
  int read = -1, write = -1;
  Pipe() {
    int ends[2];
    if (pipe(ends) == 0) read = ends[0], write = ends[1];
  }
  ~Pipe() {
    if (read >= 0) ::close(read);
    if (write >= 0) ::close(write);
  }
  void send() const { ASSERT_EQ(::write(write, "x", 1), 1); }
  // False when the other side went away without sending.
  bool receive() const {
    char byte;
    return ::read(read, &byte, 1) == 1;
  }
  void keepOnlyReadEnd() { ::close(write), write = -1; }
  void keepOnlyWriteEnd() { ::close(read), read = -1; }
};

// Another process that takes the store's write lock (with a write of its own, "holder" = 1) and
// keeps it until released. Create it while this process has no connection to the file open: a
// forked child must not share SQLite's per-file lock state with its parent.
class LockHolder {
 public:
  explicit LockHolder(const std::string& path) {
    pid_ = fork();
    if (pid_ == 0) _exit(holdLock(path));
    locked_.keepOnlyReadEnd();
    release_.keepOnlyWriteEnd();
  }
  ~LockHolder() {
    if (pid_ > 0 && !finished_) {
      kill(pid_, SIGKILL);
      finish();
    }
  }
  bool waitUntilLocked() const { return locked_.receive(); }
  void release() const { release_.send(); }
  // The child's exit status: 0 when it committed its write.
  int finish() {
    int status = 0;
    waitpid(pid_, &status, 0);
    finished_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  int holdLock(const std::string& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return 1;
    sqlite3_busy_timeout(db, 10000);
    if (sqlite3_exec(db, "BEGIN IMMEDIATE; INSERT INTO kv VALUES('holder', 1);", nullptr, nullptr, nullptr)) return 2;
    locked_.send();
    if (!release_.receive()) return 3;
    const int rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return rc == SQLITE_OK ? 0 : 4;
  }

  pid_t pid_ = -1;
  bool finished_ = false;
  Pipe locked_, release_;
};

class StoreProcesses : public ::testing::Test {
 protected:
  void SetUp() override {
    KeyValueStore store;
    ASSERT_TRUE(store.open(path));
  }
  TempFolder folder;
  std::string path = folder.file("store.sqlite");
};

TEST_F(StoreProcesses, WritesSurviveTheWriterBeingKilled) {
  Pipe written;
  const pid_t writer = fork();
  if (writer == 0) {
    KeyValueStore store;
    if (!store.open(path)) _exit(1);
    store.setInt("diamond", 15);
    store.setFloat("volumeMusic", 0.25f);
    store.setInt("level1", 3);
    store.deleteKey("level1");
    written.send();
    for (;;) pause();
  }
  written.keepOnlyReadEnd();
  ASSERT_TRUE(written.receive());
  kill(writer, SIGKILL);
  int status = 0;
  waitpid(writer, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_TRUE(std::filesystem::exists(path + "-wal")) << "the writes are expected in the write-ahead log";

  KeyValueStore store;
  ASSERT_TRUE(store.open(path));
  EXPECT_EQ(store.getInt("diamond", 10), 15);
  EXPECT_EQ(store.getFloat("volumeMusic", 0.5f), 0.25f);
  EXPECT_FALSE(store.hasKey("level1"));
}

// The store opened while another process holds the write lock.
class StoreLockedElsewhere : public StoreProcesses {
 protected:
  void lockThenOpen(StoreLockWait wait) {
    holder.emplace(path);
    ASSERT_TRUE(holder->waitUntilLocked());
    store.setLockWait(wait);
    ASSERT_TRUE(store.open(path));
  }
  LogCapture log;
  std::optional<LockHolder> holder;
  KeyValueStore store;
};

TEST_F(StoreLockedElsewhere, WritesDoNotWaitButAreKeptAndWrittenOnALaterTry) {
  ASSERT_NO_FATAL_FAILURE(lockThenOpen({}));
  const auto started = std::chrono::steady_clock::now();
  store.setInt("diamond", 15);
  store.deleteAll();
  {
    KeyValueStore::Group victory(store);
    store.setInt("level1", 2);
    store.setInt("level12", 1);
  }
  store.retryUnsaved();
  // Far more than the few milliseconds allowed, far less than the seconds a blocking wait takes.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1s) << "a frame stalled on the lock";
  EXPECT_EQ(store.unsavedChanges(), 3u);  // everything deleted, then level1 and level12
  EXPECT_FALSE(store.hasKey("diamond"));
  EXPECT_EQ(store.getInt("level1", 0), 2);
  EXPECT_EQ(log.messages(LogLevel::error).size(), 1u) << "one error for the whole failing streak";

  holder->release();
  EXPECT_EQ(holder->finish(), 0);
  store.retryUnsaved();
  EXPECT_EQ(store.unsavedChanges(), 0u);
  EXPECT_EQ(log.messages(LogLevel::info).size(), 1u) << "the kept changes are reported written";

  KeyValueStore reader;
  ASSERT_TRUE(reader.open(path));
  const std::vector<std::pair<std::string, KeyValueStore::Value>> expected = {{"level1", 2}, {"level12", 1}};
  EXPECT_EQ(reader.entries(), expected) << "the holder's own write came before the kept deletion";
}

TEST_F(StoreLockedElsewhere, ClosingWithChangesStillUnwrittenNamesThemAndFails) {
  ASSERT_NO_FATAL_FAILURE(lockThenOpen({.inFrame = 1ms, .outsideFrames = 20ms}));
  store.setInt("diamond", 15);
  EXPECT_FALSE(store.close());
  const auto errors = log.messages(LogLevel::error);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_NE(errors[1].find("\"diamond\" = 15"), std::string::npos) << errors[1];
  holder->release();
  EXPECT_EQ(holder->finish(), 0);
}

TEST_F(StoreLockedElsewhere, ARunEndsOnTimeAndSaysWhichProgressItCouldNotWriteAndExitsNonZero) {
  holder.emplace(path);
  ASSERT_TRUE(holder->waitUntilLocked());
  const std::string script = folder.file("diamonds.jsonl");
  std::ofstream(script) << "{\"load\": \"Menu\"}\n{\"call\": \"Ozo_Diamond.Add_Diamond\", \"args\": [5]}\n{\"frames\": 100000}\n";
  const auto run = testing::runBattlesim({"--headless", "--script", script, "--store", path, "--max-seconds", "2"});
  EXPECT_EQ(run.exitCode, 1) << run.output;
  // The menu's first run seeds its settings too; the diamond change must be among what is named.
  const auto unwritten = run.output.find("without writing these changes:");
  ASSERT_NE(unwritten, std::string::npos) << run.output;
  EXPECT_NE(run.output.find("\"diamond\" = 15;", unwritten), std::string::npos) << run.output;
  holder->release();
  EXPECT_EQ(holder->finish(), 0);
}

}  // namespace
}  // namespace bs

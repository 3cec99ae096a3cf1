/*
 * Checks three key-value stores for settings: one in memory, one in a SQLite file, and a wrapper
 * that keeps failed writes and tries them again. A parameterised suite holds the first two to the
 * same rules. The SQLite tests then reopen or read a file after a normal close, a killed process,
 * damaged pages, a read-only folder or a full disk. open() returns null and fills in a reason when
 * it refuses a file, so the pointer is checked before use. Conditions that would disturb the test
 * process itself are set up in a child or a namespace, which reports back as data.
 */
#include "platform/services/settings_store.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/services/files.h"
#include "platform/services/log.h"
#include "tests/support/desktop_only.h"
#include "tests/support/private_namespace.h"
#include "tests/support/sqlite_damage.h"
#include "tests/support/temp_dir.h"

namespace snowy {
namespace {

using testing::TempDir;
using namespace snowy::testing;

// Opens a store that is expected to open. EXPECT records a failure without stopping the test, so
// null can still come back, and callers assert on the result before they use it.
std::unique_ptr<SqliteSettingsStore> open_or_fail(const std::string& path) {
  std::string error;
  auto store = SqliteSettingsStore::open(path, error);
  EXPECT_NE(store, nullptr) << error;
  EXPECT_EQ(error, "");
  return store;
}

// ---- The contract every store keeps, run against both implementations ----

struct StoreKind {
  // Becomes the end of the test's name, so GoogleTest needs it to be unique and made of letters,
  // digits or underscores.
  const char* name;
  std::function<std::unique_ptr<SettingsStore>(const TempDir&)> make;
};

// GoogleTest builds a new fixture for each test, so every test starts with an empty store in a
// folder of its own.
class SettingsContract : public ::testing::TestWithParam<StoreKind> {
 protected:
  void SetUp() override {
    store_ = GetParam().make(dir_);
    // A fatal failure in SetUp() keeps GoogleTest from running the test body, which is why the
    // bodies use store_ without checking it.
    ASSERT_NE(store_, nullptr);
  }
  // Must stay above store_: members are destroyed in reverse order, so the store closes its file
  // before the folder object goes.
  TempDir dir_;
  std::unique_ptr<SettingsStore> store_;
};

TEST_P(SettingsContract, SetGetHasAndRemoveKeepTheirMeaning) {
  SettingsStore& s = *store_;
  EXPECT_FALSE(s.has("上传状态"));
  EXPECT_EQ(s.get("上传状态"), std::nullopt);

  ASSERT_TRUE(s.set("上传状态", "123"));
  EXPECT_TRUE(s.has("上传状态"));
  EXPECT_EQ(s.get("上传状态"), "123");

  ASSERT_TRUE(s.set("上传状态", "456"));
  EXPECT_EQ(s.get("上传状态"), "456");
  EXPECT_FALSE(s.has("图片名称"));

  ASSERT_TRUE(s.remove("上传状态"));
  EXPECT_FALSE(s.has("上传状态"));
  EXPECT_EQ(s.get("上传状态"), std::nullopt);
  EXPECT_TRUE(s.remove("上传状态")) << "removing an absent key succeeds";
}

TEST_P(SettingsContract, EmptyStringIsAValueDistinctFromAbsent) {
  ASSERT_TRUE(store_->set("图片名称", ""));
  EXPECT_TRUE(store_->has("图片名称"));
  EXPECT_EQ(store_->get("图片名称"), std::optional<std::string>(""));
  ASSERT_TRUE(store_->set("", "value under the empty key"));
  EXPECT_EQ(store_->get(""), "value under the empty key");
}

TEST_P(SettingsContract, KeysAndValuesAreStoredByteForByte) {
  // Each row is a key and its value. They cover outer spaces and line ends, SQL text that must be
  // stored as data and not run, and embedded NULs, which need the explicit lengths.
  const std::string cases[][2] = {
      {"上传状态", "  0042\r\n"},
      {"图片名称", "0123456789abcdef0123456789abcdef.png"},
      {"key'; DROP TABLE settings; --", "value'); DELETE FROM settings; --"},
      {std::string("nul\0inside", 10), std::string("a\0b", 3)},
      {"emoji 🚂", "號列車即將到達"},
  };
  // Every row is stored before the first is read back, so a row that spoiled another one would
  // show.
  for (const auto& c : cases) ASSERT_TRUE(store_->set(c[0], c[1])) << c[0];
  for (const auto& c : cases) EXPECT_EQ(store_->get(c[0]), c[1]) << c[0];
  EXPECT_FALSE(store_->has("nul")) << "a key is not cut at an embedded NUL";
}

INSTANTIATE_TEST_SUITE_P(
    Stores, SettingsContract,
    ::testing::Values(
        StoreKind{"Memory", [](const TempDir&) { return std::make_unique<MemorySettingsStore>(); }},
        StoreKind{"Sqlite",
                  [](const TempDir& dir) -> std::unique_ptr<SettingsStore> {
                    return open_or_fail(dir / "settings.db");
                  }}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- MemorySettingsStore ----

TEST(MemorySettings, FailingWritesKeepThePreviousState) {
  MemorySettingsStore s;
  ASSERT_TRUE(s.set("上传状态", "1"));
  s.set_fail_writes(true);
  EXPECT_FALSE(s.set("上传状态", "2"));
  EXPECT_FALSE(s.remove("上传状态"));
  EXPECT_FALSE(s.set("图片名称", "x"));
  EXPECT_EQ(s.get("上传状态"), "1");
  EXPECT_FALSE(s.has("图片名称"));
}

// ---- SqliteSettingsStore ----

TEST(SqliteSettings, ValuesSurviveReopeningAndTheFolderIsCreated) {
  TempDir dir;
  const std::string path = dir / "device/data/settings.db";
  {
    // The block closes this store before the path is opened again, so the second store can answer
    // only from the disk.
    auto s = open_or_fail(path);
    ASSERT_TRUE(s);
    ASSERT_TRUE(s->set("上传状态", "7"));
    ASSERT_TRUE(s->set("图片名称", ""));
    ASSERT_TRUE(s->set("gone", "soon"));
    ASSERT_TRUE(s->remove("gone"));
  }
  auto s = open_or_fail(path);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->get("上传状态"), "7");
  EXPECT_EQ(s->get("图片名称"), std::optional<std::string>(""));
  EXPECT_FALSE(s->has("gone"));
}

TEST(SqliteSettings, AnEmptyExistingFileBecomesAStore) {
  TempDir dir;
  // write_text() returns an error text, so "" means that it worked. A file of zero bytes is
  // accepted as a new store, unlike the six-byte file in the refusal test below.
  ASSERT_EQ(write_text(dir / "settings.db", ""), "");
  auto s = open_or_fail(dir / "settings.db");
  ASSERT_TRUE(s);
  EXPECT_TRUE(s->set("k", "v"));
}

// Every set() that returned before the process was killed is found after reopening.
TEST(SqliteSettings, AProcessKilledMidWriteLosesNothingAlreadyStored) {
  SNOWY_DESKTOP_ONLY("a child process killed mid-write");
  TempDir dir;
  const std::string path = dir / "settings.db";
  // Carries the number of each finished round from the child to the parent. A round is sent after
  // its writes have returned, so what the parent has read is a lower bound on what must be stored.
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child leaves through _exit(), so it runs neither the rest of the test nor the parent's
  // destructors. Its codes tell a failed open (2), store write (3) and pipe write (4) apart.
  if (child == 0) {
    ::close(pipe_fds[0]);
    std::string error;
    auto s = SqliteSettingsStore::open(path, error);
    if (!s) ::_exit(2);
    // Round 5, for example, stores 键5 as 35, sets 计数 to 5, removes 临时4 and stores 临时5. The kill
    // can therefore land between an insert, an overwrite and a removal.
    for (int i = 0;; ++i) {
      if (!s->set("键" + std::to_string(i), "值" + std::to_string(i * 7)) ||
          !s->set("计数", std::to_string(i)) ||
          (i > 0 && !s->remove("临时" + std::to_string(i - 1))) ||
          !s->set("临时" + std::to_string(i), "x"))
        ::_exit(3);
      if (::write(pipe_fds[1], &i, sizeof i) != sizeof i) ::_exit(4);
    }
  }
  ::close(pipe_fds[1]);
  // The parent has just closed its own write end. That lets read() return 0 once the child is
  // dead, which ends the second loop after it has drained the rounds sent before the kill; with
  // that end open it would block forever.
  int confirmed = -1, i = 0;
  while (confirmed < 150 && ::read(pipe_fds[0], &i, sizeof i) == sizeof i) confirmed = i;
  ::kill(child, SIGKILL);
  while (::read(pipe_fds[0], &i, sizeof i) == sizeof i) confirmed = i;
  ::close(pipe_fds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // The child's loop has no normal end, so an exit that was not caused by the signal means one of
  // its own steps failed.
  ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped by itself with status " << status;
  ASSERT_GE(confirmed, 150);

  auto s = open_or_fail(path);
  ASSERT_TRUE(s);
  for (int k = 0; k <= confirmed; ++k)
    ASSERT_EQ(s->get("键" + std::to_string(k)), "值" + std::to_string(k * 7)) << k;
  // The counter may be ahead of `confirmed`, because the child can store a further round's counter
  // and be killed before reporting that round.
  int count = std::stoi(s->get("计数").value_or("-1"));
  EXPECT_GE(count, confirmed);
  // Round `confirmed` removed this key. The key 临时 of round `confirmed` itself is not checked,
  // since the next round may or may not have removed it already.
  EXPECT_FALSE(s->has("临时" + std::to_string(confirmed - 1)));
  EXPECT_TRUE(s->set("after", "crash"));
}

// Builds a database through SQLite directly, for files that the store itself would not make. A
// failed ASSERT here returns from this helper only; the calling test goes on.
void make_sqlite_db(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

// A store holding these entries, closed (its log copied into the file).
void make_store(const std::string& path,
                const std::vector<std::pair<std::string, std::string>>& entries) {
  auto store = open_or_fail(path);
  ASSERT_TRUE(store);
  for (const auto& [key, value] : entries) ASSERT_TRUE(store->set(key, value));
}

// Keeps the order of writing, so that an index picks out the error of a particular call.
std::vector<std::string> error_lines(const Log& log) {
  std::vector<std::string> texts;
  for (const LogLine& line : log.lines())
    if (line.level == LogLevel::error) texts.push_back(line.text);
  return texts;
}

TEST(SqliteSettings, AFileThatIsNotASettingsStoreIsReportedAndLeftByteIdentical) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> make;
    // A part of the message to search for. The message must also contain the path, so that the log
    // tells which file was refused.
    const char* reason;
  };
  // Begins with the 16 bytes that open every SQLite 3 file, its NUL included, followed by 4000
  // bytes of filler. A check of the header alone would accept it.
  const std::string garbage_after_header =
      std::string("SQLite format 3\0", 16) + std::string(4000, '\x5a');
  const Case cases[] = {
      {"text", [](const std::string& p) { ASSERT_EQ(write_text(p, "上传状态=123\n"), ""); },
       "not a SQLite database"},
      {"short", [](const std::string& p) { ASSERT_EQ(write_text(p, "SQLite"), ""); },
       "not a SQLite database"},
      {"damaged", [&](const std::string& p) { ASSERT_EQ(write_text(p, garbage_after_header), ""); },
       "not a readable SQLite database"},
      {"wrong columns",
       [](const std::string& p) {
         make_sqlite_db(p, "CREATE TABLE settings (name TEXT, value INTEGER, extra BLOB)");
       },
       "wrong shape"},
      {"other tables",
       [](const std::string& p) {
         make_sqlite_db(p, "CREATE TABLE photos (id INTEGER); INSERT INTO photos VALUES (1)");
       },
       "not a settings store"},
      {"a store with a damaged page",
       [](const std::string& p) {
         // make_store() has closed the store before the damage, so no log beside the file holds an
         // intact copy of the page that SQLite would read instead.
         make_store(p, {{"上传状态", "1234"}, {"图片名称", "a.png"}});
         damage_page(p, 2);  // the table's root
       },
       "a damaged SQLite database"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir / "settings.db";
    c.make(path);
    ReadResult before = read_all(path);
    ASSERT_TRUE(before.ok());

    std::string error;
    EXPECT_EQ(SqliteSettingsStore::open(path, error), nullptr);
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;

    EXPECT_EQ(read_all(path).bytes, before.bytes);
    // SQLite makes these files beside a database it works on. One left behind would mean that the
    // refused open had changed the folder.
    for (const char* suffix : {"-wal", "-shm", "-journal"})
      EXPECT_FALSE(exists(path + suffix)) << suffix;
  }
}

TEST(SqliteSettings, AFolderInPlaceOfTheFileIsAnError) {
  TempDir dir;
  ASSERT_TRUE(create_directories(dir / "settings.db"));
  std::string error;
  EXPECT_EQ(SqliteSettingsStore::open(dir / "settings.db", error), nullptr);
  EXPECT_NE(error.find(dir / "settings.db"), std::string::npos) << error;
}

// A crash leaves committed changes in the log beside the file; a store refused for a damaged
// page keeps that log as it was too, instead of copying it into the damaged file on close.
TEST(SqliteSettings, ADamagedStoreWithALogLeftByACrashIsLeftAsItWas) {
  TempDir dir;
  const std::string path = dir / "settings.db";
  // The values alone come to 20000 bytes, so the file has pages that the single later write does
  // not touch and the log does not hold.
  std::vector<std::pair<std::string, std::string>> entries;
  for (int i = 0; i < 100; ++i)
    entries.push_back({"键" + std::to_string(i), std::string(200, 'v')});
  make_store(path, entries);
  const std::string crashed = dir / "crashed.db";
  {
    // The copies are taken while this store is open, because closing it would move the log into
    // the file and leave nothing of the crash to imitate.
    auto store = open_or_fail(path);
    ASSERT_TRUE(store && store->set("上传状态", "1234"));
    // What a process killed now leaves: the file and a log that holds the last commit.
    ASSERT_EQ(write_text(crashed, read_text(path).text), "");
    ASSERT_EQ(write_text(crashed + "-wal", read_text(path + "-wal").text), "");
  }
  // A page of the file that the log holds no newer copy of: frames of the log are a 24-byte
  // header, whose first four bytes name the page, and the page; the log's own header is 32 bytes.
  const std::size_t page_size = page_size_of(crashed);
  const std::string log = read_text(crashed + "-wal").text;
  std::set<std::size_t> logged_pages;
  // Stops at the last frame that is there in full. With pages of 4096 bytes, frames start at 32,
  // 4152, 8272 and so on. The page number is big-endian, and the casts to uint8_t keep a byte
  // above 127 from turning negative where char is signed.
  for (std::size_t at = 32; at + 24 + page_size <= log.size(); at += 24 + page_size)
    logged_pages.insert(static_cast<uint8_t>(log[at]) << 24 |
                        static_cast<uint8_t>(log[at + 1]) << 16 |
                        static_cast<uint8_t>(log[at + 2]) << 8 | static_cast<uint8_t>(log[at + 3]));
  ASSERT_FALSE(logged_pages.empty());
  // Pages count from 1, so file size over page size is the number of the last page. The search
  // goes down from there: if 12 is in the log and 11 is not, 11 is damaged.
  std::size_t page = read_text(crashed).text.size() / page_size;
  while (logged_pages.contains(page)) --page;
  // Page 1 carries the database header, and damage there would test the refusal of an unreadable
  // file instead.
  ASSERT_GE(page, 2u);
  damage_page(crashed, page);
  const std::string file_before = read_text(crashed).text;
  const std::string log_before = read_text(crashed + "-wal").text;
  ASSERT_FALSE(log_before.empty());

  std::string error;
  EXPECT_EQ(SqliteSettingsStore::open(crashed, error), nullptr);
  EXPECT_NE(error.find(crashed + ": a damaged SQLite database"), std::string::npos) << error;
  // Compared as a bool, so that a failure does not print two whole binary files.
  EXPECT_TRUE(read_text(crashed).text == file_before) << "the file was written";
  EXPECT_TRUE(read_text(crashed + "-wal").text == log_before) << "the log was changed";
}

// Damage that appears while the store is open: every read that meets it is an error in the log,
// and the key is not reported absent.
TEST(SqliteSettings, AReadErrorIsLoggedAndNeverTakenForAnAbsentKey) {
  TempDir dir;
  const std::string path = dir / "settings.db";
  Log log;
  std::string error;
  auto store = SqliteSettingsStore::open(path, error, &log);
  ASSERT_TRUE(store) << error;
  ASSERT_TRUE(store->set("上传状态", "1234"));

  damage_under_an_open_store(path, {2, 3});  // the roots of the table and of its keys' index

  EXPECT_TRUE(store->has("上传状态"));
  EXPECT_TRUE(store->has("图片名称")) << "the store cannot tell, so the key is not absent";
  EXPECT_EQ(store->get("上传状态"), std::nullopt);
  std::vector<std::string> errors = error_lines(log);
  // Two calls of has() and one of get(), in that order, log one error each; hence the indexes 0
  // and 2 below.
  ASSERT_EQ(errors.size(), 3u);
  // rfind() with position 0 tests whether the text starts this way. The reason after the bracket
  // is left open.
  EXPECT_EQ(errors[0].rfind(path + ": has \"上传状态\" failed (", 0), 0u) << errors[0];
  EXPECT_EQ(errors[2].rfind(path + ": get \"上传状态\" failed (", 0), 0u) << errors[2];
  EXPECT_EQ(store->last_error(), errors[2]);
}

// Asking whether a key exists stops at the key: a value whose later pages are damaged is still
// found present without an error, while reading it fails. Stores made in the earlier shape, keys
// and values in one tree, are rebuilt when they open.
TEST(SqliteSettings, HasDoesNotReadTheValue) {
  for (bool earlier_shape : {false, true}) {
    SCOPED_TRACE(earlier_shape ? "earlier shape" : "new store");
    TempDir dir;
    const std::string path = dir / "settings.db";
    if (earlier_shape) {
      make_sqlite_db(
          path,
          "PRAGMA journal_mode=WAL; CREATE TABLE settings (key TEXT PRIMARY KEY NOT NULL,"
          " value TEXT NOT NULL) WITHOUT ROWID; INSERT INTO settings VALUES ('图片名称', 'a.png')");
    }
    Log log;
    std::string error;
    auto store = SqliteSettingsStore::open(path, error, &log);
    ASSERT_TRUE(store) << error;
    // 1 << 20 is 1048576 bytes, which fills at least 256 pages of 4096 bytes.
    ASSERT_TRUE(store->set("上传状态", std::string(1 << 20, '7')));  // spills over many pages
    ASSERT_TRUE(store->set("作品", "x"));

    // Copies the log into the file and empties it. Without this the file's size would miss pages
    // that are still in the log, and the damage could be hidden by a newer copy there.
    RawConnection(path).exec("PRAGMA wal_checkpoint(TRUNCATE)");
    std::size_t pages = read_text(path).text.size() / page_size_of(path);
    ASSERT_GE(pages, 100u);
    // The long value takes up nearly the whole file, so the middle page belongs to it and not to
    // the small entries.
    damage_under_an_open_store(path, {pages / 2});

    EXPECT_TRUE(store->has("上传状态"));
    EXPECT_TRUE(store->has("作品"));
    EXPECT_FALSE(store->has("absent"));
    EXPECT_EQ(store->get("作品"), "x");
    EXPECT_EQ(store->get("图片名称"),
              earlier_shape ? std::optional<std::string>("a.png") : std::nullopt);
    EXPECT_TRUE(error_lines(log).empty()) << error_lines(log).front();
    EXPECT_EQ(store->get("上传状态"), std::nullopt);
    EXPECT_EQ(error_lines(log).size(), 1u);
  }
}

// Runs `body` in a child process without root's power to write anywhere, so that folder
// permissions hold; the child's result comes back as text.
std::string as_unprivileged_user(const std::function<std::string()>& body) {
  // A process that is not root has no such power to drop, so the body runs right here without a
  // child.
  if (::geteuid() != 0) return body();
  int fds[2];
  if (::pipe(fds) != 0) return "no pipe";
  pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    // The group has to go first: once the user id is given up, the process may no longer change
    // its group.
    std::string result = ::setgid(65534) == 0 && ::setuid(65534) == 0 ? body() : "cannot drop root";
    [[maybe_unused]] ssize_t n = ::write(fds[1], result.data(), result.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  // Read to the end before waitpid(): a child with more text than the pipe holds would block in
  // write() while the parent waited for it to exit.
  std::string result;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) result.append(buffer, n);
  ::close(fds[0]);
  ::waitpid(child, nullptr, 0);
  return result;
}

TEST(SqliteSettings, AStoreInAReadOnlyFolderIsRefusedSayingSo) {
  SNOWY_DESKTOP_ONLY("a child process without root's rights");
  TempDir dir;
  namespace fs = std::filesystem;
  const std::string folder = dir / "data";
  const std::string path = folder + "/settings.db";
  make_store(path, {{"上传状态", "1234"}});
  const std::string before = read_text(path).text;
  // Others may pass through this folder but not list it, which is enough for the child to reach
  // the data folder inside.
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::others_exec);
  // The file itself stays writable for others, so a refusal can come only from the folder, where
  // SQLite has to create its log.
  fs::permissions(path, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_write);
  fs::permissions(folder, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);

  for (const std::string& file : {path, folder + "/new.db"}) {
    std::string error = as_unprivileged_user([&] {
      std::string why;
      // Success comes back as "opened", which cannot match the expected message, so a store that
      // opens fails the check below.
      return SqliteSettingsStore::open(file, why) ? std::string("opened") : why;
    });
    EXPECT_EQ(error.rfind(file + ": its folder " + folder + " is read-only", 0), 0u) << error;
  }
  EXPECT_TRUE(read_text(path).text == before);
  EXPECT_FALSE(exists(folder + "/new.db"));
  fs::permissions(folder, fs::perms::owner_all);
}

// A value that the disk cannot take is kept, read back, and written again until it is stored.
TEST(RetryingSettingsStore, KeepsWhatCouldNotBeStoredAndWritesItAgain) {
  auto memory = std::make_unique<MemorySettingsStore>();
  // Taken before the pointer is moved. The move hands over ownership but leaves the object in
  // place, so the reference stays good as long as `store` lives.
  MemorySettingsStore& disk = *memory;
  double now = 0;
  Log log;
  // The clock is a lambda that reads `now` by reference, so the test passes time by assigning to
  // it and never sleeps.
  RetryingSettingsStore store(std::move(memory), &log, 1, [&now] { return now; });
  ASSERT_TRUE(store.set("图片名称", "a.png"));

  disk.set_fail_writes(true);
  // False means not on the disk yet. The store still answers with 42, because kept changes are
  // looked at before the wrapped store.
  EXPECT_FALSE(store.set("上传状态", "42"));
  EXPECT_FALSE(store.remove("图片名称"));
  EXPECT_TRUE(store.has("上传状态"));
  EXPECT_EQ(store.get("上传状态"), "42");
  EXPECT_FALSE(store.has("图片名称")) << "a kept removal reads as removed";
  EXPECT_EQ(store.kept_count(), 2u);
  EXPECT_FALSE(disk.has("上传状态"));
  EXPECT_TRUE(log.contains(LogLevel::error,
                           "settings: \"上传状态\" could not be stored; it is kept in memory and "
                           "written again until it is"));

  // Retried as time passes, ever less often while the disk stays full.
  now = 1;
  // The first retry is due one second after the failure. It fails as well and the wait grows to
  // two seconds, so the next is due at 3; 2.5 and 2.9 are too early, even with the disk working
  // again.
  EXPECT_FALSE(store.retry_if_due());
  now = 2.5;
  EXPECT_FALSE(store.retry_if_due());
  disk.set_fail_writes(false);
  now = 2.9;
  EXPECT_FALSE(store.retry_if_due()) << "the next try comes two seconds after the last";
  now = 3;
  EXPECT_TRUE(store.retry_if_due());
  EXPECT_EQ(disk.get("上传状态"), "42");
  EXPECT_FALSE(disk.has("图片名称"));
  EXPECT_TRUE(log.contains(LogLevel::info, "settings: \"上传状态\" is stored at last"));

  // A later write of the same key replaces what was kept.
  disk.set_fail_writes(true);
  EXPECT_FALSE(store.set("上传状态", "43"));
  disk.set_fail_writes(false);
  // Storing 44 must also drop the kept 43, or the retry() below would put the older value back
  // over it.
  EXPECT_TRUE(store.set("上传状态", "44"));
  EXPECT_EQ(store.kept_count(), 0u);
  now = 10;
  store.retry();
  EXPECT_EQ(disk.get("上传状态"), "44");
}

TEST(SqliteSettingsStore, KeepsAReserveBesideItsFileAndLogsFailedWrites) {
  testing::TempDir dir;
  std::string error;
  Log log;
  auto store = SqliteSettingsStore::open(dir / "settings.sqlite", error, &log);
  ASSERT_TRUE(store) << error;
  // The reserve is already there at its full size after open(), before anything has been set.
  EXPECT_EQ(std::filesystem::file_size(store->reserve_path()), SqliteSettingsStore::kReserveBytes);
  EXPECT_EQ(store->reserve_path(), dir / "settings.sqlite-reserve");
  ASSERT_TRUE(store->set("k", "v"));
  EXPECT_TRUE(log.lines().empty());
}

}  // namespace
// On a disk that other files have filled, a write finds room in the store's reserve; the value is
// on the disk for the next open. The disk is a 512 KB tmpfs in a mount namespace of the test's own.
TEST(SqliteSettingsStore, AFullDiskWriteGivesUpTheReserveAndIsStored) {
  SNOWY_DESKTOP_ONLY("a mount namespace of its own");
  testing::TempDir dir;
  const std::string disk = dir / "disk";
  std::filesystem::create_directories(disk);
  // The body runs in the namespace and returns its failures as text, so an empty string means that
  // it passed. The mount stays invisible outside.
  testing::IsolatedRun run = testing::run_isolated(testing::Namespace::mount, [&]() -> std::string {
    if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=512k") != 0)
      return std::string("mount: ") + std::strerror(errno);
    Log log;
    std::string error;
    auto store = SqliteSettingsStore::open(disk + "/settings.sqlite", error, &log);
    if (!store) return "open: " + error;
    if (!store->set("图片名称", "a.png")) return "a first write failed";
    int fd = ::open((disk + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    std::vector<char> block(4096, 'f');
    // Writes blocks of 4096 bytes until one no longer goes in. The reserve was made before this,
    // so it still holds space that the store can free.
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    ::close(fd);
    std::string failures;
    if (!store->set("上传状态", "42")) failures += "the write on the full disk failed\n";
    bool said = false;
    for (const LogLine& line : log.lines())
      said |= line.text.find("the disk is full; the store gave up its reserve of 65536 bytes") !=
              std::string::npos;
    if (!said) failures += "the reserve's use was not logged\n";
    if (std::filesystem::exists(store->reserve_path())) failures += "the reserve is still there\n";
    // Closes the store before the file is opened again, so that the value read back comes from the
    // disk and not from the first store.
    store.reset();
    auto reread = SqliteSettingsStore::open(disk + "/settings.sqlite", error);
    if (!reread || reread->get("上传状态") != std::optional<std::string>("42"))
      failures += "the value is not on the disk\n";
    return failures;
  });
  if (!run.ran) GTEST_SKIP() << "no mount namespace on this machine";
  EXPECT_EQ(run.failure, "");
}

}  // namespace snowy

#include "platform/services/settings_store.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/services/files.h"
#include "tests/support/temp_dir.h"

namespace snowy {
namespace {

using testing::TempDir;

std::unique_ptr<SqliteSettingsStore> open_or_fail(const std::string& path) {
  std::string error;
  auto store = SqliteSettingsStore::open(path, error);
  EXPECT_NE(store, nullptr) << error;
  EXPECT_EQ(error, "");
  return store;
}

// ---- The contract every store keeps, run against both implementations ----

struct StoreKind {
  const char* name;
  std::function<std::unique_ptr<SettingsStore>(const TempDir&)> make;
};

class SettingsContract : public ::testing::TestWithParam<StoreKind> {
 protected:
  void SetUp() override {
    store_ = GetParam().make(dir_);
    ASSERT_NE(store_, nullptr);
  }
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
  const std::string cases[][2] = {
      {"上传状态", "  0042\r\n"},
      {"图片名称", "0123456789abcdef0123456789abcdef.png"},
      {"key'; DROP TABLE settings; --", "value'); DELETE FROM settings; --"},
      {std::string("nul\0inside", 10), std::string("a\0b", 3)},
      {"emoji 🚂", "號列車即將到達"},
  };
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
  ASSERT_EQ(write_text(dir / "settings.db", ""), "");
  auto s = open_or_fail(dir / "settings.db");
  ASSERT_TRUE(s);
  EXPECT_TRUE(s->set("k", "v"));
}

// Every set() that returned before the process was killed is found after reopening.
TEST(SqliteSettings, AProcessKilledMidWriteLosesNothingAlreadyStored) {
  TempDir dir;
  const std::string path = dir / "settings.db";
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipe_fds[0]);
    std::string error;
    auto s = SqliteSettingsStore::open(path, error);
    if (!s) ::_exit(2);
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
  int confirmed = -1, i = 0;
  while (confirmed < 150 && ::read(pipe_fds[0], &i, sizeof i) == sizeof i) confirmed = i;
  ::kill(child, SIGKILL);
  while (::read(pipe_fds[0], &i, sizeof i) == sizeof i) confirmed = i;
  ::close(pipe_fds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped by itself with status " << status;
  ASSERT_GE(confirmed, 150);

  auto s = open_or_fail(path);
  ASSERT_TRUE(s);
  for (int k = 0; k <= confirmed; ++k)
    ASSERT_EQ(s->get("键" + std::to_string(k)), "值" + std::to_string(k * 7)) << k;
  int count = std::stoi(s->get("计数").value_or("-1"));
  EXPECT_GE(count, confirmed);
  EXPECT_FALSE(s->has("临时" + std::to_string(confirmed - 1)));
  EXPECT_TRUE(s->set("after", "crash"));
}

void make_sqlite_db(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

TEST(SqliteSettings, AFileThatIsNotASettingsStoreIsReportedAndLeftByteIdentical) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> make;
    const char* reason;
  };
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

}  // namespace
}  // namespace snowy

#include "platform/services/settings_store.h"

#include <sqlite3.h>
#include <unistd.h>

#include <fcntl.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/services/files.h"
#include "platform/services/log.h"

namespace snowy {

// ---- MemorySettingsStore ----

bool MemorySettingsStore::has(const std::string& key) const { return entries_.contains(key); }

std::optional<std::string> MemorySettingsStore::get(const std::string& key) const {
  auto it = entries_.find(key);
  if (it == entries_.end()) return std::nullopt;
  return it->second;
}

bool MemorySettingsStore::set(const std::string& key, const std::string& value) {
  if (fail_writes_) return false;
  entries_.insert_or_assign(key, value);
  return true;
}

bool MemorySettingsStore::remove(const std::string& key) {
  if (fail_writes_) return false;
  entries_.erase(key);
  return true;
}

// ---- RetryingSettingsStore ----

RetryingSettingsStore::RetryingSettingsStore(std::unique_ptr<SettingsStore> inner, Log* log,
                                             double retry_seconds, std::function<double()> now)
    : inner_(std::move(inner)),
      log_(log),
      retry_seconds_(retry_seconds),
      now_(std::move(now)),
      interval_(retry_seconds) {
  if (!now_)
    now_ = [] {
      return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
          .count();
    };
}

bool RetryingSettingsStore::retry_if_due() const {
  if (!kept_.empty() && now_() >= next_try_) retry();
  return kept_.empty();
}

bool RetryingSettingsStore::retry() const {
  constexpr double kLongestInterval = 60;
  for (auto it = kept_.begin(); it != kept_.end();) {
    bool stored = it->second ? inner_->set(it->first, *it->second) : inner_->remove(it->first);
    if (!stored) {
      ++it;
      continue;
    }
    if (log_ != nullptr) log_->info("settings: \"" + it->first + "\" is stored at last");
    it = kept_.erase(it);
  }
  interval_ = kept_.empty() ? retry_seconds_ : std::min(interval_ * 2, kLongestInterval);
  next_try_ = now_() + interval_;
  return kept_.empty();
}

void RetryingSettingsStore::keep(const std::string& key, std::optional<std::string> value) {
  if (kept_.empty()) {
    interval_ = retry_seconds_;
    next_try_ = now_() + interval_;
  }
  kept_.insert_or_assign(key, std::move(value));
}

bool RetryingSettingsStore::has(const std::string& key) const {
  retry_if_due();
  if (auto it = kept_.find(key); it != kept_.end()) return it->second.has_value();
  return inner_->has(key);
}

std::optional<std::string> RetryingSettingsStore::get(const std::string& key) const {
  retry_if_due();
  if (auto it = kept_.find(key); it != kept_.end()) return it->second;
  return inner_->get(key);
}

bool RetryingSettingsStore::set(const std::string& key, const std::string& value) {
  kept_.erase(key);
  retry_if_due();
  if (inner_->set(key, value)) return true;
  keep(key, value);
  if (log_ != nullptr)
    log_->error("settings: \"" + key + "\" could not be stored; it is kept in memory and " +
                "written again until it is");
  return false;
}

bool RetryingSettingsStore::remove(const std::string& key) {
  kept_.erase(key);
  retry_if_due();
  if (inner_->remove(key)) return true;
  keep(key, std::nullopt);
  if (log_ != nullptr)
    log_->error("settings: the removal of \"" + key + "\" could not be stored; it is " +
                "written again until it is");
  return false;
}

// ---- SqliteSettingsStore ----

namespace {

constexpr char kSqliteHeader[16] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f',
                                    'o', 'r', 'm', 'a', 't', ' ', '3', '\0'};
constexpr const char* kLeftUnchanged = "; the file was left unchanged";

// Resets a statement and drops its bindings when the scope ends, whatever path it takes.
class StatementUse {
 public:
  explicit StatementUse(sqlite3_stmt* stmt) : stmt_(stmt) {}
  ~StatementUse() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
  StatementUse(const StatementUse&) = delete;
  StatementUse& operator=(const StatementUse&) = delete;

 private:
  sqlite3_stmt* stmt_;
};

bool bind_text(sqlite3_stmt* stmt, int index, const std::string& text) {
  if (text.size() > static_cast<std::size_t>(INT_MAX)) return false;
  // The string outlives the step that reads the binding, so SQLite need not copy it.
  return sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()),
                           SQLITE_STATIC) == SQLITE_OK;
}

std::string column_text(sqlite3_stmt* stmt, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
  int size = sqlite3_column_bytes(stmt, column);
  if (text == nullptr || size <= 0) return {};
  return std::string(text, static_cast<std::size_t>(size));
}

bool equals_ignoring_case(const std::string& a, const char* b) {
  return sqlite3_stricmp(a.c_str(), b) == 0;
}

// Checks, without writing anything, that an existing file could be a SQLite database: either
// empty (SQLite treats it as a new database) or starting with SQLite's header.
bool check_header(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = path + ": cannot be read" + kLeftUnchanged;
    return false;
  }
  char head[sizeof kSqliteHeader] = {};
  in.read(head, sizeof head);
  std::streamsize got = in.gcount();
  if (got == 0) return true;
  if (got != static_cast<std::streamsize>(sizeof head) ||
      std::memcmp(head, kSqliteHeader, sizeof head) != 0) {
    error = path + ": not a SQLite database" + kLeftUnchanged;
    return false;
  }
  return true;
}

// Checks, reading only, that the database is empty or holds exactly our settings table.
bool check_schema(sqlite3* db, const std::string& path, std::string& error) {
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(
      db, "SELECT type, name FROM sqlite_master WHERE name NOT LIKE 'sqlite!_%' ESCAPE '!'", -1,
      &stmt, nullptr);
  bool has_table = false;
  std::vector<std::string> others;
  if (rc == SQLITE_OK) {
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      std::string type = column_text(stmt, 0), name = column_text(stmt, 1);
      if (type == "table" && name == "settings")
        has_table = true;
      else
        others.push_back(name);
    }
  }
  sqlite3_finalize(stmt);
  if (rc != SQLITE_DONE) {
    error = path + ": not a readable SQLite database (" + sqlite3_errmsg(db) + ")" + kLeftUnchanged;
    return false;
  }
  if (!others.empty()) {
    error = path + ": a SQLite database but not a settings store (it holds '" + others.front() +
            "')" + kLeftUnchanged;
    return false;
  }
  if (!has_table) return true;

  struct Column {
    std::string name, type;
    int pk;
  };
  std::vector<Column> columns;
  rc = sqlite3_prepare_v2(db, "PRAGMA table_info(settings)", -1, &stmt, nullptr);
  if (rc == SQLITE_OK) {
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
      columns.push_back({column_text(stmt, 1), column_text(stmt, 2), sqlite3_column_int(stmt, 5)});
  }
  sqlite3_finalize(stmt);
  if (rc != SQLITE_DONE) {
    error = path + ": cannot read the settings table (" + sqlite3_errmsg(db) + ")" + kLeftUnchanged;
    return false;
  }
  bool shaped = columns.size() == 2 && columns[0].name == "key" &&
                equals_ignoring_case(columns[0].type, "TEXT") && columns[0].pk == 1 &&
                columns[1].name == "value" && equals_ignoring_case(columns[1].type, "TEXT") &&
                columns[1].pk == 0;
  if (!shaped) {
    std::string found;
    for (const Column& c : columns) found += (found.empty() ? "" : ", ") + c.name + " " + c.type;
    error = path + ": the table 'settings' has the wrong shape (" + found +
            "; expected key TEXT PRIMARY KEY, value TEXT)" + kLeftUnchanged;
    return false;
  }
  return true;
}

// Runs SQLite's integrity check, reading only: every page of the file is visited, so a store
// whose pages are damaged is refused now rather than read as empty later.
bool check_integrity(sqlite3* db, const std::string& path, std::string& error) {
  sqlite3_stmt* stmt = nullptr;
  std::string verdict;
  int rc = sqlite3_prepare_v2(db, "PRAGMA integrity_check(1)", -1, &stmt, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_step(stmt);
  verdict = rc == SQLITE_ROW ? column_text(stmt, 0) : std::string(sqlite3_errmsg(db));
  sqlite3_finalize(stmt);
  if (rc == SQLITE_ROW && verdict == "ok") return true;
  error = path + ": a damaged SQLite database (the integrity check found: " + verdict + ")" +
          kLeftUnchanged;
  return false;
}

// The store writes its write-ahead log and index beside the file, so a folder it cannot write
// makes even reading a store in that mode fail: say so rather than call the file unreadable.
bool check_folder_writable(const std::string& path, std::string& error) {
  std::filesystem::path parent = std::filesystem::path(path).parent_path();
  const std::string folder = parent.empty() ? std::string(".") : parent.string();
  if (::faccessat(AT_FDCWD, folder.c_str(), W_OK, AT_EACCESS) == 0) return true;
  int err = errno;
  if (err != EACCES && err != EROFS && err != EPERM) return true;  // let SQLite say what is wrong
  error = path + ": its folder " + folder + " is read-only (" + std::strerror(err) +
          "); the store keeps its write-ahead log beside the file" + kLeftUnchanged;
  return false;
}

// Size of a file, 0 when it is missing.
std::uintmax_t size_or_zero(const std::string& path) {
  std::error_code ec;
  std::uintmax_t size = std::filesystem::file_size(path, ec);
  return ec ? 0 : size;
}

bool exec(sqlite3* db, const char* sql, const std::string& path, std::string& error) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
  error = path + ": " + (message ? message : sqlite3_errmsg(db));
  sqlite3_free(message);
  return false;
}

// The table keeps its values apart from the index of its keys, so that finding a key never reads
// a value: in a table without row ids each key shares its record with the value, and SQLite reads
// a record that spills over into further pages whole to compare the key in it.
constexpr const char* kSettingsColumns = "(key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL)";

// Stores made by earlier versions keep keys and values in one tree; they are rebuilt in the
// shape above, in one transaction, so a process killed meanwhile finds the old table intact.
bool move_values_out_of_the_key_tree(sqlite3* db, const std::string& path, std::string& error) {
  sqlite3_stmt* stmt = nullptr;
  bool without_rowid = false;
  if (sqlite3_prepare_v2(db,
                         "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = 'settings'",
                         -1, &stmt, nullptr) == SQLITE_OK &&
      sqlite3_step(stmt) == SQLITE_ROW) {
    std::string sql = column_text(stmt, 0);
    for (char& c : sql) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    without_rowid = sql.find("WITHOUT ROWID") != std::string::npos;
  }
  sqlite3_finalize(stmt);
  if (!without_rowid) return true;
  const std::string rebuild =
      std::string("BEGIN IMMEDIATE;") + "CREATE TABLE settings_by_row " + kSettingsColumns + ";" +
      "INSERT INTO settings_by_row (key, value) SELECT key, value FROM settings;"
      "DROP TABLE settings;"
      "ALTER TABLE settings_by_row RENAME TO settings;"
      "COMMIT";
  if (exec(db, rebuild.c_str(), path, error)) return true;
  sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  return false;
}

}  // namespace

std::unique_ptr<SqliteSettingsStore> SqliteSettingsStore::open(const std::string& path,
                                                               std::string& error, Log* log) {
  namespace fs = std::filesystem;
  error.clear();
  if (path.empty()) {
    error = "settings store: no file given";
    return nullptr;
  }
  std::error_code ec;
  fs::file_status status = fs::status(path, ec);
  if (fs::exists(status)) {
    if (!fs::is_regular_file(status)) {
      error = path + ": not a regular file" + kLeftUnchanged;
      return nullptr;
    }
    if (!check_header(path, error)) return nullptr;
  } else {
    fs::path parent = fs::path(path).parent_path();
    if (!parent.empty()) {
      fs::create_directories(parent, ec);
      if (ec) {
        error = path + ": cannot create its folder (" + ec.message() + ")";
        return nullptr;
      }
    }
  }

  if (!check_folder_writable(path, error)) return nullptr;

  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  // From here the store owns db, also on failure, so every early return closes it.
  std::unique_ptr<SqliteSettingsStore> store(new SqliteSettingsStore(path, db, log));
  if (rc != SQLITE_OK) {
    error = path + ": cannot be opened (" + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)) + ")";
    return nullptr;
  }
  sqlite3_busy_timeout(db, 5000);
  // Closing a store in WAL mode copies its log into the file. A log left by an earlier run stays
  // where it is until the checks have passed, so that a refused file is left as it was.
  bool keeps_log = size_or_zero(path + "-wal") > 0;
  if (keeps_log) sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  if (!check_schema(db, path, error) || !check_integrity(db, path, error)) return nullptr;
  if (keeps_log) sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
  if (sqlite3_db_readonly(db, "main") == 1) {
    error = path + ": cannot be written";
    return nullptr;
  }
  // WAL keeps each commit to one synced append; synchronous=FULL syncs it at every commit. Where
  // WAL is not available SQLite keeps its rollback journal, which FULL makes equally durable.
  sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
  if (!exec(db, "PRAGMA synchronous=FULL", path, error) ||
      !exec(db, (std::string("CREATE TABLE IF NOT EXISTS settings ") + kSettingsColumns).c_str(),
            path, error) ||
      !move_values_out_of_the_key_tree(db, path, error) || !store->prepare(error))
    return nullptr;
  store->make_reserve();
  return store;
}

SqliteSettingsStore::SqliteSettingsStore(std::string path, sqlite3* db, Log* log)
    : path_(std::move(path)), reserve_path_(path_ + "-reserve"), db_(db), log_(log) {}

// The reserve is written whole and synced, so that its blocks are really taken on the disk.
void SqliteSettingsStore::make_reserve() {
  if (size_or_zero(reserve_path_) >= kReserveBytes) return;
  std::vector<uint8_t> zeros(kReserveBytes, 0);
  if (std::string e = write_all(reserve_path_, zeros); !e.empty() && log_ != nullptr)
    log_->error(path_ + ": no reserve for a full disk could be made (" + e + ")");
}

bool SqliteSettingsStore::give_up_reserve() {
  if (!std::filesystem::exists(reserve_path_)) return false;
  if (::unlink(reserve_path_.c_str()) != 0) return false;
  if (log_ != nullptr)
    log_->error(path_ + ": the disk is full; the store gave up its reserve of " +
                std::to_string(kReserveBytes) + " bytes to make room");
  return true;
}

bool SqliteSettingsStore::step_write(sqlite3_stmt* stmt) {
  int rc = sqlite3_step(stmt);
  if (rc == SQLITE_DONE) return true;
  if (rc != SQLITE_FULL || !give_up_reserve()) return false;
  sqlite3_reset(stmt);  // the bindings stay
  return sqlite3_step(stmt) == SQLITE_DONE;
}

SqliteSettingsStore::~SqliteSettingsStore() {
  sqlite3_finalize(exists_);
  sqlite3_finalize(select_);
  sqlite3_finalize(upsert_);
  sqlite3_finalize(delete_);
  sqlite3_close_v2(db_);
}

bool SqliteSettingsStore::prepare(std::string& error) {
  const struct {
    const char* sql;
    sqlite3_stmt** stmt;
  } statements[] = {
      {"SELECT 1 FROM settings WHERE key = ?1", &exists_},
      {"SELECT value FROM settings WHERE key = ?1", &select_},
      {"INSERT INTO settings (key, value) VALUES (?1, ?2) "
       "ON CONFLICT (key) DO UPDATE SET value = excluded.value",
       &upsert_},
      {"DELETE FROM settings WHERE key = ?1", &delete_},
  };
  for (const auto& s : statements) {
    if (sqlite3_prepare_v3(db_, s.sql, -1, SQLITE_PREPARE_PERSISTENT, s.stmt, nullptr) !=
        SQLITE_OK) {
      error = path_ + ": " + sqlite3_errmsg(db_);
      return false;
    }
  }
  return true;
}

void SqliteSettingsStore::fail(const char* what) const {
  last_error_ = path_ + ": " + what + " failed (" + sqlite3_errmsg(db_) + ")";
  if (log_ != nullptr) log_->error(last_error_);
}

void SqliteSettingsStore::fail_read(const char* what, const std::string& key) const {
  last_error_ = path_ + ": " + what + " \"" + key + "\" failed (" + sqlite3_errmsg(db_) + ")";
  if (log_ != nullptr) log_->error(last_error_);
}

bool SqliteSettingsStore::has(const std::string& key) const {
  StatementUse use(exists_);
  int rc = bind_text(exists_, 1, key) ? sqlite3_step(exists_) : SQLITE_TOOBIG;
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  fail_read("has", key);
  return true;
}

std::optional<std::string> SqliteSettingsStore::get(const std::string& key) const {
  StatementUse use(select_);
  int rc = bind_text(select_, 1, key) ? sqlite3_step(select_) : SQLITE_TOOBIG;
  if (rc == SQLITE_ROW) return column_text(select_, 0);
  if (rc != SQLITE_DONE) fail_read("get", key);
  return std::nullopt;
}

bool SqliteSettingsStore::set(const std::string& key, const std::string& value) {
  StatementUse use(upsert_);
  if (!bind_text(upsert_, 1, key) || !bind_text(upsert_, 2, value) || !step_write(upsert_)) {
    fail("set");
    return false;
  }
  return true;
}

bool SqliteSettingsStore::remove(const std::string& key) {
  StatementUse use(delete_);
  if (!bind_text(delete_, 1, key) || !step_write(delete_)) {
    fail("remove");
    return false;
  }
  return true;
}

}  // namespace snowy

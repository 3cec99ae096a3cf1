#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace snowy {

class Log;

// The persistent key-value store of texts. Keys and values are UTF-8 text kept byte for byte;
// the empty string is a value, distinct from an absent key.
//
// Requires: used from the main thread only.
class SettingsStore {
 public:
  SettingsStore() = default;
  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;
  virtual ~SettingsStore() = default;

  // True when the key is stored, without reading its value. Also true when the store cannot tell
  // because a read failed (the store reports that as an error): an unreadable key is never taken
  // for an absent one, so a caller that acts on absence does nothing instead.
  virtual bool has(const std::string& key) const = 0;
  // The stored value, or nothing when the key is absent or cannot be read (see has()).
  virtual std::optional<std::string> get(const std::string& key) const = 0;
  // Stores value under key, replacing any previous value. Returns false, with the previous state
  // kept, when the value could not be stored.
  virtual bool set(const std::string& key, const std::string& value) = 0;
  // Removes key. Removing an absent key succeeds. Returns false, with the previous state kept,
  // when the removal could not be stored.
  virtual bool remove(const std::string& key) = 0;
};

// A store that lives in memory only. Writes can be made to fail, so that callers' failure paths
// can be tested.
class MemorySettingsStore : public SettingsStore {
 public:
  bool has(const std::string& key) const override;
  std::optional<std::string> get(const std::string& key) const override;
  bool set(const std::string& key, const std::string& value) override;
  bool remove(const std::string& key) override;

  // While on, set() and remove() change nothing and return false.
  void set_fail_writes(bool fail) { fail_writes_ = fail; }
  const std::map<std::string, std::string>& entries() const { return entries_; }

 private:
  std::map<std::string, std::string> entries_;
  bool fail_writes_ = false;
};

// A store in a SQLite file: one table `settings(key TEXT PRIMARY KEY, value TEXT)`. Each set()
// and remove() is its own transaction, committed with a full sync before it returns, so a
// process killed at any moment loses nothing that an earlier call reported as stored. A read or
// write that fails is written to the log at error level, naming the file and the reason.
//
// Beside the file the store keeps a reserve (PATH-reserve, kReserveBytes): room on the disk that
// it gives up when a write finds the disk full, and then tries the write again, so that the
// few bytes of a value still fit on a disk that other files have filled. The reserve is made
// again when the store is next opened with room for it.
class SqliteSettingsStore : public SettingsStore {
 public:
  static constexpr std::size_t kReserveBytes = std::size_t{64} << 10;

  // Opens the store at path, creating its folder and the file when missing. A file that is not a
  // SQLite database, a database that is not a settings store, one that fails SQLite's integrity
  // check, and a store whose folder is read-only (its write-ahead log lives beside it) are
  // refused: the file is left as it was and error names it; the result is then null. `log`
  // (may be null) receives the read errors of the store's life.
  static std::unique_ptr<SqliteSettingsStore> open(const std::string& path, std::string& error,
                                                   Log* log = nullptr);

  ~SqliteSettingsStore() override;

  bool has(const std::string& key) const override;
  std::optional<std::string> get(const std::string& key) const override;
  bool set(const std::string& key, const std::string& value) override;
  bool remove(const std::string& key) override;

  const std::string& path() const { return path_; }
  const std::string& reserve_path() const { return reserve_path_; }
  // The reason of the last failed operation, "" when none has failed.
  const std::string& last_error() const { return last_error_; }

 private:
  SqliteSettingsStore(std::string path, sqlite3* db, Log* log);
  bool prepare(std::string& error);
  void fail(const char* what) const;
  // Runs a write statement; on a full disk gives up the reserve and runs it once more.
  bool step_write(sqlite3_stmt* stmt);
  bool give_up_reserve();
  void make_reserve();
  void fail_read(const char* what, const std::string& key) const;

  std::string path_;
  std::string reserve_path_;
  sqlite3* db_ = nullptr;
  Log* log_ = nullptr;
  sqlite3_stmt* exists_ = nullptr;
  sqlite3_stmt* select_ = nullptr;
  sqlite3_stmt* upsert_ = nullptr;
  sqlite3_stmt* delete_ = nullptr;
  mutable std::string last_error_;
};

// A store that never forgets a value it was given while the app runs: a set() or remove() that
// the store beneath cannot write (a full disk) is kept in memory, answers has() and get() from
// there, and is written again on every later use of the store and on retry_if_due(), until it is
// stored: first after the retry interval, then after twice as long each time it fails again (up
// to a minute, so that a disk that stays full does not fill the log). Each kept write and its
// final storing are logged.
class RetryingSettingsStore : public SettingsStore {
 public:
  // `now` gives seconds on a steady clock (the system's by default).
  explicit RetryingSettingsStore(std::unique_ptr<SettingsStore> inner, Log* log = nullptr,
                                 double retry_seconds = 1, std::function<double()> now = {});

  bool has(const std::string& key) const override;
  std::optional<std::string> get(const std::string& key) const override;
  // False when the value could not be stored yet; it is kept and read back all the same.
  bool set(const std::string& key, const std::string& value) override;
  bool remove(const std::string& key) override;

  // Writes the kept values again if their time has come; true when none is left.
  bool retry_if_due() const;
  // Writes the kept values again now; true when none is left.
  bool retry() const;
  std::size_t kept_count() const { return kept_.size(); }
  SettingsStore& inner() { return *inner_; }

 private:
  void keep(const std::string& key, std::optional<std::string> value);

  std::unique_ptr<SettingsStore> inner_;
  Log* log_;
  double retry_seconds_;
  std::function<double()> now_;
  // Values not yet stored; nothing for a removal not yet stored.
  mutable std::map<std::string, std::optional<std::string>> kept_;
  mutable double next_try_ = 0;
  mutable double interval_ = 0;
};

}  // namespace snowy

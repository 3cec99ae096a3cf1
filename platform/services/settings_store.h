#pragma once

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
// process killed at any moment loses nothing that an earlier call reported as stored. A read that
// fails is written to the log at error level, naming the file and the reason.
class SqliteSettingsStore : public SettingsStore {
 public:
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
  // The reason of the last failed operation, "" when none has failed.
  const std::string& last_error() const { return last_error_; }

 private:
  SqliteSettingsStore(std::string path, sqlite3* db, Log* log);
  bool prepare(std::string& error);
  void fail(const char* what) const;
  void fail_read(const char* what, const std::string& key) const;

  std::string path_;
  sqlite3* db_ = nullptr;
  Log* log_ = nullptr;
  sqlite3_stmt* exists_ = nullptr;
  sqlite3_stmt* select_ = nullptr;
  sqlite3_stmt* upsert_ = nullptr;
  sqlite3_stmt* delete_ = nullptr;
  mutable std::string last_error_;
};

}  // namespace snowy

/*
 * Implements the storage interface on one SQLite file. A method takes a Lease on a pooled
 * Connection, builds Query objects on it to bind, step and read columns, and returns values copied
 * out of SQLite's memory. Changes to rows also hold `writers_`, through a Transaction when several
 * statements must succeed together or by a bare lock for a single one. The lease is declared
 * before queries and transactions, so that they are reset and ended before the connection goes
 * back to the pool. SQLite failures surface as StorageError, except where a method reports them by
 * its return value.
 */
#include "server/sqlite_storage.h"

#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "server/idle_connections.h"
#include "server/schema.h"

namespace snowy::server {
namespace {

// Wall-clock time, not a steady clock: these values are stored and must still mean something after
// a restart.
std::int64_t now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// One connection and the statements prepared on it, used by one thread at a time.
class Connection {
 public:
  // Foreign key checks and the synchronous level belong to a connection, not to the file, so they
  // have to be set on every open.
  explicit Connection(const std::string& path) {
    // NOMUTEX turns off SQLite's own locking of the connection, which therefore must not be used
    // by two threads at once; the lease gives it to one caller at a time.
    int rc =
        sqlite3_open_v2(path.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
      // SQLite may hand back a handle even when opening fails. It carries the message and must
      // still be closed; without one, the text comes from the result code alone.
      std::string why = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
      sqlite3_close(db_);
      db_ = nullptr;
      throw StorageError("cannot open the database " + path + ": " + why);
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, 10000);
    // Constant settings, no outside input: every commit durable, readers beside one writer.
    execute_script("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON;");
  }
  ~Connection() {
    // Statements go first: sqlite3_close refuses to close a connection that still has unfinalized
    // ones.
    for (auto& [sql, statement] : statements_) sqlite3_finalize(statement);
    sqlite3_close(db_);
  }
  // A copy would finalize the same statements and close the same handle a second time.
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // The statement for `sql`, prepared on first use. `sql` is always a constant of this file.
  sqlite3_stmt* prepare(const char* sql) {
    // The key is the text, not the pointer, so equal SQL shares one statement. Two live Query
    // objects with the same SQL on one connection would disturb each other's bindings and
    // position.
    auto it = statements_.find(sql);
    if (it != statements_.end()) return it->second;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) !=
        SQLITE_OK)
      fail("cannot prepare a statement");
    statements_.emplace(sql, statement);
    return statement;
  }

  // Runs constant SQL text (schema steps, settings); never text from outside.
  void execute_script(const char* sql) {
    char* message = nullptr;
    // sqlite3_exec runs every statement in the text, where prepare would compile only the first;
    // schema steps depend on this. The message is SQLite's memory, so it is copied before being
    // freed.
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
      std::string why = message ? message : "unknown error";
      sqlite3_free(message);
      throw StorageError("database error: " + why);
    }
  }

  // Call this before anything else touches the connection, as sqlite3_errmsg describes the latest
  // call. Being noreturn, it lets functions with a result end on it.
  [[noreturn]] void fail(const std::string& what) {
    throw StorageError(what + ": " + sqlite3_errmsg(db_));
  }

  sqlite3* handle() { return db_; }

 private:
  sqlite3* db_ = nullptr;
  std::unordered_map<std::string, sqlite3_stmt*> statements_;
};

// One run of a prepared statement; resets it when it goes.
class Query {
 public:
  Query(Connection& connection, const char* sql)
      : connection_(connection), statement_(connection.prepare(sql)) {}
  // The statement stays cached, so it must be left ready for its next user. The reset also ends an
  // unfinished read, which would otherwise hold on to an old view of the database, and clearing
  // drops pointers to the caller's memory.
  ~Query() {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
  }
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;

  // Parameters count from 1, while the columns read below count from 0.
  Query& bind(int index, std::int64_t value) {
    check(sqlite3_bind_int64(statement_, index, value));
    return *this;
  }
  // SQLITE_STATIC makes SQLite keep the pointer without copying, so the text must outlive the run.
  // A temporary in the same chained expression as run() lives long enough; one bound in an earlier
  // statement does not.
  Query& bind(int index, std::string_view text) {
    // An empty view may have no data at all, which SQLite would take for NULL.
    check(sqlite3_bind_text64(statement_, index, text.data() ? text.data() : "", text.size(),
                              SQLITE_STATIC, SQLITE_UTF8));
    return *this;
  }
  Query& bind_blob(int index, std::string_view bytes) {
    check(sqlite3_bind_blob64(statement_, index, bytes.data(), bytes.size(), SQLITE_STATIC));
    return *this;
  }

  // True with a row to read, false when done.
  bool step() {
    int rc = sqlite3_step(statement_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    connection_.fail("database error");
  }
  // Runs a statement that returns no row; false on a constraint violation.
  bool run_unless_constraint() {
    int rc = sqlite3_step(statement_);
    if (rc == SQLITE_DONE || rc == SQLITE_ROW) return true;
    // Extended codes keep the general one in the low byte: 1555, a primary key violation, masked
    // with 0xFF gives 19, which is SQLITE_CONSTRAINT.
    if ((rc & 0xFF) == SQLITE_CONSTRAINT) return false;
    connection_.fail("database error");
  }
  void run() {
    while (step()) {
    }
  }

  std::int64_t integer(int column) { return sqlite3_column_int64(statement_, column); }
  std::string text(int column) {
    // The text is fetched before its length, since fetching may convert the value and change the
    // byte count. The pointer is valid only until the next step or reset, hence the copy; NULL
    // becomes an empty string.
    auto* data = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    return data ? std::string(data,
                              static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)))
                : std::string();
  }
  std::string blob(int column) {
    auto* data = static_cast<const char*>(sqlite3_column_blob(statement_, column));
    return data ? std::string(data,
                              static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)))
                : std::string();
  }

 private:
  void check(int rc) {
    if (rc != SQLITE_OK) connection_.fail("cannot bind a value");
  }

  Connection& connection_;
  sqlite3_stmt* statement_;
};

// A write transaction, rolled back unless committed. Writers of one process take turns on
// `writers` first: SQLite lets one writer in at a time, and one that finds the database locked
// sleeps in steps of several milliseconds, which a queue in memory avoids.
class Transaction {
 public:
  Transaction(Connection& connection, std::mutex& writers)
      : turn_(writers), connection_(connection) {
    // IMMEDIATE takes the write lock at the start, where waiting for it is possible. A transaction
    // that began as a reader could be refused the lock halfway, after its view had gone stale.
    Query(connection_, "BEGIN IMMEDIATE").run();
  }
  ~Transaction() {
    // Calls SQLite directly and ignores the result, because a Query could throw, and this may run
    // while another exception is under way.
    if (!done_) sqlite3_exec(connection_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
  }
  void commit() {
    Query(connection_, "COMMIT").run();
    // Reached only when COMMIT succeeded; if it throws, the destructor still rolls back.
    done_ = true;
  }

 private:
  // Declared first, so it is locked before BEGIN and released after the rollback in the
  // destructor.
  std::lock_guard<std::mutex> turn_;
  Connection& connection_;
  bool done_ = false;
};

// Columns are read by position and must match the order in ENTRY_SELECT.
Entry read_entry(Query& query) {
  Entry entry;
  entry.number = query.integer(0);
  entry.texts.name = query.text(1);
  entry.texts.image_name = query.text(2);
  entry.texts.introduction = query.text(3);
  entry.texts.user_name = query.text(4);
  entry.texts.school = query.text(5);
  entry.texts.age = query.text(6);
  entry.picture_hash = query.text(7);
  entry.map = query.text(8);
  // A state name this program does not know reads as refused, so such an entry does not pass for a
  // published one.
  entry.state = state_from_name(query.text(9)).value_or(EntryState::refused);
  entry.created_at = query.integer(10);
  return entry;
}

// A macro, so that the compiler can join it with the literal that follows into one constant. The
// blank at the end keeps "entries" apart from "WHERE".
#define ENTRY_SELECT                                                                           \
  "SELECT number, name, image_name, introduction, user_name, school, age, picture_hash, map, " \
  "state, created_at FROM entries "

class SqliteStorage final : public Storage {
 public:
  explicit SqliteStorage(std::string path) : path_(std::move(path)) {
    std::error_code ec;
    std::filesystem::path parent = std::filesystem::path(path_).parent_path();
    // The error code is ignored here: if the directory could not be made, opening the file on the
    // next line fails and says so.
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    release(std::make_unique<Connection>(path_));  // fails here, at start, when it cannot open
  }

  void migrate() override {
    Lease c(*this);
    c->execute_script(
        "CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, "
        "applied_at INTEGER NOT NULL)");
    for (const SchemaStep& step : sqlite_schema_steps()) {
      // One transaction for each step: a failure keeps the steps before it and leaves no half of
      // its own.
      Transaction transaction(*c, writers_);
      Query applied(*c, "SELECT 1 FROM schema_migrations WHERE version = ?");
      // Checked under the write lock, so of two processes starting together the second sees the
      // first one's row. The `continue` leaves through the rollback, with nothing to undo.
      if (applied.bind(1, step.version).step()) continue;
      c->execute_script(step.sql);
      Query(*c, "INSERT INTO schema_migrations (version, applied_at) VALUES (?, ?)")
          .bind(1, step.version)
          .bind(2, now_seconds())
          .run();
      transaction.commit();
    }
  }

  int schema_version() override {
    Lease c(*this);
    // MAX over an empty table is NULL, which COALESCE turns into 0. The table itself comes from
    // migrate; before that, preparing this statement throws.
    Query query(*c, "SELECT COALESCE(MAX(version), 0) FROM schema_migrations");
    return query.step() ? static_cast<int>(query.integer(0)) : 0;
  }

  // draw_number is called inside the write transaction with `writers_` held, so it must not call a
  // writing method of this storage, which would wait for itself.
  std::int64_t add_entry(const NewEntry& entry,
                         const std::function<std::int64_t()>& draw_number) override {
    Lease c(*this);
    Transaction transaction(*c, writers_);
    // The picture goes in first because the entry's foreign key needs it. A picture already stored
    // under the same hash is left as it is, thumbnail included.
    Query(*c,
          "INSERT INTO pictures (hash, content_type, bytes) VALUES (?, ?, ?) "
          "ON CONFLICT (hash) DO NOTHING")
        .bind(1, entry.picture_hash)
        .bind(2, entry.picture_type)
        .bind_blob(3, entry.picture)
        .run();
    // A number already taken fails only its own INSERT; the transaction goes on and another number
    // is drawn. Taking the highest `seq` plus one is free of races because the write lock is held:
    // after 1, 2 and 7 comes 8, and the first entry gets 1.
    for (int attempt = 0; attempt < 64; ++attempt) {
      const std::int64_t number = draw_number();
      Query insert(*c,
                   "INSERT INTO entries (number, name, image_name, introduction, user_name, "
                   "school, age, picture_hash, map, state, created_at, seq) "
                   "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                   "(SELECT COALESCE(MAX(seq), 0) + 1 FROM entries))");
      insert.bind(1, number)
          .bind(2, entry.texts.name)
          .bind(3, entry.texts.image_name)
          .bind(4, entry.texts.introduction)
          .bind(5, entry.texts.user_name)
          .bind(6, entry.texts.school)
          .bind(7, entry.texts.age)
          .bind(8, entry.picture_hash)
          .bind(9, entry.map)
          .bind(10, state_name(entry.state))
          .bind(11, now_seconds());
      if (insert.run_unless_constraint()) {
        transaction.commit();
        return number;
      }
    }
    // Leaving by this exception rolls back the picture as well, so none is kept without its entry.
    throw StorageError("no free entry number was drawn");
  }

  std::optional<Entry> entry(std::int64_t number) override {
    Lease c(*this);
    Query query(*c, ENTRY_SELECT "WHERE number = ?");
    if (!query.bind(1, number).step()) return std::nullopt;
    return read_entry(query);
  }

  // Prefers an entry other than `avoid`. `pick` gets the number of candidates and returns how many
  // to skip, from 0 to one less than that. With 10, 20 and 30 published and 20 avoided, pick(2)
  // returning 1 gives entry 30.
  std::optional<Entry> random_published(
      std::int64_t avoid, const std::function<std::int64_t(std::int64_t)>& pick) override {
    Lease c(*this);
    std::int64_t others = 0;
    {
      Query count(*c, "SELECT COUNT(*) FROM entries WHERE state = 'published' AND number <> ?");
      if (count.bind(1, avoid).step()) others = count.integer(0);
    }
    if (others > 0) {
      // Ordering by number follows the index on (state, number), so no sort is needed for the
      // offset.
      Query query(*c, ENTRY_SELECT
                  "WHERE state = 'published' AND number <> ? ORDER BY number LIMIT 1 OFFSET ?");
      if (query.bind(1, avoid).bind(2, pick(others)).step()) return read_entry(query);
    }
    // Reached when there is no other entry, or when the chosen one went between the two queries,
    // which are not in one transaction. The avoided entry is then better than none, if it is
    // published.
    Query query(*c, ENTRY_SELECT "WHERE state = 'published' AND number = ?");
    if (query.bind(1, avoid).step()) return read_entry(query);
    return std::nullopt;
  }

  std::optional<Picture> picture(std::string_view hash, bool any_state) override {
    Lease c(*this);
    // Several entries may share a picture, so one pending or published entry is enough to show it,
    // even if another is hidden. `any_state` is bound as 1 or 0 and skips that test.
    Query query(*c,
                "SELECT p.content_type, p.bytes FROM pictures p WHERE p.hash = ? AND "
                "(? OR EXISTS (SELECT 1 FROM entries e WHERE e.picture_hash = p.hash AND "
                "e.state IN ('pending', 'published')))");
    if (!query.bind(1, hash).bind(2, std::int64_t{any_state}).step()) return std::nullopt;
    return Picture{query.text(0), query.blob(1)};
  }

  std::optional<std::string> thumbnail(std::string_view hash) override {
    Lease c(*this);
    // An unknown picture and one without a thumbnail yet both give no value.
    Query query(*c, "SELECT thumbnail FROM pictures WHERE hash = ? AND thumbnail IS NOT NULL");
    if (!query.bind(1, hash).step()) return std::nullopt;
    return query.blob(0);
  }

  void store_thumbnail(std::string_view hash, std::string_view png) override {
    Lease c(*this);
    std::lock_guard turn(writers_);
    // The NULL test makes the first thumbnail stay when two requests have made one at the same
    // time.
    Query(*c, "UPDATE pictures SET thumbnail = ? WHERE hash = ? AND thumbnail IS NULL")
        .bind_blob(1, png)
        .bind(2, hash)
        .run();
  }

  bool set_state(std::int64_t number, EntryState state, std::string_view actor) override {
    return change(number, actor, "state", state_name(state),
                  "UPDATE entries SET state = ? WHERE number = ?");
  }

  bool set_map(std::int64_t number, std::string_view map, std::string_view actor) override {
    return change(number, actor, "map", map, "UPDATE entries SET map = ? WHERE number = ?");
  }

  void audit(const AuditRecord& record) override {
    Lease c(*this);
    std::lock_guard turn(writers_);
    insert_audit(*c, record);
  }

  std::vector<Entry> find_entries(const EntryQuery& query) override {
    Lease c(*this);
    std::int64_t number = -1;
    // Eighteen digits at most reach 999999999999999999, which fits in 64 bits, so stoll cannot
    // overflow. Other text leaves -1 and is matched against the names alone.
    if (!query.text.empty() && query.text.size() <= 18 &&
        query.text.find_first_not_of("0123456789") == std::string::npos)
      number = std::stoll(query.text);
    // An empty text or state switches its condition off. instr looks for the text literally, so %
    // and _ are no wildcards. A search for "42" finds entry 42 and also names containing 42.
    Query find(*c, ENTRY_SELECT
               "WHERE (? = '' OR number = ? OR instr(name, ?) > 0 OR instr(user_name, ?) > 0 "
               "OR instr(school, ?) > 0) AND (? = '' OR state = ?) "
               "ORDER BY seq DESC LIMIT ?");
    const std::string_view state = query.state ? state_name(*query.state) : std::string_view();
    find.bind(1, query.text)
        .bind(2, number)
        .bind(3, query.text)
        .bind(4, query.text)
        .bind(5, query.text)
        .bind(6, state)
        .bind(7, state)
        .bind(8, std::int64_t{query.limit});
    std::vector<Entry> entries;
    while (find.step()) entries.push_back(read_entry(find));
    return entries;
  }

  std::vector<AuditRecord> audit_log(int limit) override {
    Lease c(*this);
    // Ordered by id, the order of insertion, as several records may share a second. A negative
    // limit means no limit to SQLite.
    Query query(*c, "SELECT at, actor, action, number, detail FROM audit ORDER BY id DESC LIMIT ?");
    query.bind(1, std::int64_t{limit});
    std::vector<AuditRecord> records;
    while (query.step())
      records.push_back(
          {query.integer(0), query.text(1), query.text(2), query.integer(3), query.text(4)});
    return records;
  }

  void save_session(std::string_view id_hash, const StoredSession& session,
                    std::int64_t now) override {
    Lease c(*this);
    Transaction transaction(*c, writers_);
    // Clearing expired sessions at each login keeps the table small without a separate job.
    Query(*c, "DELETE FROM admin_sessions WHERE expires_at <= ?").bind(1, now).run();
    Query(*c, "INSERT INTO admin_sessions (id_hash, csrf_token, expires_at) VALUES (?, ?, ?)")
        .bind(1, id_hash)
        .bind(2, session.csrf_token)
        .bind(3, session.expires_at)
        .run();
    transaction.commit();
  }

  std::optional<StoredSession> session(std::string_view id_hash, std::int64_t now) override {
    Lease c(*this);
    // The opposite of the test that deletes: a session expiring at 1000 is found at 999 and no
    // longer at 1000, whether or not its row is still there.
    Query query(*c,
                "SELECT csrf_token, expires_at FROM admin_sessions WHERE id_hash = ? AND "
                "expires_at > ?");
    if (!query.bind(1, id_hash).bind(2, now).step()) return std::nullopt;
    return StoredSession{query.text(0), query.integer(1)};
  }

  void delete_session(std::string_view id_hash) override {
    Lease c(*this);
    std::lock_guard turn(writers_);
    Query(*c, "DELETE FROM admin_sessions WHERE id_hash = ?").bind(1, id_hash).run();
  }

  std::int64_t entry_count() override {
    Lease c(*this);
    Query query(*c, "SELECT COUNT(*) FROM entries");
    return query.step() ? query.integer(0) : 0;
  }

  std::string backup(const std::string& path) override {
    // An existing file is refused, which also means that the removal after a failure below deletes
    // only what this call created.
    if (std::filesystem::exists(path)) return path + " exists already; choose a new file";
    sqlite3* target = nullptr;
    if (sqlite3_open_v2(path.c_str(), &target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK) {
      std::string why = target ? sqlite3_errmsg(target) : "out of memory";
      sqlite3_close(target);
      return "cannot create " + path + ": " + why;
    }
    Lease c(*this);
    // Errors of the copy are recorded on the target connection, so the message is read from there.
    sqlite3_backup* copy = sqlite3_backup_init(target, "main", c->handle(), "main");
    std::string error;
    if (copy == nullptr) {
      error = sqlite3_errmsg(target);
    } else {
      // OK means that pages remain, and the next step follows at once. Busy or locked is temporary
      // and is tried again after 10 ms, without a limit on attempts. Anything else ends the loop,
      // and only DONE is success.
      int rc;
      // A few pages at a time, so that uploads go on committing while the copy is made.
      while ((rc = sqlite3_backup_step(copy, 256)) == SQLITE_OK || rc == SQLITE_BUSY ||
             rc == SQLITE_LOCKED)
        if (rc != SQLITE_OK) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (rc != SQLITE_DONE) error = sqlite3_errstr(rc);
      sqlite3_backup_finish(copy);
    }
    sqlite3_close(target);
    if (!error.empty()) {
      // A partial copy must not be mistaken for a backup, so it is removed once its handle is
      // closed.
      std::filesystem::remove(path);
      return "the backup failed: " + error;
    }
    return "";
  }

  bool healthy() override {
    // Taking the lease is inside the try, because it may have to open a connection and fail there.
    try {
      Lease c(*this);
      Query query(*c, "SELECT 1");
      return query.step();
    } catch (const StorageError&) {
      return false;
    }
  }

 private:
  // A connection taken from the pool for the time of one call.
  class Lease {
   public:
    explicit Lease(SqliteStorage& storage) : storage_(storage), connection_(storage.take()) {}
    // Runs on exceptions too, so a failed call still returns its connection.
    ~Lease() { storage_.release(std::move(connection_)); }
    Connection* operator->() { return connection_.get(); }
    Connection& operator*() { return *connection_; }

   private:
    SqliteStorage& storage_;
    std::unique_ptr<Connection> connection_;
  };

  std::unique_ptr<Connection> take() {
    // The pool gets a way to open a further connection, which goes through the same constructor
    // and settings as the first.
    return idle_.take([this] { return std::make_unique<Connection>(path_); });
  }

  void release(std::unique_ptr<Connection> connection) { idle_.release(std::move(connection)); }

  void insert_audit(Connection& c, const AuditRecord& record) {
    // A time of 0 stands for now.
    Query(c, "INSERT INTO audit (at, actor, action, number, detail) VALUES (?, ?, ?, ?, ?)")
        .bind(1, record.at ? record.at : now_seconds())
        .bind(2, record.actor)
        .bind(3, record.action)
        .bind(4, record.number)
        .bind(5, record.detail)
        .run();
  }

  // Changes one column and records it in the audit table in one transaction, so neither is kept
  // without the other. `update_sql` must take the value as its first parameter and the entry
  // number as its second.
  bool change(std::int64_t number, std::string_view actor, std::string_view action,
              std::string_view value, const char* update_sql) {
    Lease c(*this);
    Transaction transaction(*c, writers_);
    Query(*c, update_sql).bind(1, value).bind(2, number).run();
    // Read before the audit insert, which would replace the count. SQLite counts matched rows even
    // if the value stays the same, so 0 means that no entry has this number.
    if (sqlite3_changes(c->handle()) == 0) return false;
    insert_audit(*c, {0, std::string(actor), std::string(action), number, std::string(value)});
    transaction.commit();
    return true;
  }

  const std::string path_;
  // Orders the writers of this object only; other processes are held off by SQLite's file lock and
  // the busy timeout.
  std::mutex writers_;
  IdleConnections<Connection> idle_;
};

}  // namespace

std::unique_ptr<Storage> open_sqlite_storage(const std::string& path) {
  return std::make_unique<SqliteStorage>(path);
}

}  // namespace snowy::server

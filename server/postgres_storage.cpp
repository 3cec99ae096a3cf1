/*
 * Keeps contest entries, their pictures, admin sessions and an audit trail in PostgreSQL tables. A
 * call that needs the database takes a connection out of the idle pool through Lease, sends its
 * SQL through Connection and turns the rows into plain values before the lease ends. Writes that
 * belong together go into a Transaction declared after the lease, so it is finished before the
 * connection goes back. A failed statement surfaces as StorageError. The tables come from
 * migrate(), which has to run before the calls that read or write them.
 */
#include "server/postgres_storage.h"

#include <libpq-fe.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <set>
#include <vector>

#include "server/idle_connections.h"
#include "server/schema.h"

namespace snowy::server {
namespace {

// Any two server processes migrating at once take turns on this lock.
constexpr const char* kMigrationLock = "SELECT pg_advisory_lock(731974)";
// An advisory lock belongs to the database session that took it, so the unlock must run on the
// same connection and name the same key.
constexpr const char* kMigrationUnlock = "SELECT pg_advisory_unlock(731974)";

std::int64_t now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

struct ResultFree {
  void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultFree>;

// A statement parameter: text, or bytes sent in binary.
struct Param {
  Param(std::string_view text) : value(text) {}  // NOLINT: parameters read as their values
  Param(const std::string& text) : value(text) {}
  Param(const char* text) : value(text) {}
  static Param bytes(std::string_view data) {
    Param p(data);
    p.binary = true;
    return p;
  }
  // Borrowed, not copied. Callers may pass temporaries such as std::to_string(number), because
  // those live until the whole run() call has returned.
  std::string_view value;
  bool binary = false;
};

// One connection and the names of the statements prepared on it; used by one thread at a time.
class Connection {
 public:
  explicit Connection(const std::string& url) : conn_(PQconnectdb(url.c_str())) {
    // PQconnectdb returns an object even when connecting failed, and null only when memory ran
    // out. The destructor does not run for a constructor that throws, so the failed connection is
    // finished here, after its message is copied, since PQfinish frees that message too.
    if (conn_ == nullptr || PQstatus(conn_) != CONNECTION_OK) {
      // The message names host and user, never the URL, which may hold a password.
      std::string why = conn_ ? PQerrorMessage(conn_) : "out of memory";
      PQfinish(conn_);
      conn_ = nullptr;
      throw StorageError("cannot connect to the PostgreSQL database: " + why);
    }
    // Keeps notices, such as the one CREATE TABLE IF NOT EXISTS gives for an existing table, from
    // being printed to standard error by libpq.
    execute("SET client_min_messages = warning");
  }
  ~Connection() { PQfinish(conn_); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Tells what libpq knows from the last exchange and sends nothing itself: a connection cut while
  // idle looks whole until a statement fails on it.
  bool broken() const { return PQstatus(conn_) != CONNECTION_OK; }

  // Runs a constant statement of this file without parameters (transaction control, schema).
  void execute(const char* sql) {
    Result result(PQexec(conn_, sql));
    check(result.get(), sql);
  }

  // Runs the statement `sql` prepared once under `name` on this connection, with `params`.
  Result run(const char* name, const char* sql, std::initializer_list<Param> params,
             bool binary_result = false) {
    // The lookup goes by name alone and `sql` is not sent again after the first call, so a name
    // must stand for one SQL text. It is noted only after a successful prepare, so a failed one is
    // tried again. No parameter types are given; the server infers them from the SQL.
    if (!prepared_.contains(name)) {
      Result prepared(PQprepare(conn_, name, sql, static_cast<int>(params.size()), nullptr));
      check(prepared.get(), name);
      prepared_.insert(name);
    }
    std::vector<const char*> values;
    std::vector<int> lengths, formats;
    for (const Param& p : params) {
      // libpq sends a null pointer as SQL NULL. An empty view may hold one, so it is replaced by
      // an empty string.
      values.push_back(p.value.data() ? p.value.data() : "");
      lengths.push_back(static_cast<int>(p.value.size()));
      formats.push_back(p.binary ? 1 : 0);
    }
    // Text parameters go with their lengths too: they need no terminating zero.
    std::vector<std::string> texts;
    // The reserve keeps the strings in place: if the vector grew, short strings stored inside
    // their objects would move and the pointers already put into `values` would dangle.
    texts.reserve(params.size());
    std::size_t i = 0;
    for (const Param& p : params) {
      // libpq reads a text parameter up to its terminating zero, which a string_view need not
      // have, so text is copied into a std::string. Binary parameters keep pointing at the
      // caller's bytes and go by their length.
      if (!p.binary) {
        texts.emplace_back(p.value);
        values[i] = texts.back().c_str();
      }
      ++i;
    }
    // The result format covers all columns at once. integer() parses decimal text, so a query read
    // with it must not ask for a binary result.
    Result result(PQexecPrepared(conn_, name, static_cast<int>(values.size()), values.data(),
                                 lengths.data(), formats.data(), binary_result ? 1 : 0));
    check(result.get(), name);
    return result;
  }

 private:
  // A null result means libpq could not even build one and counts as a fatal error. `what` is the
  // SQL text for execute() and the statement name for run().
  void check(PGresult* result, const char* what) {
    const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return;
    throw StorageError(std::string("database error in ") + what + ": " + PQerrorMessage(conn_));
  }

  PGconn* conn_;
  // Prepared statements live in the database session, so a new connection starts with an empty set
  // and prepares again.
  std::set<std::string> prepared_;
};

// Uses the reported length, so binary values with zero bytes survive whole. SQL NULL comes back as
// an empty string, the same as an empty text.
std::string text(PGresult* r, int row, int column) {
  return std::string(PQgetvalue(r, row, column),
                     static_cast<std::size_t>(PQgetlength(r, row, column)));
}

// An empty text makes stoll throw, so this is for columns and aggregates that are not NULL.
std::int64_t integer(PGresult* r, int row, int column) { return std::stoll(text(r, row, column)); }

// A macro rather than a constant, so that the WHERE clauses can be joined to it as adjacent
// literals. read_entry() reads these columns by position: change the order in both places.
#define ENTRY_SELECT                                                                           \
  "SELECT number, name, image_name, introduction, user_name, school, age, picture_hash, map, " \
  "state, created_at FROM entries "

Entry read_entry(PGresult* r, int row) {
  Entry entry;
  entry.number = integer(r, row, 0);
  entry.texts.name = text(r, row, 1);
  entry.texts.image_name = text(r, row, 2);
  entry.texts.introduction = text(r, row, 3);
  entry.texts.user_name = text(r, row, 4);
  entry.texts.school = text(r, row, 5);
  entry.texts.age = text(r, row, 6);
  entry.picture_hash = text(r, row, 7);
  entry.map = text(r, row, 8);
  // A state name this program does not know reads as refused, so such an entry is not taken for a
  // published one.
  entry.state = state_from_name(text(r, row, 9)).value_or(EntryState::refused);
  entry.created_at = integer(r, row, 10);
  return entry;
}

std::optional<Entry> first_entry(const Result& r) {
  if (PQntuples(r.get()) == 0) return std::nullopt;
  return read_entry(r.get(), 0);
}

class PostgresStorage final : public Storage {
 public:
  // Connects once right away, so a wrong address or password throws here rather than at the first
  // request. The connection then waits in the pool.
  explicit PostgresStorage(std::string url) : url_(std::move(url)) {
    release(std::make_unique<Connection>(url_));
  }

  void migrate() override {
    Lease c(*this);
    // Taken before the versions are read: a second process waits here and then finds the first
    // one's steps recorded. With versions 1 and 2 recorded and steps 1 to 3 known, just step 3
    // runs.
    c->execute(kMigrationLock);
    try {
      c->execute(
          "CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, "
          "applied_at BIGINT NOT NULL)");
      for (const SchemaStep& step : postgres_schema_steps()) {
        const std::string version = std::to_string(step.version);
        Result applied =
            c->run("applied", "SELECT 1 FROM schema_migrations WHERE version = $1", {version});
        if (PQntuples(applied.get()) > 0) continue;
        // The step and the row that records it commit together, so a step that fails halfway
        // leaves neither its tables nor its version behind.
        c->execute("BEGIN");
        try {
          c->execute(step.sql);
          c->run("record_version",
                 "INSERT INTO schema_migrations (version, applied_at) VALUES ($1, $2)",
                 {version, std::to_string(now_seconds())});
          c->execute("COMMIT");
        } catch (...) {
          // After an error PostgreSQL refuses further statements until the transaction ends, and
          // the unlock in the outer handler is one of them.
          c->execute("ROLLBACK");
          throw;
        }
      }
    } catch (...) {
      c->execute(kMigrationUnlock);
      throw;
    }
    c->execute(kMigrationUnlock);
  }

  int schema_version() override {
    Lease c(*this);
    // An empty table gives version 0. The table itself must exist, so migrate() comes first.
    Result r = c->run("version", "SELECT COALESCE(MAX(version), 0) FROM schema_migrations", {});
    return static_cast<int>(integer(r.get(), 0, 0));
  }

  std::int64_t add_entry(const NewEntry& entry,
                         const std::function<std::int64_t()>& draw_number) override {
    Lease c(*this);
    Transaction transaction(*c);
    // Entries with the same picture share one row, keyed by its hash. If no number is found below,
    // the rollback takes a newly added picture away again.
    c->run("add_picture",
           "INSERT INTO pictures (hash, content_type, bytes) VALUES ($1, $2, $3) "
           "ON CONFLICT (hash) DO NOTHING",
           {entry.picture_hash, entry.picture_type, Param::bytes(entry.picture)});
    const std::string created = std::to_string(now_seconds());
    // A taken number is not an error, which would abort the transaction, but an insert that
    // returns no row. If 17 is taken and the next draw, 42, is free, the second round returns 42.
    // After 64 taken numbers the call gives up.
    for (int attempt = 0; attempt < 64; ++attempt) {
      const std::int64_t number = draw_number();
      Result inserted = c->run(
          "add_entry",
          "INSERT INTO entries (number, name, image_name, introduction, user_name, school, age, "
          "picture_hash, map, state, created_at) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, "
          "$10, $11) ON CONFLICT (number) DO NOTHING RETURNING number",
          {std::to_string(number), entry.texts.name, entry.texts.image_name,
           entry.texts.introduction, entry.texts.user_name, entry.texts.school, entry.texts.age,
           entry.picture_hash, entry.map, state_name(entry.state), created});
      if (PQntuples(inserted.get()) == 1) {
        transaction.commit();
        return number;
      }
    }
    throw StorageError("no free entry number was drawn");
  }

  std::optional<Entry> entry(std::int64_t number) override {
    Lease c(*this);
    return first_entry(c->run("entry", ENTRY_SELECT "WHERE number = $1", {std::to_string(number)}));
  }

  std::optional<Entry> random_published(
      std::int64_t avoid, const std::function<std::int64_t(std::int64_t)>& pick) override {
    Lease c(*this);
    const std::string avoided = std::to_string(avoid);
    // The count is the range for `pick`, whose result becomes the OFFSET: with 3 other entries it
    // must give 0 to 2, and 2 means the third by number. If entries are withdrawn between the two
    // queries, the offset may find no row, and the search falls through to the avoided entry, as
    // it does when that is the only published one.
    const std::int64_t others = integer(
        c->run("published_count",
               "SELECT COUNT(*) FROM entries WHERE state = 'published' AND number <> $1", {avoided})
            .get(),
        0, 0);
    if (others > 0) {
      if (auto e = first_entry(c->run("published_at",
                                      ENTRY_SELECT "WHERE state = 'published' AND number <> $1 "
                                                   "ORDER BY number LIMIT 1 OFFSET $2",
                                      {avoided, std::to_string(pick(others))})))
        return e;
    }
    return first_entry(c->run("published_avoided",
                              ENTRY_SELECT "WHERE state = 'published' AND number = $1", {avoided}));
  }

  std::optional<Picture> picture(std::string_view hash, bool any_state) override {
    Lease c(*this);
    // Without `any_state`, a picture is given out while at least one entry using it is pending or
    // published; a refused entry does not hide a picture that another such entry shares.
    Result r = c->run("picture",
                      "SELECT p.content_type, p.bytes FROM pictures p WHERE p.hash = $1 AND "
                      "($2::boolean OR EXISTS (SELECT 1 FROM entries e WHERE e.picture_hash = "
                      "p.hash AND e.state IN ('pending', 'published')))",
                      {hash, any_state ? "true" : "false"}, true);
    if (PQntuples(r.get()) == 0) return std::nullopt;
    return Picture{text(r.get(), 0, 0), text(r.get(), 0, 1)};  // binary: the bytes as they are
  }

  std::optional<std::string> thumbnail(std::string_view hash) override {
    Lease c(*this);
    // No value means either an unknown hash or a thumbnail not yet stored.
    Result r = c->run("thumbnail",
                      "SELECT thumbnail FROM pictures WHERE hash = $1 AND thumbnail IS NOT NULL",
                      {hash}, true);
    if (PQntuples(r.get()) == 0) return std::nullopt;
    return text(r.get(), 0, 0);
  }

  void store_thumbnail(std::string_view hash, std::string_view png) override {
    Lease c(*this);
    // The first thumbnail stored stays. When two processes make the same one, the later update
    // matches no row and changes nothing.
    c->run("store_thumbnail",
           "UPDATE pictures SET thumbnail = $1 WHERE hash = $2 AND thumbnail IS NULL",
           {Param::bytes(png), hash});
  }

  bool set_state(std::int64_t number, EntryState state, std::string_view actor) override {
    return change(number, actor, "state", state_name(state), "set_state",
                  "UPDATE entries SET state = $1 WHERE number = $2");
  }

  bool set_map(std::int64_t number, std::string_view map, std::string_view actor) override {
    return change(number, actor, "map", map, "set_map",
                  "UPDATE entries SET map = $1 WHERE number = $2");
  }

  void audit(const AuditRecord& record) override {
    Lease c(*this);
    insert_audit(*c, record);
  }

  std::vector<Entry> find_entries(const EntryQuery& query) override {
    Lease c(*this);
    // -1 stands for a search text that is no number. Up to 18 digits always fit in 64 bits, so
    // stoll cannot overflow. "42" finds entry 42 and also names containing "42"; strpos compares
    // literally, so % and _ are ordinary characters.
    std::int64_t number = -1;
    if (!query.text.empty() && query.text.size() <= 18 &&
        query.text.find_first_not_of("0123456789") == std::string::npos)
      number = std::stoll(query.text);
    const std::string_view state = query.state ? state_name(*query.state) : std::string_view();
    Result r = c->run("find_entries",
                      ENTRY_SELECT
                      "WHERE ($1 = '' OR number = $2 OR strpos(name, $1) > 0 OR "
                      "strpos(user_name, $1) > 0 OR strpos(school, $1) > 0) AND "
                      "($3 = '' OR state = $3) ORDER BY seq DESC LIMIT $4",
                      {query.text, std::to_string(number), state, std::to_string(query.limit)});
    std::vector<Entry> entries;
    for (int row = 0; row < PQntuples(r.get()); ++row) entries.push_back(read_entry(r.get(), row));
    return entries;
  }

  std::vector<AuditRecord> audit_log(int limit) override {
    Lease c(*this);
    Result r = c->run("audit_log",
                      "SELECT at, actor, action, number, detail FROM audit ORDER BY id DESC "
                      "LIMIT $1",
                      {std::to_string(limit)});
    std::vector<AuditRecord> records;
    for (int row = 0; row < PQntuples(r.get()); ++row)
      records.push_back({integer(r.get(), row, 0), text(r.get(), row, 1), text(r.get(), row, 2),
                         integer(r.get(), row, 3), text(r.get(), row, 4)});
    return records;
  }

  void save_session(std::string_view id_hash, const StoredSession& session,
                    std::int64_t now) override {
    Lease c(*this);
    Transaction transaction(*c);
    // Old sessions are cleared whenever a new one is saved. A session with expires_at equal to now
    // counts as over, here and in session().
    c->run("expire_sessions", "DELETE FROM admin_sessions WHERE expires_at <= $1",
           {std::to_string(now)});
    c->run("save_session",
           "INSERT INTO admin_sessions (id_hash, csrf_token, expires_at) VALUES ($1, $2, $3)",
           {id_hash, session.csrf_token, std::to_string(session.expires_at)});
    transaction.commit();
  }

  std::optional<StoredSession> session(std::string_view id_hash, std::int64_t now) override {
    Lease c(*this);
    Result r = c->run("session",
                      "SELECT csrf_token, expires_at FROM admin_sessions WHERE id_hash = $1 AND "
                      "expires_at > $2",
                      {id_hash, std::to_string(now)});
    if (PQntuples(r.get()) == 0) return std::nullopt;
    return StoredSession{text(r.get(), 0, 0), integer(r.get(), 0, 1)};
  }

  void delete_session(std::string_view id_hash) override {
    Lease c(*this);
    c->run("delete_session", "DELETE FROM admin_sessions WHERE id_hash = $1", {id_hash});
  }

  std::int64_t entry_count() override {
    Lease c(*this);
    return integer(c->run("count", "SELECT COUNT(*) FROM entries", {}).get(), 0, 0);
  }

  std::string backup(const std::string&) override {
    // The text is returned as an error, so the caller reports a failed backup.
    return "a PostgreSQL database is backed up with pg_dump (see the README)";
  }

  bool healthy() override {
    try {
      // The lease is inside the try because it may have to connect, and that throws StorageError
      // as well.
      Lease c(*this);
      c->run("health", "SELECT 1", {});
      return true;
    } catch (const StorageError&) {
      return false;
    }
  }

 private:
  class Lease {
   public:
    explicit Lease(PostgresStorage& storage) : storage_(storage), connection_(storage.take()) {}
    // A connection that broke (the database restarted) is dropped; the next call connects anew.
    ~Lease() {
      if (!connection_->broken()) storage_.release(std::move(connection_));
    }
    Connection* operator->() { return connection_.get(); }
    Connection& operator*() { return *connection_; }

   private:
    PostgresStorage& storage_;
    std::unique_ptr<Connection> connection_;
  };

  // Rolls back when left by an exception or an early return, unless commit() succeeded. The
  // destructor swallows the rollback's own failure, because an exception leaving a destructor
  // would end the process.
  class Transaction {
   public:
    explicit Transaction(Connection& c) : c_(c) { c_.execute("BEGIN"); }
    ~Transaction() {
      if (!done_) {
        try {
          c_.execute("ROLLBACK");
        } catch (const StorageError&) {
        }
      }
    }
    void commit() {
      c_.execute("COMMIT");
      // Set after COMMIT has succeeded, so a failed commit is still followed by a rollback.
      done_ = true;
    }

   private:
    Connection& c_;
    bool done_ = false;
  };

  std::unique_ptr<Connection> take() {
    return idle_.take([this] { return std::make_unique<Connection>(url_); });
  }

  void release(std::unique_ptr<Connection> c) { idle_.release(std::move(c)); }

  // Works on the caller's connection, so the record can be part of the caller's transaction. A
  // time of 0 means now.
  void insert_audit(Connection& c, const AuditRecord& record) {
    c.run("audit",
          "INSERT INTO audit (at, actor, action, number, detail) VALUES ($1, $2, $3, $4, $5)",
          {std::to_string(record.at ? record.at : now_seconds()), record.actor, record.action,
           std::to_string(record.number), record.detail});
  }

  // `update_sql` must take the new value as $1 and the entry number as $2. The change and its
  // audit record are committed together.
  bool change(std::int64_t number, std::string_view actor, std::string_view action,
              std::string_view value, const char* name, const char* update_sql) {
    Lease c(*this);
    Transaction transaction(*c);
    Result r = c->run(name, update_sql, {value, std::to_string(number)});
    // PQcmdTuples gives the row count as text. No row means no such entry: the transaction rolls
    // back and nothing is audited. Setting the value an entry already has still counts one row and
    // is audited.
    if (std::strcmp(PQcmdTuples(r.get()), "0") == 0) return false;
    insert_audit(*c, {0, std::string(actor), std::string(action), number, std::string(value)});
    transaction.commit();
    return true;
  }

  const std::string url_;
  IdleConnections<Connection> idle_;
};

}  // namespace

std::unique_ptr<Storage> open_postgres_storage(const std::string& url) {
  return std::make_unique<PostgresStorage>(url);
}

}  // namespace snowy::server

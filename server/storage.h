#pragma once
// Where the server keeps its entries, their pictures and the moderators' audit log. One
// interface, one implementation per database (SQLite embedded, PostgreSQL shared by several
// server processes); `open_storage` picks one by the database URL.
//
// Every member may be called from any thread at once. A failure of the database itself throws
// StorageError; what is merely absent is an empty optional.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace snowy::server {

class StorageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// pending: waits for a moderator; found by its own number only.
// published: found by its number, picked at random, shown by the selection screen.
// refused, hidden: found by nobody but the moderators (hidden can be restored).
enum class EntryState { pending, published, refused, hidden };

std::string_view state_name(EntryState state);
std::optional<EntryState> state_from_name(std::string_view name);

// The three exhibition maps an entry can ride in.
inline constexpr std::string_view kMapNames[] = {"模擬地圖名稱1", "模擬地圖名稱2", "模擬地圖名稱3"};
bool is_map_name(std::string_view name);

// The form values of an upload, already checked and with their commas replaced.
struct EntryTexts {
  std::string name;          // entry name
  std::string image_name;    // the device's first picture name
  std::string introduction;  // design concept
  std::string user_name;     // contestant's name
  std::string school;
  std::string age;
};

struct NewEntry {
  EntryTexts texts;
  std::string picture;  // the picture's bytes
  std::string picture_hash;
  std::string picture_type;
  std::string map;
  EntryState state = EntryState::pending;
};

struct Entry {
  std::int64_t number = 0;
  EntryTexts texts;
  std::string picture_hash;
  std::string map;
  EntryState state = EntryState::pending;
  std::int64_t created_at = 0;  // seconds since 1970, UTC
};

// A moderator's session as the database keeps it: under the SHA-256 of its id, so that a copy
// of the database opens no session.
struct StoredSession {
  std::string csrf_token;
  std::int64_t expires_at = 0;  // seconds since 1970, UTC
};

struct Picture {
  std::string content_type;
  std::string bytes;
};

struct AuditRecord {
  std::int64_t at = 0;  // seconds since 1970, UTC
  std::string actor;
  std::string action;
  std::int64_t number = 0;
  std::string detail;
};

// What the admin page searches for: entries whose number is `text`, or whose entry name,
// contestant's name or school contains it; all when `text` is empty. `state` narrows it.
struct EntryQuery {
  std::string text;
  std::optional<EntryState> state;
  int limit = 100;
};

class Storage {
 public:
  virtual ~Storage() = default;

  // Brings the schema to the newest version, one numbered step at a time, each in its own
  // transaction. Safe to call from several processes at once.
  virtual void migrate() = 0;
  // The schema version now in the database.
  virtual int schema_version() = 0;

  // Stores the entry and its picture (once per content hash) in one transaction, numbered by
  // the first draw of `draw_number` that no entry has yet. Returns that number once committed.
  virtual std::int64_t add_entry(const NewEntry& entry,
                                 const std::function<std::int64_t()>& draw_number) = 0;
  virtual std::optional<Entry> entry(std::int64_t number) = 0;
  // A published entry picked uniformly by `pick` (which returns an index below the count it is
  // given) among those other than `avoid`; `avoid` itself when it is the only one.
  virtual std::optional<Entry> random_published(
      std::int64_t avoid, const std::function<std::int64_t(std::int64_t)>& pick) = 0;
  // The picture, when an entry that someone other than a moderator may see wears it (or any
  // entry at all, for `any_state`).
  virtual std::optional<Picture> picture(std::string_view hash, bool any_state) = 0;
  virtual std::optional<std::string> thumbnail(std::string_view hash) = 0;
  virtual void store_thumbnail(std::string_view hash, std::string_view png) = 0;

  // Moderation; each change writes an audit record in the same transaction. False when no
  // entry has the number.
  virtual bool set_state(std::int64_t number, EntryState state, std::string_view actor) = 0;
  virtual bool set_map(std::int64_t number, std::string_view map, std::string_view actor) = 0;
  virtual void audit(const AuditRecord& record) = 0;
  // Newest first.
  virtual std::vector<Entry> find_entries(const EntryQuery& query) = 0;
  virtual std::vector<AuditRecord> audit_log(int limit) = 0;

  // Moderator sessions, shared by every server process on the database. Saving one also drops
  // those that have expired.
  virtual void save_session(std::string_view id_hash, const StoredSession& session,
                            std::int64_t now) = 0;
  // The session while it lasts (expires_at > now).
  virtual std::optional<StoredSession> session(std::string_view id_hash, std::int64_t now) = 0;
  virtual void delete_session(std::string_view id_hash) = 0;

  virtual std::int64_t entry_count() = 0;
  // A consistent copy of the whole database into `path`, taken while the server runs; "" or
  // why not.
  virtual std::string backup(const std::string& path) = 0;
  // True when the database answers.
  virtual bool healthy() = 0;
};

// "sqlite:PATH" (or "sqlite://PATH", "sqlite:///ABSOLUTE/PATH"); "postgresql://..." or
// "postgres://..." (a libpq connection URI). Throws StorageError when the database cannot be
// opened; does not migrate.
std::unique_ptr<Storage> open_storage(const std::string& url);

// Whether `url` names a database kind this server knows; `why` says what is wrong otherwise.
bool is_database_url(const std::string& url, std::string& why);

}  // namespace snowy::server

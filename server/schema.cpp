/*
 * Holds the SQL that builds the database, once for SQLite and once for PostgreSQL, as two lists of
 * steps with matching version numbers. The SQLite storage walks its list in the order written
 * here, runs a step's text in one transaction with the row that records its version, and skips
 * versions already recorded. A step edited here therefore has no effect on a database that has run
 * it; a new table or column needs a new step in both lists.
 */
#include "server/schema.h"

namespace snowy::server {
namespace {

// Pictures are kept once per content hash; the thumbnail is made on first request. Entries
// refer to their picture; numbers are drawn at random, so they are the key as given, and `seq`
// keeps the order of arrival.
constexpr SchemaStep kSqliteSteps[] = {
    {1,
     "CREATE TABLE pictures (hash TEXT PRIMARY KEY, content_type TEXT NOT NULL, "
     "bytes BLOB NOT NULL, thumbnail BLOB);"
     "CREATE TABLE entries (number INTEGER PRIMARY KEY, name TEXT NOT NULL, "
     "image_name TEXT NOT NULL, introduction TEXT NOT NULL, user_name TEXT NOT NULL, "
     "school TEXT NOT NULL, age TEXT NOT NULL, "
     "picture_hash TEXT NOT NULL REFERENCES pictures (hash), map TEXT NOT NULL, "
     "state TEXT NOT NULL, created_at INTEGER NOT NULL, seq INTEGER NOT NULL);"
     "CREATE INDEX entries_by_state ON entries (state, number);"
     "CREATE INDEX entries_by_picture ON entries (picture_hash);"
     "CREATE INDEX entries_by_arrival ON entries (seq);"
     "CREATE TABLE audit (id INTEGER PRIMARY KEY, at INTEGER NOT NULL, actor TEXT NOT NULL, "
     "action TEXT NOT NULL, number INTEGER NOT NULL, detail TEXT NOT NULL);"},
    {2,
     "CREATE TABLE admin_sessions (id_hash TEXT PRIMARY KEY, csrf_token TEXT NOT NULL, "
     "expires_at INTEGER NOT NULL);"},
};

// The same tables in PostgreSQL's types: INTEGER there has 32 bits and ends at 2147483647, hence
// BIGINT for numbers and times. A sequence fills `seq` when an insert leaves it out, while the
// SQLite insert works out its own value.
constexpr SchemaStep kPostgresSteps[] = {
    {1,
     "CREATE TABLE pictures (hash TEXT PRIMARY KEY, content_type TEXT NOT NULL, "
     "bytes BYTEA NOT NULL, thumbnail BYTEA);"
     "CREATE TABLE entries (number BIGINT PRIMARY KEY, name TEXT NOT NULL, "
     "image_name TEXT NOT NULL, introduction TEXT NOT NULL, user_name TEXT NOT NULL, "
     "school TEXT NOT NULL, age TEXT NOT NULL, "
     "picture_hash TEXT NOT NULL REFERENCES pictures (hash), map TEXT NOT NULL, "
     "state TEXT NOT NULL, created_at BIGINT NOT NULL, seq BIGSERIAL);"
     "CREATE INDEX entries_by_state ON entries (state, number);"
     "CREATE INDEX entries_by_picture ON entries (picture_hash);"
     "CREATE INDEX entries_by_arrival ON entries (seq);"
     "CREATE TABLE audit (id BIGSERIAL PRIMARY KEY, at BIGINT NOT NULL, actor TEXT NOT NULL, "
     "action TEXT NOT NULL, number BIGINT NOT NULL, detail TEXT NOT NULL);"},
    {2,
     "CREATE TABLE admin_sessions (id_hash TEXT PRIMARY KEY, csrf_token TEXT NOT NULL, "
     "expires_at BIGINT NOT NULL);"},
};

}  // namespace

// The spans point at constant arrays that live as long as the program, so a caller may keep them.
std::span<const SchemaStep> sqlite_schema_steps() { return kSqliteSteps; }
std::span<const SchemaStep> postgres_schema_steps() { return kPostgresSteps; }

}  // namespace snowy::server

#pragma once
// Storage in one SQLite file: write-ahead logging, so that lookups read while an upload commits;
// one connection per thread that uses it, each keeping its prepared statements.

#include <memory>
#include <string>

#include "server/storage.h"

namespace snowy::server {

// Opens (creating) the database file at `path`. Throws StorageError.
std::unique_ptr<Storage> open_sqlite_storage(const std::string& path);

}  // namespace snowy::server

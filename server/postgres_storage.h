#pragma once
// Storage in a PostgreSQL database through libpq, shared by any number of server processes:
// one connection per thread that uses it, statements prepared once per connection.

#include <memory>
#include <string>

#include "server/storage.h"

namespace snowy::server {

// Connects with a libpq connection URI. Throws StorageError.
std::unique_ptr<Storage> open_postgres_storage(const std::string& url);

}  // namespace snowy::server

#include "server/postgres_storage.h"

namespace snowy::server {

std::unique_ptr<Storage> open_postgres_storage(const std::string& /*url*/) {
  throw StorageError("PostgreSQL storage is not available in this build");
}

}  // namespace snowy::server

#pragma once
// The schema of the entry database, as numbered steps; a database at version N has had steps 1
// to N applied, each once. A new step is appended, never changed once released.

#include <span>

namespace snowy::server {

struct SchemaStep {
  int version;
  const char* sql;  // one or more statements
};

std::span<const SchemaStep> sqlite_schema_steps();
std::span<const SchemaStep> postgres_schema_steps();

}  // namespace snowy::server

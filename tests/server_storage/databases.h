#pragma once
// The databases the storage tests run against: a fresh SQLite file, and a fresh database in the
// PostgreSQL test cluster (the one the test run started, or one started for this process).

#include <memory>
#include <string>

namespace storage_test {

// A database of its own for one test, removed with the object.
class FreshDatabase {
 public:
  explicit FreshDatabase(const std::string& kind);  // "sqlite" or "postgres"
  ~FreshDatabase();
  FreshDatabase(const FreshDatabase&) = delete;
  FreshDatabase& operator=(const FreshDatabase&) = delete;
  const std::string& url() const { return url_; }

 private:
  std::string kind_, url_, name_, folder_;
};

}  // namespace storage_test

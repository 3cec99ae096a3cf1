#include "tests/server_storage/databases.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <openssl/rand.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace storage_test {
namespace {

std::string read_line(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// The cluster's URL: the test run's (SNOWY_TEST_POSTGRES_STATE names its state folder), or a
// cluster started for this process and stopped when it ends.
class Cluster : public ::testing::Environment {
 public:
  static std::string url() {
    if (const char* state = std::getenv("SNOWY_TEST_POSTGRES_STATE"))
      return read_line(std::string(state) + "/url");
    return own_url();
  }
  void TearDown() override {
    if (state_.empty()) return;
    std::system(
        ("'" SNOWY_SOURCE_DIR "/scripts/postgres_test_cluster.sh' stop '" + state_ + "'").c_str());
    std::error_code ec;
    std::filesystem::remove_all(state_, ec);
  }

 private:
  static std::string own_url() {
    static std::string url = [] {
      std::string state = std::filesystem::temp_directory_path() /
                          ("snowy-storage-test-" + std::to_string(getpid()));
      const std::string start =
          "'" SNOWY_SOURCE_DIR "/scripts/postgres_test_cluster.sh' start '" + state + "'";
      if (std::system(start.c_str()) != 0) return std::string();
      auto* cluster = new Cluster;
      cluster->state_ = state;
      ::testing::AddGlobalTestEnvironment(cluster);  // stops it after the last test
      return read_line(state + "/url");
    }();
    return url;
  }
  std::string state_;
};

std::string random_name() {
  unsigned char bytes[6];
  RAND_bytes(bytes, sizeof bytes);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string name = "test_";
  for (unsigned char b : bytes) {
    name.push_back(kHex[b >> 4]);
    name.push_back(kHex[b & 15]);
  }
  return name;
}

// Runs one statement of the tests' own on the cluster's administrative database.
void administer(const std::string& url, const std::string& sql) {
  PGconn* conn = PQconnectdb(url.c_str());
  PGresult* result = PQexec(conn, sql.c_str());
  const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
  const std::string why = PQerrorMessage(conn);
  PQclear(result);
  PQfinish(conn);
  if (!ok) throw std::runtime_error(sql + ": " + why);
}

}  // namespace

FreshDatabase::FreshDatabase(const std::string& kind) : kind_(kind) {
  if (kind == "sqlite") {
    std::string pattern = std::filesystem::temp_directory_path() / "snowy-storage-XXXXXX";
    folder_ = mkdtemp(pattern.data());
    url_ = "sqlite:" + folder_ + "/entries.db";
    return;
  }
  const std::string cluster = Cluster::url();
  if (cluster.empty()) throw std::runtime_error("no PostgreSQL test cluster could be started");
  name_ = random_name();
  administer(cluster, "CREATE DATABASE " + name_);
  url_ = cluster.substr(0, cluster.rfind('/') + 1) + name_;
}

FreshDatabase::~FreshDatabase() {
  if (!folder_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  if (!name_.empty()) {
    try {
      administer(Cluster::url(), "DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
    } catch (const std::exception&) {
    }
  }
}

}  // namespace storage_test

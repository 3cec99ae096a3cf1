// Two server processes on one PostgreSQL database, as a contest grows past one machine: what
// one stores, the other serves.

#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <fstream>

#include "protocol/entry_lookup.h"
#include "server/dev_certificate.h"
#include "tests/server/process.h"
#include "tests/server/server_fixture.h"
#include "tests/server_storage/databases.h"

namespace storage_test {
namespace {

using server_test::Running;
using server_test::TempFolder;

struct ServerProcess {
  ServerProcess(const std::string& config) : process({SNOWY_SERVER_BIN, "--config", config}) {
    const std::string line = process.read_line();
    if (line.rfind("url https://127.0.0.1:", 0) == 0) port = std::stoi(line.substr(22));
  }
  std::unique_ptr<httplib::SSLClient> client(const std::string& ca) const {
    auto c = std::make_unique<httplib::SSLClient>("127.0.0.1", port);
    c->set_ca_cert_path(ca.c_str());
    c->enable_server_certificate_verification(true);
    return c;
  }
  Running process;
  int port = 0;
};

TEST(TwoServers, ReadThroughOneWhatWasUploadedThroughTheOther) {
  FreshDatabase database("postgres");
  TempFolder folder;
  snowy::server::DevCertificate certs = snowy::server::ensure_dev_certificate(folder.path());
  ASSERT_EQ(certs.error, "");
  const std::string config = folder.path() + "/server.conf";
  std::ofstream(config) << "certificate = " << certs.certificate_file
                        << "\nprivate_key = " << certs.key_file
                        << "\nlisten = 127.0.0.1:0\ndatabase = " << database.url()
                        << "\nmoderation = after\naccess_log =\n";
  ServerProcess first(config), second(config);  // both migrate the same database at start
  ASSERT_GT(first.port, 0);
  ASSERT_GT(second.port, 0);

  server_test::UploadParts parts;
  parts.file = server_test::png_picture(30, 20);
  server_test::UploadBody body = server_test::upload_body(parts);
  auto uploaded = first.client(certs.ca_file)
                      ->Post("/Train/api/upload.php", body.body, body.content_type.c_str());
  ASSERT_TRUE(uploaded);
  ASSERT_EQ(uploaded->status, 200);
  const std::string number = uploaded->body;

  auto found = second.client(certs.ca_file)->Get("/Train/api/select.php?id=" + number);
  ASSERT_TRUE(found);
  std::vector<std::string> fields = snowy::protocol::split_reply(found->body);
  ASSERT_EQ(fields.size(), 6u) << found->body;
  EXPECT_EQ(fields[2], "王小雪");
  EXPECT_EQ(fields[5], number);
  const std::string prefix = "127.0.0.1:" + std::to_string(second.port);
  ASSERT_EQ(fields[4].rfind(prefix, 0), 0u) << "addressed as the second server is reached";
  auto picture = second.client(certs.ca_file)->Get(fields[4].substr(prefix.size()));
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->body, parts.file);
  EXPECT_EQ(first.process.stop(SIGTERM), 0);
  EXPECT_EQ(second.process.stop(SIGTERM), 0);
}

}  // namespace
}  // namespace storage_test

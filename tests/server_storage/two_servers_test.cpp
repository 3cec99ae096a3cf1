// Two server processes on one PostgreSQL database, as a contest grows past one machine: what
// one stores, the other serves, and a moderator's session holds on both.

#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <fstream>
#include <regex>

#include "protocol/entry_lookup.h"
#include "server/dev_certificate.h"
#include "server/password_hash.h"
#include "tests/server/process.h"
#include "tests/server/server_fixture.h"
#include "tests/server_storage/databases.h"

namespace storage_test {
namespace {

using server_test::Running;
using server_test::TempFolder;

std::string form_token(const std::string& html) {
  std::smatch m;
  return std::regex_search(html, m, std::regex("name=\"csrf\" value=\"([0-9a-f]+)\"")) ? m[1].str()
                                                                                       : "";
}

std::string cookie_set(const httplib::Result& res, const std::string& name) {
  for (const auto& [key, value] : res->headers)
    if (key == "Set-Cookie" && value.rfind(name + "=", 0) == 0)
      return value.substr(name.size() + 1, value.find(';') - name.size() - 1);
  return "";
}

// Logs in through `client`; the session cookie's value.
std::string log_in(std::unique_ptr<httplib::SSLClient> client, const std::string& password) {
  auto page = client->Get("/admin");
  auto reply =
      client->Post("/admin/login", {{"Cookie", "snowy_login=" + cookie_set(page, "snowy_login")}},
                   "csrf=" + form_token(page->body) +
                       "&password=" + snowy::protocol::percent_encode_query_value(password),
                   "application/x-www-form-urlencoded");
  return reply && reply->status == 303 ? cookie_set(reply, "snowy_admin") : "";
}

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
                        << "\nmoderation = before\naccess_log =\nadmin_password_hash = "
                        << snowy::server::hash_password("moderator password", 1000) << "\n";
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

  // A moderator logs in through the first and publishes through the second.
  const std::string session = log_in(first.client(certs.ca_file), "moderator password");
  ASSERT_NE(session, "");
  const httplib::Headers cookie = {{"Cookie", "snowy_admin=" + session}};
  auto page = second.client(certs.ca_file)->Get("/admin", cookie);
  ASSERT_NE(page->body.find("entry-" + number), std::string::npos) << "the same session";
  auto published = second.client(certs.ca_file)
                       ->Post("/admin/entries/" + number + "/state", cookie,
                              "csrf=" + form_token(page->body) + "&action=publish",
                              "application/x-www-form-urlencoded");
  ASSERT_EQ(published->status, 303);
  auto map =
      first.client(certs.ca_file)
          ->Get("/Train/api/select.php?id=" + number, {{"Accept", "text/plain; layout=map"}});
  EXPECT_EQ(snowy::protocol::split_reply(map->body).size(), 3u) << "published for both";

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

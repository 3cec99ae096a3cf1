// The programs as a contest runs them: snowy-server --dev, the app's road against it through
// `snowy demo --server`, the configuration check, backups, password hashes, SIGTERM.

#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "protocol/entry_lookup.h"
#include "server/dev_certificate.h"
#include "server/password_hash.h"
#include "server/storage.h"
#include "tests/server/process.h"
#include "tests/server/server_fixture.h"

namespace server_test {
namespace {

using snowy::protocol::split_reply;

// Reads byte for byte, for comparing pictures and certificates. A file that cannot be opened gives
// "".
std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A `snowy-server --dev` in a folder of its own, with the two lines it prints first.
struct DevServer {
  // The constructor blocks until both lines have come or read_line() gives up. It reports no
  // failure itself: port stays 0 and ca_file empty, which the tests check before going on.
  explicit DevServer(const std::string& dir) : process({SNOWY_SERVER_BIN, "--dev", dir}) {
    // The order is fixed: the address line comes first, then the line with the CA file.
    url_line = process.read_line();
    ca_line = process.read_line();
    std::smatch m;
    if (std::regex_match(url_line, m, std::regex(R"(url https://127\.0\.0\.1:(\d+))")))
      port = std::stoi(m[1]);
    if (ca_line.rfind("ca ", 0) == 0) ca_file = ca_line.substr(3);
  }
  // Checks the server's certificate against the CA file the server named, so a request also shows
  // that this file fits the certificate in use.
  std::unique_ptr<httplib::SSLClient> client() const {
    auto c = std::make_unique<httplib::SSLClient>("127.0.0.1", port);
    c->set_ca_cert_path(ca_file.c_str());
    c->enable_server_certificate_verification(true);
    return c;
  }
  // Running kills its program on destruction, so a test that returns early at a failed ASSERT
  // leaves no server behind.
  Running process;
  std::string url_line, ca_line, ca_file;
  int port = 0;
};

TEST(Program, TheRoadOfOneEntryRunsAgainstTheDevServer) {
  TempFolder folder;
  DevServer server(folder.path() + "/dev");
  ASSERT_GT(server.port, 0) << server.url_line;
  ASSERT_EQ(server.ca_file, folder.path() + "/dev/ca.pem");

  const std::string url = "https://127.0.0.1:" + std::to_string(server.port);
  Finished demo = run_program({SNOWY_BIN, "demo", "--server", url, "--ca-file", server.ca_file,
                               "--out", folder.path() + "/demo"});
  ASSERT_EQ(demo.exit_code, 0) << demo.out << demo.err;
  std::smatch m;
  // The raw string needs its own delimiter, because the pattern contains a parenthesis followed by
  // a quote, which would end a plain one. The number has five to nine digits.
  ASSERT_TRUE(std::regex_search(demo.out, m, std::regex(R"re(作品编号 shows "(\d{5,9})")re")))
      << demo.out;
  const std::string number = m[1];
  EXPECT_NE(demo.out.find("train number " + number), std::string::npos) << demo.out;
  EXPECT_NE(demo.out.find("the server answered in the map layout: \"地图名称：模擬地圖名稱"),
            std::string::npos)
      << demo.out;

  // The entry as anyone reads it back, picture included.
  auto entry = server.client()->Get("/Train/api/select.php?id=" + number);
  ASSERT_TRUE(entry);
  std::vector<std::string> fields = split_reply(entry->body);
  ASSERT_EQ(fields.size(), 6u) << entry->body;
  EXPECT_EQ(fields[0], "雪花号");
  EXPECT_EQ(fields[1], "红色的车身，白色的雪花，和星星一起出发");
  EXPECT_EQ(fields[2], "王小雪");
  EXPECT_EQ(fields[3], "雪山小学");
  EXPECT_EQ(fields[5], number);
  const std::string prefix = "127.0.0.1:" + std::to_string(server.port);
  ASSERT_EQ(fields[4].rfind(prefix + "/pictures/", 0), 0u) << fields[4];
  auto picture = server.client()->Get(fields[4].substr(prefix.size()));
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->status, 200);
  // The picture served must equal the file the demo wrote, byte for byte.
  EXPECT_EQ(picture->body, file_text(folder.path() + "/demo/captured.png"));
  // The same number is asked for again; only the Accept header selects the map layout.
  auto map = server.client()->Get("/Train/api/select.php?id=" + number,
                                  {{"Accept", "text/plain; layout=map"}});
  ASSERT_TRUE(map);
  std::vector<std::string> map_fields = split_reply(map->body);
  ASSERT_EQ(map_fields.size(), 3u);
  EXPECT_EQ(map_fields[0], fields[4]);
  EXPECT_TRUE(snowy::server::is_map_name(map_fields[1])) << map_fields[1];
  EXPECT_EQ(map_fields[2], number + "_雪花号_");

  // A backup while it runs, then a clean stop on SIGTERM.
  Finished backup = run_program(
      {SNOWY_SERVER_BIN, "backup", folder.path() + "/copy.db", "--dev", folder.path() + "/dev"});
  EXPECT_EQ(backup.exit_code, 0) << backup.err;
  // Code 0 means that the program ended by itself: death by a signal, or a kill after the time
  // limit, would give -1.
  EXPECT_EQ(server.process.stop(SIGTERM), 0);
  // The copy is opened directly through the storage code, without a server, to show that it is a
  // complete database.
  auto copy = snowy::server::open_storage("sqlite:" + folder.path() + "/copy.db");
  EXPECT_EQ(copy->entry_count(), 1);
  EXPECT_EQ(copy->entry(std::stoll(number))->texts.user_name, "王小雪");
  Finished again = run_program(
      {SNOWY_SERVER_BIN, "backup", folder.path() + "/copy.db", "--dev", folder.path() + "/dev"});
  EXPECT_EQ(again.exit_code, 1) << "a backup never overwrites a file";
}

TEST(Program, TheDevServerKeepsItsCertificateAndEntriesFromOneStartToTheNext) {
  TempFolder folder;
  std::string ca;
  {
    DevServer first(folder.path());
    ASSERT_GT(first.port, 0);
    // The contents are kept, not the path: both servers use the same folder, so equal paths would
    // prove nothing.
    ca = file_text(first.ca_file);
    // The first server must be gone before the second one opens the same folder.
    EXPECT_EQ(first.process.stop(SIGINT), 0);
  }
  DevServer second(folder.path());
  ASSERT_GT(second.port, 0);
  EXPECT_EQ(file_text(second.ca_file), ca) << "the app's CA file stays valid";
  auto health = second.client()->Get("/healthz");
  ASSERT_TRUE(health);
  EXPECT_EQ(health->body, "ok\n");
}

TEST(Program, CheckConfigSaysWhatIsWrong) {
  TempFolder folder;
  snowy::server::DevCertificate certs = snowy::server::ensure_dev_certificate(folder.path());
  ASSERT_EQ(certs.error, "");
  auto write_config = [&](const std::string& text) {
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the program reads it.
    std::ofstream(folder.path() + "/server.conf") << text;
    return run_program(
        {SNOWY_SERVER_BIN, "--check-config", "--config", folder.path() + "/server.conf"});
  };
  const std::string good =
      "certificate = " + certs.certificate_file + "\nprivate_key = " + certs.key_file +
      "\ndatabase = sqlite:" + folder.path() + "/e.db\nmoderation = before  # the default\n";
  // The base text must pass on its own, so that each failure below is due to the line added to it.
  Finished ok = write_config(good);
  EXPECT_EQ(ok.exit_code, 0) << ok.err;
  // Some cases repeat a setting that is already in the base text; the later line must be checked
  // too, although the earlier one is valid. `said` is a part of the expected message, not the
  // whole.
  struct Case {
    std::string text, said;
  } cases[] = {
      {good + "threads = lots\n", "server.conf:5: threads is a number"},
      {good + "colour = blue\n", "unknown setting colour"},
      {good + "moderation = never\n", "moderation is before or after"},
      {good + "database = mysql://x\n", "sqlite: or postgresql://"},
      {good + "certificate = /nonexistent.pem\n", "cannot be read"},
      {good + "admin_password_hash = hunter2\n", "not a hash"},
      {good + "public_address = a,b\n", "public_address"},
      {good + "listen = nowhere\n", "HOST:PORT"},
  };
  for (const Case& c : cases) {
    Finished bad = write_config(c.text);
    EXPECT_EQ(bad.exit_code, 1) << c.said;
    EXPECT_NE(bad.err.find(c.said), std::string::npos) << bad.err;
  }
}

TEST(Program, HashPasswordMakesASaltedHashThatVerifies) {
  // The line break ends the input and is not part of the password: verification below succeeds
  // without it.
  Finished first = run_program({SNOWY_SERVER_BIN, "hash-password"}, "correct horse\n");
  Finished second = run_program({SNOWY_SERVER_BIN, "hash-password"}, "correct horse\n");
  ASSERT_EQ(first.exit_code, 0) << first.err;
  const std::string hash = first.out.substr(0, first.out.find('\n'));
  EXPECT_NE(hash, second.out.substr(0, second.out.find('\n'))) << "a fresh salt each time";
  EXPECT_TRUE(snowy::server::verify_password("correct horse", hash));
  // Differs from the right password in the last letter only.
  EXPECT_FALSE(snowy::server::verify_password("correct horsf", hash));
  EXPECT_EQ(hash.find("correct"), std::string::npos);
  EXPECT_EQ(run_program({SNOWY_SERVER_BIN, "hash-password"}, "short\n").exit_code, 1);
}

}  // namespace
}  // namespace server_test

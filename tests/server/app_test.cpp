// The built web app at /app/ of a real server: types, cross-origin isolation, the compressed
// twins, revalidation, HEAD, the redirect to the folder, and nothing outside the app's folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <tuple>

#include "server/server_config.h"
#include "tests/server/server_fixture.h"

namespace server_test {
namespace {

using namespace snowy::server;

// Starts a real server on a small app folder written for each test. The bodies name the copy they
// stand for, so a test can see whether the plain file or a twin was sent.
class App : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    // The app lies one level below the temporary folder, so outside.txt is exactly what
    // "../outside.txt" would reach from it. The test of refused paths depends on that place.
    app_ = folder_.path() + "/app";
    std::filesystem::create_directories(app_);
    write(app_ + "/index.html", "<!doctype html>snowy");
    write(app_ + "/snowy.wasm", "plain wasm");
    write(app_ + "/snowy.wasm.gz", "gzipped wasm");
    write(app_ + "/snowy-threads.worker.js", "worker");
    write(app_ + "/manifest.webmanifest", "{}");
    write(app_ + "/snowy.js", "plain script");
    write(app_ + "/snowy.js.gz", "gzipped script");
    write(app_ + "/snowy.js.br", "brotli script");
    write(folder_.path() + "/outside.txt", "not the app's");
    ServerConfig config = default_config();
    // The setting has to be in the configuration before start, and the files are written before
    // that as well.
    config.app_dir = app_;
    start(config);
  }
  static void write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  std::string app_;
};

TEST_F(App, ServesThePageAndItsFilesWithTheirTypes) {
  struct Case {
    const char *path, *body, *type;
  } cases[] = {{"/app/", "<!doctype html>snowy", "text/html; charset=utf-8"},
               {"/app/index.html", "<!doctype html>snowy", "text/html; charset=utf-8"},
               {"/app/snowy.wasm", "plain wasm", "application/wasm"},
               {"/app/manifest.webmanifest", "{}", "application/manifest+json"},
               {"/app/snowy-threads.worker.js", "worker", "text/javascript; charset=utf-8"}};
  for (const Case& c : cases) {
    // Asking for identity gets the plain file; otherwise snowy.wasm could be answered with its
    // gzip twin and the body would not match.
    auto reply = client()->Get(c.path, {{"Accept-Encoding", "identity"}});
    // The result is empty when the request itself failed, so this must stop the test before the
    // reply is dereferenced.
    ASSERT_TRUE(reply) << c.path;
    EXPECT_EQ(reply->status, 200) << c.path;
    EXPECT_EQ(reply->body, c.body) << c.path;
    EXPECT_EQ(reply->get_header_value("Content-Type"), c.type) << c.path;
    EXPECT_EQ(reply->get_header_value("X-Content-Type-Options"), "nosniff") << c.path;
    EXPECT_EQ(reply->get_header_value("Cache-Control"), "no-cache") << c.path;
    // Cross-origin isolated, so that the page may run its threaded program on shared memory (the
    // worker's script needs the embedder policy as much as the page does).
    EXPECT_EQ(reply->get_header_value("Cross-Origin-Opener-Policy"), "same-origin") << c.path;
    EXPECT_EQ(reply->get_header_value("Cross-Origin-Embedder-Policy"), "require-corp") << c.path;
    EXPECT_EQ(reply->get_header_value("Cross-Origin-Resource-Policy"), "same-origin") << c.path;
  }
  // HEAD must give the headers of the file with no body after them.
  auto head = client()->Head("/app/snowy.wasm");
  ASSERT_TRUE(head);
  EXPECT_EQ(head->status, 200);
  EXPECT_EQ(head->body, "");
  EXPECT_EQ(head->get_header_value("Content-Type"), "application/wasm");
}

TEST_F(App, SendsTheTwinAClientTakesEncodedOnceAndRevalidatesWithTheETag) {
  // Sent by hand: the client library would unpack the reply itself.
  RawReply gz =
      raw("GET /app/snowy.wasm HTTP/1.1\r\nHost: x\r\nAccept-Encoding: gzip\r\n"
          "Connection: close\r\n\r\n");
  // The body is compared as it came over the wire. The twin is not real gzip data, so a client
  // that tried to unpack it would fail.
  EXPECT_EQ(gz.status, 200);
  EXPECT_EQ(gz.body, "gzipped wasm");
  EXPECT_NE(gz.head.find("Cross-Origin-Embedder-Policy: require-corp"), std::string::npos);
  EXPECT_NE(gz.head.find("Content-Encoding: gzip"), std::string::npos) << gz.head;
  EXPECT_NE(gz.head.find("Vary: Accept-Encoding"), std::string::npos) << gz.head;

  // A text type, which the HTTP library would compress by itself: the twin goes out as it is,
  // encoded once.
  for (auto [accepts, body, coding] : {std::tuple{"gzip, deflate, br", "brotli script", "br"},
                                       std::tuple{"gzip", "gzipped script", "gzip"}}) {
    RawReply js = raw(std::string("GET /app/snowy.js HTTP/1.1\r\nHost: x\r\nAccept-Encoding: ") +
                      accepts + "\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(js.status, 200) << accepts;
    EXPECT_EQ(js.body, body) << accepts;
    // The line end belongs to the search text, so a header listing a second coding after the first
    // does not match.
    const std::string header = std::string("Content-Encoding: ") + coding + "\r\n";
    const size_t at = js.head.find(header);
    EXPECT_NE(at, std::string::npos) << js.head;
    // The search goes on one character after the header just found. A second Content-Encoding
    // would mean that the finished twin had been labelled, and perhaps packed, again.
    EXPECT_EQ(js.head.find("Content-Encoding", at + 1), std::string::npos) << js.head;
    EXPECT_NE(js.head.find("Content-Type: text/javascript"), std::string::npos) << js.head;
  }

  // index.html has no twins in this folder, so its tag does not depend on which encodings the
  // client offers in the two requests.
  auto first = client()->Get("/app/index.html");
  ASSERT_TRUE(first);
  const std::string etag = first->get_header_value("ETag");
  ASSERT_FALSE(etag.empty());
  auto again = client()->Get("/app/index.html", {{"If-None-Match", etag}});
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 304);
  EXPECT_EQ(again->body, "");
}

TEST_F(App, RedirectsTheBareMountAndRefusesWhatIsNotAPlainFileOfTheApp) {
  auto bare = client()->Get("/app");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->status, 301);
  // The slash at the end matters to the page's relative links: snowy.js resolves to /snowy.js from
  // /app, but to /app/snowy.js from /app/.
  EXPECT_EQ(bare->get_header_value("Location"), "/app/");
  for (const char* path :
       {"/app/../outside.txt", "/app/%2e%2e/outside.txt", "/app/..%2foutside.txt", "/app/.hidden",
        "/app/missing.js", "/app/%2fetc%2fpasswd", "/app/..\\outside.txt"}) {
    // Written by hand so that dots, escapes and backslashes reach the server exactly as listed.
    // %2e stands for a dot and %2f for a slash, so /app/%2e%2e/outside.txt names the same file as
    // the first path.
    RawReply reply =
        raw(std::string("GET ") + path + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    // Either status will do, as a malformed path may be turned down before the app's files are
    // looked at. What counts is the next check, that the outside file's text is not in the reply.
    EXPECT_TRUE(reply.status == 404 || reply.status == 400) << path << ": " << reply.status;
    EXPECT_EQ(reply.body.find("not the app's"), std::string::npos) << path;
  }
}

// Works on the configuration alone, with no server running. Both functions return an error text,
// and "" means that nothing is wrong.
TEST(AppConfig, TheAppFolderIsASettingCheckedBeforeTheServerStarts) {
  ServerConfig config;
  EXPECT_EQ(set_config_value(config, "app_dir", "/srv/snowy/app"), "");
  EXPECT_EQ(config.app_dir, "/srv/snowy/app");
  TempFolder folder;
  // /dev/null stands in for the certificate and key, and the database goes into the temporary
  // folder, so that the app folder is the one setting left to complain about.
  config.certificate = config.private_key = "/dev/null";
  config.database = "sqlite:" + folder.path() + "/entries.db";
  config.app_dir = folder.path();  // no index.html: not a built app
  EXPECT_NE(check_server_config(config).find("app_dir"), std::string::npos);
  std::ofstream(folder.path() + "/index.html") << "page";
  // Just index.html was added since the failing check, so the passing one shows that the missing
  // page was the whole complaint.
  EXPECT_EQ(check_server_config(config), "");
}

}  // namespace
}  // namespace server_test

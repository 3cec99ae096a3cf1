#include "server/app_files/app_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/temp_dir.h"

namespace snowy::server {
namespace {

class AppFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    write("index.html", "<!doctype html>page");
    write("snowy.wasm", "plain wasm");
    write("snowy.wasm.gz", "gzipped wasm");
    write("service-worker.js", "worker");
    std::filesystem::create_directories(dir_.path() + "/sub");
    write("sub/a.png", "png");
    write(".secret", "hidden");
  }
  void write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_.path() + "/" + name, std::ios::binary) << bytes;
  }
  snowy::testing::TempDir dir_;
};

TEST_F(AppFilesTest, ServesThePageAndItsFilesWithTheirTypes) {
  AppFiles files(dir_.path());
  struct Case {
    const char* path;
    const char* body;
    const char* type;
  } cases[] = {{"", "<!doctype html>page", "text/html; charset=utf-8"},
               {"index.html", "<!doctype html>page", "text/html; charset=utf-8"},
               {"snowy.wasm", "plain wasm", "application/wasm"},
               {"service-worker.js", "worker", "text/javascript; charset=utf-8"},
               {"sub/a.png", "png", "image/png"}};
  for (const Case& c : cases) {
    AppFileReply r = files.get(c.path, "");
    EXPECT_EQ(r.status, 200) << c.path;
    EXPECT_EQ(r.body, c.body) << c.path;
    EXPECT_EQ(r.header("Content-Type"), c.type) << c.path;
    EXPECT_EQ(r.header("Cache-Control"), "no-cache") << c.path;
    EXPECT_EQ(r.header("X-Content-Type-Options"), "nosniff") << c.path;
    EXPECT_EQ(r.header("Content-Encoding"), "") << c.path;
  }
  EXPECT_EQ(AppFiles::content_type("snowy.data"), "application/octet-stream");
  EXPECT_EQ(AppFiles::content_type("manifest.webmanifest"), "application/manifest+json");
}

TEST_F(AppFilesTest, SendsTheGzipTwinOnlyToClientsThatTakeIt) {
  AppFiles files(dir_.path());
  for (const char* accepts : {"gzip", "br, gzip;q=0.8", "deflate, *", " GZIP "}) {
    AppFileReply r = files.get("snowy.wasm", accepts);
    EXPECT_EQ(r.body, "gzipped wasm") << accepts;
    EXPECT_EQ(r.header("Content-Encoding"), "gzip") << accepts;
    EXPECT_EQ(r.header("Content-Type"), "application/wasm") << accepts;
    EXPECT_EQ(r.header("Vary"), "Accept-Encoding");
  }
  for (const char* refuses : {"", "br", "gzip;q=0", "identity"}) {
    AppFileReply r = files.get("snowy.wasm", refuses);
    EXPECT_EQ(r.body, "plain wasm") << refuses;
    EXPECT_EQ(r.header("Content-Encoding"), "") << refuses;
  }
}

TEST_F(AppFilesTest, AnUnchangedFileIsNotSentAgain) {
  AppFiles files(dir_.path());
  AppFileReply first = files.get("snowy.wasm", "gzip");
  std::string etag = first.header("ETag");
  ASSERT_FALSE(etag.empty());
  AppFileReply again = files.get("snowy.wasm", "gzip", etag);
  EXPECT_EQ(again.status, 304);
  EXPECT_TRUE(again.body.empty());
  EXPECT_EQ(files.get("snowy.wasm", "gzip", "\"other\", W/" + etag).status, 304);
  EXPECT_EQ(files.get("snowy.wasm", "gzip", "\"other\"").status, 200);
  // The plain file is another representation with its own tag.
  EXPECT_EQ(files.get("snowy.wasm", "", etag).status, 200);
  AppFileReply head = files.get("index.html", "", "", true);
  EXPECT_EQ(head.status, 200);
  EXPECT_TRUE(head.body.empty());
}

TEST_F(AppFilesTest, NothingOutsideThePlainNamesOfTheFolder) {
  AppFiles files(dir_.path());
  for (const char* bad :
       {"../index.html", "sub/../index.html", "/etc/passwd", ".secret", "sub", "sub/", "sub//a.png",
        "a\\b", "index.html%00", "no-such-file", "./index.html"}) {
    AppFileReply r = files.get(bad, "gzip");
    EXPECT_EQ(r.status, 404) << bad;
    EXPECT_TRUE(r.body.empty()) << bad;
  }
  EXPECT_EQ(AppFiles(dir_.path() + "/missing").get("", "").status, 404);
}

}  // namespace
}  // namespace snowy::server

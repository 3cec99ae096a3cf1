/*
 * Asks AppFiles for files straight from a folder on disk, with no server or network between. The
 * fixture fills a fresh folder for each test, and a test then calls get with a path, the encodings
 * the client accepts and, where needed, the tags it already holds or the wish for headers alone.
 * The reply's status, body and headers show which file was picked. The tests cover content types,
 * the choice among compressed copies, answers for unchanged files and the paths that are refused.
 */
#include "server/app_files/app_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/temp_dir.h"

namespace snowy::server {
namespace {

class AppFilesTest : public ::testing::Test {
 protected:
  // Each file holds different bytes, so a body tells which copy was sent. The compressed copies
  // are plain text, not real gzip or brotli data: what is tested is the choice of file, not the
  // packing.
  void SetUp() override {
    write("index.html", "<!doctype html>page");
    write("snowy.wasm", "plain wasm");
    write("snowy.wasm.gz", "gzipped wasm");
    write("snowy.data", "plain data");
    write("snowy.data.gz", "gzipped data");
    write("snowy.data.br", "brotli data");
    write("service-worker.js", "worker");
    // An ofstream does not create folders and fails without a word, so the folder must exist
    // before sub/a.png is written.
    std::filesystem::create_directories(dir_.path() + "/sub");
    write("sub/a.png", "png");
    write(".secret", "hidden");
  }
  void write(const std::string& name, const std::string& bytes) {
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // a test asks for it.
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
    // An empty list of encodings asks for the plain file, so snowy.wasm comes back unpacked
    // although a gzip copy lies beside it.
    AppFileReply r = files.get(c.path, "");
    EXPECT_EQ(r.status, 200) << c.path;
    EXPECT_EQ(r.body, c.body) << c.path;
    EXPECT_EQ(r.header("Content-Type"), c.type) << c.path;
    EXPECT_EQ(r.header("Cache-Control"), "no-cache") << c.path;
    EXPECT_EQ(r.header("X-Content-Type-Options"), "nosniff") << c.path;
    EXPECT_EQ(r.header("Content-Encoding"), "") << c.path;
  }
  // The type follows from the name alone: manifest.webmanifest is not even in the folder.
  EXPECT_EQ(AppFiles::content_type("snowy.data"), "application/octet-stream");
  EXPECT_EQ(AppFiles::content_type("manifest.webmanifest"), "application/manifest+json");
}

TEST_F(AppFilesTest, SendsTheSmallestTwinTheClientTakes) {
  AppFiles files(dir_.path());
  // snowy.data has both twins, snowy.wasm only the gzip one.
  struct Case {
    const char* accepts;
    const char* data;  // body of snowy.data
    const char* data_coding;
    // The two columns differ where a coding has no twin: "br" alone gets brotli for snowy.data but
    // the plain snowy.wasm. A q value above zero does not rank the codings, so "br;q=0.5, gzip"
    // still gets brotli, while q=0 rules a coding out.
    const char* wasm;  // body of snowy.wasm
  } cases[] = {
      {"gzip, deflate, br", "brotli data", "br", "gzipped wasm"},
      {"br;q=0.5, gzip", "brotli data", "br", "gzipped wasm"},
      {"gzip", "gzipped data", "gzip", "gzipped wasm"},
      {"br", "brotli data", "br", "plain wasm"},
      {"deflate, *", "brotli data", "br", "gzipped wasm"},
      {" GZIP ", "gzipped data", "gzip", "gzipped wasm"},
      {"x-gzip", "gzipped data", "gzip", "gzipped wasm"},
      {"br;q=0, gzip", "gzipped data", "gzip", "gzipped wasm"},
      {"gzip;q=0, *", "brotli data", "br", "plain wasm"},  // the refusal outweighs the wildcard
      {"", "plain data", "", "plain wasm"},
      {"identity", "plain data", "", "plain wasm"},
      {"br;q=0, gzip;q=0", "plain data", "", "plain wasm"},
      {"br;q=x", "plain data", "", "plain wasm"},  // a q that is not a number refuses
  };
  for (const Case& c : cases) {
    AppFileReply data = files.get("snowy.data", c.accepts);
    EXPECT_EQ(data.body, c.data) << c.accepts;
    EXPECT_EQ(data.header("Content-Encoding"), c.data_coding) << c.accepts;
    // The type is that of the unpacked file; the coding is told separately in Content-Encoding.
    EXPECT_EQ(data.header("Content-Type"), "application/octet-stream") << c.accepts;
    // Vary is expected on the plain reply too, or a shared cache could hand one client's copy to a
    // client that accepts other encodings.
    EXPECT_EQ(data.header("Vary"), "Accept-Encoding") << c.accepts;
    EXPECT_EQ(files.get("snowy.wasm", c.accepts).body, c.wasm) << c.accepts;
  }
  // Each representation has its own tag: a cached gzip copy is not taken for the brotli one.
  EXPECT_NE(files.get("snowy.data", "br").header("ETag"),
            files.get("snowy.data", "gzip").header("ETag"));
}

TEST_F(AppFilesTest, AnUnchangedFileIsNotSentAgain) {
  AppFiles files(dir_.path());
  AppFileReply first = files.get("snowy.wasm", "gzip");
  std::string etag = first.header("ETag");
  ASSERT_FALSE(etag.empty());
  AppFileReply again = files.get("snowy.wasm", "gzip", etag);
  EXPECT_EQ(again.status, 304);
  EXPECT_TRUE(again.body.empty());
  // The client may send several tags, and the W/ prefix of a weak tag is ignored in the
  // comparison; one match is enough for 304.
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
  // Some of these would open a real file if handed to the file system, such as ./index.html,
  // sub//a.png and .secret. They get the same empty 404 as a name that does not exist.
  for (const char* bad :
       {"../index.html", "sub/../index.html", "/etc/passwd", ".secret", "sub", "sub/", "sub//a.png",
        "a\\b", "index.html%00", "no-such-file", "./index.html"}) {
    AppFileReply r = files.get(bad, "gzip");
    EXPECT_EQ(r.status, 404) << bad;
    EXPECT_TRUE(r.body.empty()) << bad;
  }
  // A folder that does not exist is no error when the object is made; it shows as 404 on the
  // request.
  EXPECT_EQ(AppFiles(dir_.path() + "/missing").get("", "").status, 404);
}

}  // namespace
}  // namespace snowy::server

/*
 * Pins down the bytes of the multipart upload body. One test compares a complete body literally;
 * others feed the finished body and its content type to the simulator's parser and check the parts
 * that come out. Parts are added first and take_body() then yields the body with its closing
 * delimiter. The boundary generator is tested separately.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <set>
#include <string>

#include "platform/services/random.h"
#include "sim/multipart.h"
#include "submit/multipart_form.h"

namespace {

// The 8-byte PNG signature followed by 13 bytes of filler, 21 in all; it isn't a decodable
// picture.
const std::string kPng("\x89PNG\r\n\x1a\nIHDR-and-more", 21);

// The body opens with a line break before its first delimiter, and each value runs directly into
// the line break of the next one.
TEST(MultipartForm, FramesEveryPartByteForByte) {
  MultipartForm form("B0undary");
  form.add_text("name", "火车");
  form.add_file("file", {reinterpret_cast<const uint8_t*>(kPng.data()), kPng.size()});
  EXPECT_EQ(form.content_type(), "multipart/form-data; boundary=\"B0undary\"");
  EXPECT_EQ(form.take_body(),
            "\r\n--B0undary\r\n"
            "Content-Type: text/plain; charset=\"utf-8\"\r\n"
            "Content-disposition: form-data; name=\"name\"\r\n\r\n"
            "火车"
            "\r\n--B0undary\r\n"
            "Content-Type: image/png\r\n"
            "Content-disposition: form-data; name=\"file\"; filename=\"file.png\"\r\n\r\n" +
                kPng + "\r\n--B0undary--\r\n");
}

TEST(MultipartForm, TypesOnlyRealPngContentAsPng) {
  struct Case {
    std::string content;
    bool png;
  } cases[] = {
      {kPng, true},
      {kPng.substr(0, 8), false},  // the signature alone is not longer than 8 bytes
      {"GIF89a....", false},
      {"", false},
  };
  for (const Case& c : cases) {
    MultipartForm form("b");
    form.add_file("file", {reinterpret_cast<const uint8_t*>(c.content.data()), c.content.size()});
    std::string body = form.take_body();
    // Parsing back also proves that empty content still produces a part, with its headers and zero
    // bytes of data.
    auto parsed = snowy::sim::parse_multipart(form.content_type(), body);
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    ASSERT_EQ(parsed.parts.size(), 1u);
    EXPECT_EQ(parsed.parts[0].content_type, c.png ? "image/png" : "application/octet-stream");
    EXPECT_EQ(parsed.parts[0].filename, c.png ? "file.png" : "file.dat");
    EXPECT_EQ(parsed.parts[0].data, c.content);
  }
}

TEST(MultipartForm, ReadsAFileStraightIntoTheBody) {
  char path[] = "/tmp/snowy-form-XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, kPng.data(), kPng.size()), static_cast<ssize_t>(kPng.size()));
  MultipartForm form("zz");
  form.add_text("a", "1");
  // The write above left the descriptor's offset at the end of the file, yet the whole content
  // must arrive, so reading can't depend on the current offset. The last argument supplies the
  // leading bytes separately.
  EXPECT_EQ(form.add_file_from("file", fd, kPng.size(), kPng.substr(0, 8)), "");
  // A file shorter than it claims leaves the form as it was.
  EXPECT_NE(form.add_file_from("other", fd, kPng.size() + 10, kPng.substr(0, 8)), "");
  close(fd);
  unlink(path);
  std::string body = form.take_body();
  auto parsed = snowy::sim::parse_multipart(form.content_type(), body);
  ASSERT_TRUE(parsed.ok()) << parsed.error;
  // Just "a" and "file" remain. The failed call asked for 31 bytes from a 21-byte file, and a
  // half-added "other" would show up here or break the parse.
  ASSERT_EQ(parsed.parts.size(), 2u);
  EXPECT_EQ(parsed.parts[1].name, "file");
  EXPECT_EQ(parsed.parts[1].data, kPng);
}

TEST(MultipartForm, BoundaryIs40CharactersOfTheSixtyTwo) {
  // One generator serves all fifty draws, because distinct boundaries depend on its state
  // advancing between calls.
  snowy::Random random(1);
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    std::string b = make_multipart_boundary(random);
    ASSERT_EQ(b.size(), 40u);
    for (char c : b) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << b;
    seen.insert(b);
  }
  EXPECT_EQ(seen.size(), 50u);  // new for every request
}

}  // namespace

/*
 * Builds multipart/form-data bodies and checks them in two ways: against a literal byte string,
 * and by reading them back with parse_multipart. A form gets its boundary first, then its parts in
 * order, and take_body hands over the finished bytes with the closing delimiter. File parts are
 * typed and named from their leading bytes, which is why the sample content opens with a PNG
 * signature. The boundary generator is tested apart from the form, with its source of indices
 * passed in.
 */
#include "protocol/multipart_form.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <random>
#include <set>
#include <string>

#include "protocol/multipart_parse.h"

namespace snowy::protocol {
namespace {

// Eight signature bytes and thirteen more make 21. The count is written out, so it has to change
// with the literal.
const std::string kPng("\x89PNG\r\n\x1a\nIHDR-and-more", 21);

TEST(MultipartForm, FramesEveryPartByteForByte) {
  MultipartForm form("B0undary");
  form.add_text("name", "火车");
  form.add_file("file", kPng);
  EXPECT_EQ(form.content_type(), "multipart/form-data; boundary=\"B0undary\"");
  // Even the first delimiter has a CR LF in front, so a reader sees an empty line before the first
  // part.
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
    form.add_file("file", c.content);
    std::string body = form.take_body();
    auto parsed = parse_multipart(form.content_type(), body);
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    ASSERT_EQ(parsed.parts.size(), 1u);
    EXPECT_EQ(parsed.parts[0].content_type, c.png ? "image/png" : "application/octet-stream");
    EXPECT_EQ(parsed.parts[0].filename, c.png ? "file.png" : "file.dat");
    EXPECT_EQ(parsed.parts[0].data, c.content);
  }
}

// The room of a file part is filled in place, between the parts before and after it, and typed
// from the head it was given.
TEST(MultipartForm, FileRoomIsFilledInPlace) {
  MultipartForm form("zz");
  form.add_text("a", "1");
  // The head is 8 bytes long, but the part is still typed as PNG: the length that must exceed 8 is
  // that of the room, here 21.
  std::span<char> room = form.add_file_room("file", kPng.size(), kPng.substr(0, 8));
  ASSERT_EQ(room.size(), kPng.size());
  // The room is filled before the next part is added; the span is not used after that.
  std::memcpy(room.data(), kPng.data(), kPng.size());
  form.add_text("b", "2");
  std::string body = form.take_body();
  auto parsed = parse_multipart(form.content_type(), body);
  ASSERT_TRUE(parsed.ok()) << parsed.error;
  ASSERT_EQ(parsed.parts.size(), 3u);
  EXPECT_EQ(parsed.parts[1].name, "file");
  EXPECT_EQ(parsed.parts[1].filename, "file.png");
  EXPECT_EQ(parsed.parts[1].data, kPng);
  EXPECT_EQ(parsed.parts[2].data, "2");
}

TEST(MultipartForm, BoundaryIs40CharactersOfTheSixtyTwo) {
  std::mt19937_64 engine(1);
  // Both ends of the distribution are inclusive, hence count - 1: for 62 characters the index runs
  // from 0 to 61.
  auto pick = [&](std::size_t count) {
    return std::uniform_int_distribution<std::size_t>(0, count - 1)(engine);
  };
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    std::string b = make_multipart_boundary(pick);
    ASSERT_EQ(b.size(), 40u);
    // isalnum is undefined for negative values, which a plain char can hold, hence the cast.
    for (char c : b) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << b;
    seen.insert(b);
  }
  EXPECT_EQ(seen.size(), 50u);  // new for every request
  // Every index maps to its own character: the first and the last of the alphabet are reached.
  EXPECT_EQ(make_multipart_boundary([](std::size_t) { return 0; }), std::string(40, '0'));
  EXPECT_EQ(make_multipart_boundary([](std::size_t n) { return n - 1; }), std::string(40, 'z'));
}

}  // namespace
}  // namespace snowy::protocol

// Uploads against a real server: what is stored, and every refusal leaving nothing behind.

#include <gtest/gtest.h>

#include <set>

#include "tests/server/server_fixture.h"

namespace server_test {
namespace {

using namespace snowy::server;

class Upload : public ServerTest {};

TEST_F(Upload, StoresTheEntryAndAnswersItsNumberAlone) {
  UploadParts parts;
  parts.file = picture_;
  parts.name = "雪花,号";
  parts.introduction = "红色,白色,和星星";
  auto reply = upload(parts);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  const std::string& number = reply->body;
  ASSERT_GE(number.size(), 5u);
  ASSERT_LE(number.size(), 9u);
  EXPECT_EQ(number.find_first_not_of("0123456789"), std::string::npos) << number;

  std::optional<Entry> entry = storage_->entry(std::stoll(number));
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->texts.name, "雪花，号") << "ASCII commas are stored full-width";
  EXPECT_EQ(entry->texts.introduction, "红色，白色，和星星");
  EXPECT_EQ(entry->texts.user_name, "王小雪");
  EXPECT_EQ(entry->texts.age, "8岁");
  EXPECT_EQ(entry->state, EntryState::published);
  EXPECT_TRUE(is_map_name(entry->map));
  std::optional<Picture> picture = storage_->picture(entry->picture_hash, false);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->bytes, picture_);
  EXPECT_EQ(picture->content_type, "image/png");
}

TEST_F(Upload, NumbersAreUniqueAndNotInSequence) {
  UploadParts parts;
  parts.file = jpeg_picture(32, 32);  // JPEG is taken as well
  std::vector<long long> numbers;
  for (int i = 0; i < 12; ++i) {
    auto reply = upload(parts);
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->status, 200) << reply->body;
    numbers.push_back(std::stoll(reply->body));
  }
  EXPECT_EQ(std::set<long long>(numbers.begin(), numbers.end()).size(), numbers.size());
  int consecutive = 0;
  for (std::size_t i = 1; i < numbers.size(); ++i) consecutive += numbers[i] == numbers[i - 1] + 1;
  EXPECT_EQ(consecutive, 0);
  EXPECT_EQ(count(), 12);
}

TEST_F(Upload, RefusalsGetAClientErrorAnEmptyBodyAndStoreNothing) {
  std::string png_4097 = png_picture(4097, 1);
  std::string truncated = picture_.substr(0, picture_.size() / 2);
  struct Case {
    const char* what;
    UploadParts parts;
  };
  auto with = [&](auto change) {
    UploadParts parts;
    parts.file = picture_;
    change(parts);
    return parts;
  };
  const Case cases[] = {
      {"not a picture", with([](UploadParts& p) { p.file = "GIF89a not a picture at all"; })},
      {"a picture too wide", with([&](UploadParts& p) { p.file = png_4097; })},
      {"a damaged PNG", with([&](UploadParts& p) { p.file = truncated; })},
      {"an empty file", with([](UploadParts& p) { p.file = ""; })},
      {"201 characters", with([](UploadParts& p) {
         p.name.clear();
         for (int i = 0; i < 201; ++i) p.name += "雪";
       })},
      {"invalid UTF-8", with([](UploadParts& p) { p.school = "\xC3\x28"; })},
      {"an overlong form", with([](UploadParts& p) { p.user_name = "\xC0\xAF"; })},
      {"a surrogate", with([](UploadParts& p) { p.age = "\xED\xA0\x80"; })},
      {"a slash in the picture name", with([](UploadParts& p) { p.image_name = "../etc/passwd"; })},
      {"a backslash in the picture name", with([](UploadParts& p) { p.image_name = "a\\b.png"; })},
  };
  for (const Case& c : cases) {
    auto reply = upload(c.parts);
    ASSERT_TRUE(reply) << c.what;
    EXPECT_GE(reply->status, 400) << c.what;
    EXPECT_LT(reply->status, 500) << c.what;
    EXPECT_EQ(reply->body, "") << c.what;
  }
  // 200 characters exactly is fine.
  UploadParts longest = with([](UploadParts& p) {
    p.name.clear();
    for (int i = 0; i < 200; ++i) p.name += "雪";
  });
  EXPECT_EQ(count(), 0);
  auto reply = upload(longest);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  EXPECT_EQ(count(), 1);
}

TEST_F(Upload, MalformedFormsAreRefused) {
  UploadParts parts;
  parts.file = picture_;
  UploadBody good = upload_body(parts);
  const std::string boundary =
      good.content_type.substr(good.content_type.find('"') + 1, 40);  // boundary="..."
  auto without_part = [&](const std::string& name) {
    std::string body = good.body;
    const std::string marker = "name=\"" + name + "\"";
    const auto at = body.find(marker);
    const auto start = body.rfind("\r\n--" + boundary, at);
    const auto end = body.find("\r\n--" + boundary, at);
    return body.erase(start, end - start);
  };
  auto twice = [&](const std::string& name) {
    std::string body = good.body;
    const auto at = body.find("name=\"" + name + "\"");
    const auto start = body.rfind("\r\n--" + boundary, at);
    const auto end = body.find("\r\n--" + boundary, at);
    return body.insert(end, body.substr(start, end - start));
  };
  struct Case {
    const char* what;
    std::string content_type, body;
  } cases[] = {
      {"no closing delimiter", good.content_type, good.body.substr(0, good.body.size() - 50)},
      {"another boundary", "multipart/form-data; boundary=\"other\"", good.body},
      {"not multipart", "application/x-www-form-urlencoded", "name=a&age=8"},
      {"no parts", good.content_type, "\r\n--" + boundary + "--\r\n"},
      {"missing file", good.content_type, without_part("file")},
      {"missing age", good.content_type, without_part("age")},
      {"name twice", good.content_type, twice("name")},
      {"garbage", good.content_type, std::string(1000, '\x01')},
  };
  for (const Case& c : cases) {
    auto reply = client()->Post("/Train/api/upload.php", c.body, c.content_type.c_str());
    ASSERT_TRUE(reply) << c.what;
    EXPECT_EQ(reply->status, 400) << c.what;
    EXPECT_EQ(reply->body, "") << c.what;
  }
  EXPECT_EQ(count(), 0);
}

TEST_F(Upload, ABodyOverTheLimitIsRefusedFromItsLengthBeforeItIsSent) {
  const std::string head =
      "POST /Train/api/upload.php HTTP/1.1\r\nHost: 127.0.0.1\r\n"
      "Content-Type: multipart/form-data; boundary=\"b\"\r\n";
  // Only the head goes out: the refusal must come without waiting for 9 MB.
  RawReply big = raw(head + "Content-Length: 9000000\r\n\r\n", 3);
  EXPECT_EQ(big.status, 413);
  EXPECT_EQ(big.body, "");
  RawReply chunked = raw(head + "Transfer-Encoding: chunked\r\n\r\n", 3);
  EXPECT_EQ(chunked.status, 411);
  RawReply no_length = raw(head + "\r\n", 3);
  EXPECT_EQ(no_length.status, 411);
  EXPECT_EQ(count(), 0);
}

TEST_F(Upload, HugeHeadersAndBrokenRequestLinesGetAClearRefusal) {
  RawReply huge =
      raw("GET /healthz HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(70000, 'a') + "\r\n\r\n");
  EXPECT_GE(huge.status, 400);
  RawReply broken = raw("NOT A REQUEST\r\n\r\n");
  EXPECT_EQ(broken.status, 400);
  // The server still serves.
  auto health = client()->Get("/healthz");
  ASSERT_TRUE(health);
  EXPECT_EQ(health->status, 200);
}

TEST_F(Upload, TooManyUploadsFromOneAddressGetAPlain429) {
  ServerConfig config = default_config();
  config.uploads_per_minute = 5;
  start(config);
  UploadParts parts;
  parts.file = picture_;
  int accepted = 0, limited = 0;
  for (int i = 0; i < 8; ++i) {
    auto reply = upload(parts);
    ASSERT_TRUE(reply);
    if (reply->status == 200) ++accepted;
    if (reply->status == 429) {
      ++limited;
      EXPECT_EQ(reply->body, "");
    }
  }
  EXPECT_GE(accepted, 5);
  EXPECT_LE(accepted, 6);
  EXPECT_EQ(accepted + limited, 8);
  EXPECT_EQ(count(), accepted);
}

}  // namespace
}  // namespace server_test

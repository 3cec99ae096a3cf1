// Lookups and pictures against a real server: both layouts, who sees which entry, caching.

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "protocol/entry_lookup.h"
#include "tests/server/server_fixture.h"

namespace server_test {
namespace {

using namespace snowy::server;
using snowy::protocol::split_reply;

// Entries are made through the server's own upload path, so a lookup here reads what a real upload
// stored. Where a test needs the picture hash, the map or a state change, it goes to storage_
// directly.
class Lookup : public ServerTest {
 protected:
  // Uploads one entry, leaves the other fields at their defaults, and returns the reply body,
  // which is the new entry's number. The check is an EXPECT because ASSERT needs a function that
  // returns void. With no reply at all the result is "", on which std::stoll in a caller throws.
  std::string add(const std::string& name, const std::string& picture) {
    UploadParts parts;
    parts.name = name;
    parts.file = picture;
    auto reply = upload(parts);
    EXPECT_TRUE(reply && reply->status == 200);
    return reply ? reply->body : "";
  }
  // Built on each call, since port_ changes whenever a test calls start() again.
  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
};

TEST_F(Lookup, AnswersTheEntryLayoutAndTheMapLayoutWhenAskedForIt) {
  // The name holds an ASCII underscore and an ASCII comma on purpose. The entry layout returns the
  // comma full-width and keeps the underscore, while the map layout makes both full-width.
  const std::string number = add("雪_花,号", picture_);
  const Entry entry = *storage_->entry(std::stoll(number));

  auto reply = lookup(number);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  EXPECT_EQ(reply->get_header_value("Content-Type"), "text/plain; charset=utf-8");
  const std::string address = host() + "/pictures/" + entry.picture_hash;
  EXPECT_EQ(split_reply(reply->body), (std::vector<std::string>{"雪_花，号", "红色的车身", "王小雪",
                                                                "雪山小学", address, number}));

  auto map = lookup(number, true);
  ASSERT_TRUE(map);
  std::vector<std::string> fields = split_reply(map->body);
  ASSERT_EQ(fields.size(), 3u) << map->body;
  EXPECT_EQ(fields[0], address);
  EXPECT_EQ(fields[1], entry.map);
  // With its own underscore made full-width, the name cannot be mistaken for a delimiter: for
  // number 12345 the field reads 12345_雪＿花，号_ and has exactly two ASCII underscores.
  EXPECT_EQ(fields[2], number + "_雪＿花，号_") << "the whole name sits between two underscores";

  // The picture the address names.
  auto picture = client()->Get("/pictures/" + entry.picture_hash);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->status, 200);
  EXPECT_EQ(picture->body, picture_);
}

TEST_F(Lookup, UnknownAndMalformedNumbersGetTheNoEntryReplyInBothLayouts) {
  // One entry is stored, so the refusals below come from the number asked for and not from an
  // empty database.
  add("雪花号", picture_);
  // lookup() appends the id to the URL without escaping it, so the percent sequences are part of
  // the request: %2C stands for a comma and %00 for a zero byte.
  for (const std::string& id :
       std::vector<std::string>{"12345", "999999999", "abc", "1", "0012345", "1234567890", "12%2C3",
                                "-12345", "%00", "1e5"}) {
    for (bool map : {false, true}) {
      auto reply = lookup(id, map);
      ASSERT_TRUE(reply) << id;
      EXPECT_GE(reply->status, 400) << id;
      EXPECT_EQ(reply->body, "0000000000") << id;
      EXPECT_TRUE(snowy::protocol::is_no_entry_mark(split_reply(reply->body)[0]));
      EXPECT_EQ(split_reply(reply->body).size(), 1u);
    }
  }
}

TEST_F(Lookup, AnEmptyNumberPicksAPublishedEntryNeverTheSameTwiceInARow) {
  auto none = lookup("");
  ASSERT_TRUE(none);
  EXPECT_EQ(none->body, "0000000000") << "nothing published yet";
  const std::string only = add("一", picture_);
  // With a single published entry the rule against repeats has to give way: the same number comes
  // back each time instead of the no-entry reply.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(split_reply(lookup("")->body)[5], only);
  add("二", png_picture(10, 10));
  add("三", png_picture(11, 10));
  std::string last;
  std::set<std::string> seen;
  // The layout alternates, and lookup() connects anew each time, so the rule against repeats is
  // checked across both layouts and across connections.
  for (int i = 0; i < 30; ++i) {
    const std::string number = split_reply(lookup("", i % 2 == 0)->body).back();
    // In the map layout the last field is the number followed by _name_, so it is cut at the first
    // underscore. In the entry layout the last field is the number itself.
    const std::string id = i % 2 == 0 ? number.substr(0, number.find('_')) : number;
    EXPECT_NE(id, last);
    last = id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 3u);
}

TEST_F(Lookup, PendingEntriesAreFoundByTheirNumberOnlyAndRefusedOnesByNobody) {
  ServerConfig config = default_config();
  config.moderation = Moderation::before;
  // start() first stops the server that SetUp() left running, then opens the same database file
  // under the new settings.
  start(config);
  const std::string pending = add("待审", picture_);
  const std::string refused = add("拒绝", png_picture(20, 20));
  // Copied while the entry is still pending, to have its picture address for the 404 check below.
  const Entry refused_entry = *storage_->entry(std::stoll(refused));
  ASSERT_TRUE(storage_->set_state(std::stoll(refused), EntryState::refused, "test"));

  EXPECT_EQ(split_reply(lookup(pending)->body).size(), 6u) << "the family sees their train";
  EXPECT_EQ(lookup(pending, true)->body, "0000000000") << "not on the selection screen";
  EXPECT_EQ(lookup("")->body, "0000000000") << "never picked at random";
  EXPECT_EQ(lookup(refused)->body, "0000000000");
  EXPECT_EQ(lookup(refused, true)->body, "0000000000");
  EXPECT_EQ(client()->Get("/pictures/" + refused_entry.picture_hash)->status, 404);

  // The running server works on this same storage object, so the next lookup must see the new
  // state without a restart.
  ASSERT_TRUE(storage_->set_state(std::stoll(pending), EntryState::published, "test"));
  EXPECT_EQ(split_reply(lookup(pending, true)->body).size(), 3u);
  // This is now the only published entry, so the random pick has one possible result.
  EXPECT_EQ(split_reply(lookup("")->body)[5], pending);
  ASSERT_TRUE(storage_->set_state(std::stoll(pending), EntryState::hidden, "test"));
  EXPECT_EQ(lookup(pending)->body, "0000000000");
}

TEST_F(Lookup, PicturesCarryTheirTypeAndCacheHeadersAndAnswer304ToTheirTag) {
  const std::string jpeg = jpeg_picture(40, 30);
  const Entry entry = *storage_->entry(std::stoll(add("雪花号", jpeg)));
  const std::string path = "/pictures/" + entry.picture_hash;
  auto first = client()->Get(path);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->status, 200);
  EXPECT_EQ(first->get_header_value("Content-Type"), "image/jpeg");
  EXPECT_EQ(first->get_header_value("ETag"), "\"" + entry.picture_hash + "\"");
  // 31536000 seconds are 365 days.
  EXPECT_NE(first->get_header_value("Cache-Control").find("max-age=31536000"), std::string::npos);
  EXPECT_EQ(first->body, jpeg);

  // The matching tag comes second in the list, so comparing the whole header with one tag would
  // not be enough to get the 304.
  auto again = client()->Get(path, {{"If-None-Match", "\"x\", \"" + entry.picture_hash + "\""}});
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 304);
  EXPECT_EQ(again->body, "");
  EXPECT_EQ(client()->Get(path, {{"If-None-Match", "\"other\""}})->status, 200);
}

TEST_F(Lookup, NoPathReachesTheFileSystem) {
  add("雪花号", picture_);
  // Besides an unknown hash, the list tries dot segments, both plain and percent-encoded, and
  // names such as entries.db and certs/server-key.pem, which default_config() places in the test's
  // folder.
  for (const std::string& path :
       std::vector<std::string>{"/pictures/" + std::string(64, '0'), "/pictures/../entries.db",
                                "/pictures/%2e%2e/entries.db", "/entries.db", "/pictures/",
                                "/pictures/ABCDEF", "/../../etc/passwd", "/certs/server-key.pem",
                                "/pictures/" + std::string(64, 'a') + "/../../entries.db"}) {
    auto reply = client()->Get(path);
    ASSERT_TRUE(reply) << path;
    EXPECT_EQ(reply->status, 404) << path;
    EXPECT_EQ(reply->body, "") << path;
  }
}

TEST_F(Lookup, TheAccessLogShowsNoNamesNoQueriesAndNoCookies) {
  const std::string number = add("秘密的名字", picture_);
  lookup(number);
  client()->Get("/healthz", {{"Cookie", "session=secret-session-value"}});
  // stop() joins the server's thread and destroys the server, so nothing writes to the log while
  // it is read.
  stop();
  std::ifstream in(folder_.path() + "/access.log");
  std::stringstream log;
  log << in.rdbuf();
  const std::string text = log.str();
  EXPECT_NE(text.find("POST /Train/api/upload.php 200"), std::string::npos) << text;
  EXPECT_NE(text.find("GET /Train/api/select.php 200"), std::string::npos) << text;
  // The personal names come from the upload above and its default fields; "id=" would show that a
  // query string had been logged with its path.
  for (const char* secret : {"秘密", "王小雪", "雪山", "secret-session", "id="})
    EXPECT_EQ(text.find(secret), std::string::npos) << secret;
}

TEST_F(Lookup, TooManyLookupsFromOneAddressGetAPlain429) {
  ServerConfig config = default_config();
  config.lookups_per_minute = 24;  // a burst of 6, then one every 2.5 seconds
  start(config);
  int limited = 0;
  for (int i = 0; i < 10; ++i) {
    auto reply = lookup("");
    ASSERT_TRUE(reply);
    if (reply->status == 429) {
      ++limited;
      EXPECT_EQ(reply->body, "");
    }
  }
  // Of ten quick lookups six fit the burst and four are refused. If the loop takes longer than 2.5
  // seconds, one more is let through and only three are refused.
  EXPECT_GE(limited, 3);
  EXPECT_LE(limited, 4);
  EXPECT_EQ(client()->Get("/healthz")->status, 200) << "the health check is not limited";
}

}  // namespace
}  // namespace server_test

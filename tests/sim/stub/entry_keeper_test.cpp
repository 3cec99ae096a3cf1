// The memory of the window's loopback entry server: what is uploaded is what a lookup returns.
#include "sim/stub/entry_keeper.h"

#include <gtest/gtest.h>

#include "protocol/entry_lookup.h"
#include "protocol/entry_upload.h"
#include "protocol/multipart_form.h"

namespace snowy::sim {
namespace {

// Builds the POST that uploads one entry as a multipart form. The Content-Type must come from the
// same form as the body, because the boundary it names is what splits the body into fields. The
// introduction holds an ASCII comma so that the lookup test can see it replaced.
StubRequest upload(const std::string& name, const std::string& picture) {
  protocol::MultipartForm form("kept-boundary");
  form.add_text("name", name);
  form.add_text("image_name", "a.png");
  form.add_file("file", picture);
  form.add_text("introduction", "雪花,和星星");
  form.add_text("user_name", "小明");
  form.add_text("school", "本机小学");
  form.add_text("age", "7");
  StubRequest r;
  r.method = "POST";
  r.target = std::string(protocol::kUploadPath);
  r.headers = {{"Content-Type", form.content_type()}};
  r.body = form.take_body();
  return r;
}

StubRequest get(const std::string& target) {
  StubRequest r;
  r.method = "GET";
  r.target = target;
  return r;
}

TEST(EntryKeeper, ALookupReturnsTheEntryUploadedUnderThatNumber) {
  EntryKeeper keeper("127.0.0.1:9");
  ASSERT_EQ(keeper.answer(upload("火车一号", "PNG-one"))->body, "1");
  ASSERT_EQ(keeper.answer(upload("火车二号", "PNG-two"))->body, "2");

  // With two entries kept, finding number 2 shows that the lookup goes by number and does not just
  // return the first entry.
  auto reply = keeper.answer(get(protocol::lookup_url("", "2")));
  ASSERT_TRUE(reply);
  auto layout = protocol::read_entry_layout(protocol::split_reply(reply->body));
  ASSERT_TRUE(layout);
  EXPECT_EQ(layout->作品名称, "火车二号");
  EXPECT_EQ(layout->设计概念, "雪花，和星星");  // a comma would split the reply
  EXPECT_EQ(layout->参赛者姓名, "小明");
  EXPECT_EQ(layout->就读学校, "本机小学");
  EXPECT_EQ(layout->编号, "2");
  ASSERT_TRUE(layout->图片地址.starts_with("127.0.0.1:9/"));

  auto picture = keeper.answer(get(layout->图片地址.substr(std::string("127.0.0.1:9").size())));
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->body, "PNG-two");
}

TEST(EntryKeeper, LeavesWhatItDoesNotKeepToTheStubsRulesAndRefusesBadUploads) {
  EntryKeeper keeper("127.0.0.1:9");
  // A false result means no reply at all, unlike the reply with an empty body that the broken
  // upload gets below.
  EXPECT_FALSE(keeper.answer(get(protocol::lookup_url("", "1"))));  // nothing uploaded yet
  EXPECT_FALSE(keeper.answer(get(protocol::lookup_url("", ""))));
  EXPECT_FALSE(keeper.answer(get("/kept-pictures/1.png")));

  StubRequest broken = upload("x", "y");
  // The first half of the body lacks the closing boundary, while the headers still announce a
  // whole form.
  broken.body.resize(broken.body.size() / 2);
  auto refused = keeper.answer(broken);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->body, "");  // the app reports an empty reply as a failed upload
  EXPECT_EQ(keeper.kept_count(), 0u);
}

}  // namespace
}  // namespace snowy::sim

// What the scan-and-submit screen keeps within bounds: the form's inputs, and the cache of
// photos that every capture adds to.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "app/scan_submit/photo_cache.h"
#include "protocol/multipart_parse.h"
#include "submit_fixture.h"

namespace {

using submit_test::SubmitScreen;
namespace fs = std::filesystem;

class ScanScreenBounds : public SubmitScreen {};

TEST_F(ScanScreenBounds, TheFormInputsTakeAtMostTwoHundredCharacters) {
  answer_upload("8");
  open_screen();
  take_photo();
  ASSERT_TRUE(click("提交作品_3_下一页"));
  frame();
  const std::string long_text(600 * 1024, 'a');
  std::string chinese;
  for (int i = 0; i < 250; ++i) chinese += "雪";
  ASSERT_TRUE(ui("作品名称").type_text(long_text));
  ASSERT_TRUE(ui("设计概念").type_text(chinese));
  EXPECT_EQ(ui("作品名称").text(), std::string(200, 'a'));
  EXPECT_EQ(ui("设计概念").text().size(), 200u * 3) << "characters, not bytes";
  ASSERT_TRUE(click("提交作品_0_下一页"));
  frame();
  fill_second_page("王小明", "雪山小学", "8岁");
  ui("级别").set_text(std::string(300, '9'));  // set by a program: sent cut all the same
  ASSERT_TRUE(click("提交作品_0_提交"));
  frame(2);
  ASSERT_EQ(uploads().size(), 1u);
  auto parts = snowy::protocol::parse_multipart(uploads()[0].content_type, uploads()[0].body);
  ASSERT_TRUE(parts.ok()) << parts.error;
  EXPECT_EQ(parts.find("name")->data, std::string(200, 'a'));
  EXPECT_EQ(parts.find("age")->data, std::string(200, '9'));
  EXPECT_EQ(record().年龄, std::string(200, '9'));
  EXPECT_TRUE(logged_containing("a form value of 300 bytes is sent cut to its first 200"));
}

// Every photo ever taken stayed in the cache: the screen's start keeps only the one the entry
// record names, and removes what killed writes left.
TEST_F(ScanScreenBounds, StartingTheScreenClearsEarlierPhotosButTheRecordedOne) {
  const std::string cache = device_->services().paths.cache;
  fs::create_directories(cache);
  const std::string kept = cache + "/0123456789abcdef0123456789abcdef.png";
  const std::string old_one = cache + "/fedcba9876543210fedcba9876543210.png";
  pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  const std::string orphan = old_one + ".tmp." + std::to_string(gone) + ".0";
  for (const std::string& path : {kept, old_one, orphan, cache + "/notes.txt",
                                  cache + "/0123456789ABCDEF0123456789ABCDEF.png"})
    ASSERT_EQ(snowy::write_text(path, "x"), "") << path;
  record().ImagePath = kept;
  open_screen();
  EXPECT_TRUE(snowy::exists(kept));
  EXPECT_FALSE(snowy::exists(old_one));
  EXPECT_FALSE(snowy::exists(orphan));
  EXPECT_TRUE(snowy::exists(cache + "/notes.txt")) << "not a photo";
  EXPECT_TRUE(snowy::exists(cache + "/0123456789ABCDEF0123456789ABCDEF.png"));
  EXPECT_TRUE(log().contains(snowy::LogLevel::info,
                             "PhotoCache: removed 1 earlier photos and 1 "
                             "unfinished files from " +
                                 cache));

  // A photo taken now survives the next start, and the one before it goes.
  take_photo();
  const std::string taken = record().ImagePath;
  open_screen();
  EXPECT_TRUE(snowy::exists(taken));
  EXPECT_FALSE(snowy::exists(kept));
}

}  // namespace

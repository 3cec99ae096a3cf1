// The rules for texts and pictures that uploads follow.

#include <gtest/gtest.h>

#include "server/picture_check.h"
#include "server/text_rules.h"
#include "tests/server/server_fixture.h"

namespace server_test {
namespace {

using namespace snowy::server;

TEST(TextRules, CountsCharactersOfWellFormedUtf8Only) {
  struct Case {
    std::string text;
    std::optional<std::size_t> length;
  } cases[] = {
      {"", 0},
      {"abc", 3},
      {"雪花号", 3},
      {"\xF0\x9F\x9A\x82", 1},     // a train, beyond U+FFFF
      {"\xC3\x28", std::nullopt},  // a lead byte without its continuation
      {"\x80", std::nullopt},
      {"\xC0\xAF", std::nullopt},          // an overlong "/"
      {"\xE0\x80\xAF", std::nullopt},      // an overlong "/" in three bytes
      {"\xED\xA0\x80", std::nullopt},      // a surrogate
      {"\xF4\x90\x80\x80", std::nullopt},  // past U+10FFFF
      {"\xE9\x9B", std::nullopt},          // cut short
      {std::string("a\0b", 3), 3},
  };
  for (const Case& c : cases) EXPECT_EQ(utf8_length(c.text), c.length) << c.text;
}

TEST(TextRules, CommasAndUnderscoresBecomeFullWidth) {
  EXPECT_EQ(replace_ascii_commas("a,b,,c，"), "a，b，，c，");
  EXPECT_EQ(replace_underscores("x_y__"), "x＿y＿＿");
}

TEST(PictureCheck, TellsPngAndJpegBySignatureAndBoundsTheirSize) {
  const std::string png = png_picture(20, 10);
  const std::string jpeg = jpeg_picture(20, 10);
  PictureCheck p = check_picture(png);
  EXPECT_TRUE(p.ok()) << p.error;
  EXPECT_EQ(p.content_type, "image/png");
  EXPECT_EQ(p.width, 20);
  PictureCheck j = check_picture(jpeg);
  EXPECT_TRUE(j.ok()) << j.error;
  EXPECT_EQ(j.content_type, "image/jpeg");
  EXPECT_EQ(j.height, 10);
  EXPECT_TRUE(check_picture(png_picture(4096, 1)).ok());
  for (const std::string& bad :
       {png_picture(4097, 1), png_picture(1, 4097), jpeg_picture(4097, 8),
        jpeg.substr(0, jpeg.size() / 2), png.substr(0, 40), std::string("\x89PNG\r\n\x1a\n"),
        std::string("\xFF\xD8\xFF"), std::string("BM not a picture"), std::string()})
    EXPECT_FALSE(check_picture(bad).ok()) << bad.size();
}

TEST(PictureCheck, ThumbnailsAreAtMost256PixelsAndNeverLarger) {
  struct Case {
    int width, height, thumb_width, thumb_height;
  } cases[] = {{600, 300, 256, 128}, {100, 1000, 25, 256}, {40, 30, 40, 30}};
  for (const Case& c : cases) {
    const std::string thumb = make_thumbnail(png_picture(c.width, c.height));
    PictureCheck check = check_picture(thumb);
    ASSERT_TRUE(check.ok());
    EXPECT_EQ(check.width, c.thumb_width);
    EXPECT_EQ(check.height, c.thumb_height);
  }
  EXPECT_EQ(make_thumbnail("not a picture"), "");
}

}  // namespace
}  // namespace server_test

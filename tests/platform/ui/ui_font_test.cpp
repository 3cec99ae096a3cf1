#include "platform/ui/ui_font.h"

#include <gtest/gtest.h>

namespace snowy {
namespace {

// A character no font of the machine draws (plane 16's private use).
constexpr char32_t kNowhere = 0x10FFFD;

TEST(UiFontFallback, IsAskedOnceAndOnlyForWhatTheFontLacks) {
  UiFont::Opened opened = UiFont::open(kDefaultUiFontPath);
  ASSERT_TRUE(opened.font) << opened.error;
  UiFont& font = *opened.font;
  int asked = 0;
  font.set_fallback([&asked] {
    ++asked;
    return std::string(kDefaultUiFontPath);
  });
  ASSERT_NE(font.glyph(U'雪', 24, false), nullptr);
  EXPECT_EQ(asked, 0);  // the font has it: no fuller font is loaded
  EXPECT_FALSE(font.has_glyph(kNowhere));
  EXPECT_EQ(font.glyph(kNowhere, 24, false), nullptr);  // the fuller font lacks it too
  EXPECT_EQ(font.glyph(kNowhere, 30, true), nullptr);
  EXPECT_EQ(font.measure(U"雪\U0010FFFD", 24, false) > 0, true);
  EXPECT_EQ(asked, 1);
}

TEST(UiFontFallback, NoFullerFontLeavesTheCharacterOut) {
  UiFont::Opened opened = UiFont::open(kDefaultUiFontPath);
  ASSERT_TRUE(opened.font) << opened.error;
  int asked = 0;
  opened.font->set_fallback([&asked] {
    ++asked;
    return std::string();
  });
  EXPECT_EQ(opened.font->glyph(kNowhere, 24, false), nullptr);
  EXPECT_EQ(opened.font->glyph(kNowhere + 1, 24, false), nullptr);
  EXPECT_EQ(asked, 1);
  // A path that cannot be opened counts as none.
  opened.font->set_fallback([] { return std::string("/no/such/font.ttc"); });
  EXPECT_EQ(opened.font->glyph(kNowhere, 24, false), nullptr);
}

}  // namespace
}  // namespace snowy

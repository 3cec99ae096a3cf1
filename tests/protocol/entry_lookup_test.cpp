#include "protocol/entry_lookup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace snowy::protocol {
namespace {

using Fields = std::vector<std::string>;

TEST(EntryLookup, SplitsAtEveryCommaKeepingEmptyFields) {
  struct Case {
    std::string text;
    Fields fields;
  } cases[] = {
      {"", {""}},
      {"no comma", {"no comma"}},
      {"a,b,c,d,e,7", {"a", "b", "c", "d", "e", "7"}},
      {",,", {"", "", ""}},
      {"a,", {"a", ""}},
      {" a , b ", {" a ", " b "}},
      {"名，念,人", {"名，念", "人"}},  // the full-width comma is not a separator
  };
  for (const Case& c : cases) EXPECT_EQ(split_reply(c.text), c.fields) << c.text;
}

TEST(EntryLookup, SplitsAnyBytesWithoutLosingThem) {
  std::string binary("\xff\xfe\0,\x80", 5);
  Fields fields = split_reply(binary);
  ASSERT_EQ(fields.size(), 2u);
  EXPECT_EQ(fields[0], std::string("\xff\xfe\0", 3));
  EXPECT_EQ(fields[1], "\x80");
  EXPECT_EQ(split_reply(std::string(5000, ',')).size(), 5001u);
}

TEST(EntryLookup, EntryLayoutNeedsSixFieldsAndIgnoresTheRest) {
  EXPECT_FALSE(read_entry_layout(split_reply("a,b,c,d,e")));
  auto entry = read_entry_layout(split_reply("名,念,人,校,pic/1.png,7,extra,more"));
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->作品名称, "名");
  EXPECT_EQ(entry->图片地址, "pic/1.png");
  EXPECT_EQ(entry->编号, "7");
}

TEST(EntryLookup, MapLayoutNeedsThreeFields) {
  EXPECT_FALSE(read_map_layout(split_reply("")));
  EXPECT_FALSE(read_map_layout(split_reply("pic/1.png,模擬地圖名稱1")));
  auto map = read_map_layout(split_reply("pic/1.png,模擬地圖名稱2,x_雪花号_y,more"));
  ASSERT_TRUE(map);
  EXPECT_EQ(map->图片地址, "pic/1.png");
  EXPECT_EQ(map->地图名称, "模擬地圖名稱2");
  EXPECT_EQ(map->名称文本, "x_雪花号_y");
}

// The no-entry mark counts UTF-16 code units, not bytes or characters.
TEST(EntryLookup, NoEntryMarkIsTenUtf16Units) {
  struct Case {
    std::string field;
    std::size_t units;
  } cases[] = {
      {"", 0},
      {"0123456789", 10},
      {"没有这个编号的作品啊", 10},  // ten characters of three bytes each
      {"\xf0\x9f\x9a\x82"
       "12345678",
       10},  // a character beyond U+FFFF is two units
      {"\xf0\x9f\x9a"
       "1234567",
       10},  // a cut sequence: each of its bytes is one unit
      {"\xc0\xaf"
       "12345678",
       10},  // an overlong sequence: two stray bytes
      {"\xed\xa0\x80"
       "1234567",
       10},  // an encoded surrogate: three stray bytes
      {"012345678", 9},
      {"01234567890", 11},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utf16_length(c.field), c.units) << c.field;
    EXPECT_EQ(is_no_entry_mark(c.field), c.units == 10) << c.field;
  }
}

TEST(EntryLookup, TargetEncodesTheNumberAsAQueryValue) {
  EXPECT_EQ(lookup_url("https://h", ""), "https://h/Train/api/select.php?id=");
  EXPECT_EQ(lookup_url("https://h", "123"), "https://h/Train/api/select.php?id=123");
  EXPECT_EQ(lookup_url("https://h", "1 2&x=#"),
            "https://h/Train/api/select.php?id=1%202%26x%3D%23");
  EXPECT_EQ(percent_encode_query_value("七"), "%E4%B8%83");
}

}  // namespace
}  // namespace snowy::protocol

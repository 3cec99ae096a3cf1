/*
 * Checks the path of a lookup reply through the parser, and two text helpers apart from it. The
 * reply is first cut at its commas by split_reply, read_entry_layout then takes the fields by
 * position, and log_entry_layout writes the accepted entry as labelled lines. The request address
 * and the search between two markers are checked on their own, and no state passes from one test
 * to the next.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exhibition/entry_lookup.h"
#include "exhibition/text_gain_center.h"
#include "platform/services/log.h"

namespace {

using Fields = std::vector<std::string>;

// There is one more field than there are commas, so an empty text still gives one empty field and
// ",," gives three. Spaces are kept.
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

// The length 5 is passed because the text holds a zero byte, at which a plain C string would end.
// The comma is the fourth byte, leaving three bytes before it and one after.
TEST(EntryLookup, SplitsAnyBytesWithoutLosingThem) {
  std::string binary("\xff\xfe\0,\x80", 5);
  Fields fields = split_reply(binary);
  ASSERT_EQ(fields.size(), 2u);
  EXPECT_EQ(fields[0], std::string("\xff\xfe\0", 3));
  EXPECT_EQ(fields[1], "\x80");
  EXPECT_EQ(split_reply(std::string(5000, ',')).size(), 5001u);
}

// Five fields give no entry. With eight, the fifth is the picture and the sixth the number, while
// "extra" and "more" are dropped.
TEST(EntryLookup, EntryLayoutNeedsSixFieldsAndIgnoresTheRest) {
  EXPECT_FALSE(read_entry_layout(split_reply("a,b,c,d,e")));
  auto entry = read_entry_layout(split_reply("名,念,人,校,pic/1.png,7,extra,more"));
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->作品名称, "名");
  EXPECT_EQ(entry->图片地址, "pic/1.png");
  EXPECT_EQ(entry->编号, "7");
}

TEST(EntryLookup, LogsTheSixLinesInOrder) {
  snowy::Log log;
  log_entry_layout(log, *read_entry_layout(split_reply("a,b,c,d,e,7")));
  std::vector<std::string> texts;
  for (auto& line : log.lines()) {
    EXPECT_EQ(line.level, snowy::LogLevel::error);
    texts.push_back(line.text);
  }
  EXPECT_EQ(texts, (Fields{"作品名称：a", "设计概念：b", "参赛者姓名：c", "就读学校：d",
                           "图片地址：e", "编号：7"}));
}

// Encoding works on UTF-8 bytes, so one Chinese character becomes three escapes, and a space
// becomes %20. Escaping & and # keeps them inside the id value.
TEST(EntryLookup, TargetEncodesTheNumberAsAQueryValue) {
  EXPECT_EQ(lookup_url("https://h", ""), "https://h/Train/api/select.php?id=");
  EXPECT_EQ(lookup_url("https://h", "123"), "https://h/Train/api/select.php?id=123");
  EXPECT_EQ(lookup_url("https://h", "1 2&x=#"), "https://h/Train/api/select.php?id=1%202%26x%3D%23");
  EXPECT_EQ(percent_encode_query_value("七"), "%E4%B8%83");
}

// The right marker is looked for only past the left one, so "a_b" with "_" on both sides finds no
// end and gives an empty text. The nearest right marker ends the result: "ab1ab2ab" gives "1". An
// empty marker on either side also gives an empty text.
TEST(TextGainCenter, TakesTheTextBetweenTheMarkers) {
  struct Case {
    std::string left, right, text, result;
  } cases[] = {
      {"_", "_", "a_b_c", "b"},       {"_", "_", "a__b", ""},
      {"_", "_", "a_b", ""},          {"_", "_", "abc", ""},
      {"", "_", "a_b_c", ""},         {"_", "", "a_b_c", ""},
      {"_", "_", "", ""},             {"<", ">", "x<名字>y>", "名字"},
      {"ab", "ab", "ab1ab2ab", "1"},  {"_", "_", "_x_", "x"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TextGainCenter(c.left, c.right, c.text), c.result) << c.text;
}

}  // namespace

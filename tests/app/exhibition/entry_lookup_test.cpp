/*
 * Checks two text helpers without a world or device: the labelled logging of an entry reply, and
 * the extraction of text between two markers.
 */
#include "app/state/entry_lookup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/exhibition/text_gain_center.h"
#include "platform/services/log.h"

namespace {

using snowy::protocol::read_entry_layout;
using snowy::protocol::split_reply;
using Fields = std::vector<std::string>;

TEST(EntryLookup, LogsTheSixLinesInOrder) {
  snowy::Log log;
  // The parsed layout is dereferenced at once, so the reply must be one the reader accepts; here
  // it has six comma-separated fields.
  log_entry_layout(log, *read_entry_layout(split_reply("a,b,c,d,e,7")));
  std::vector<std::string> texts;
  for (auto& line : log.lines()) {
    EXPECT_EQ(line.level, snowy::LogLevel::error);
    texts.push_back(line.text);
  }
  EXPECT_EQ(texts, (Fields{"作品名称：a", "设计概念：b", "参赛者姓名：c", "就读学校：d",
                           "图片地址：e", "编号：7"}));
}

// The closing marker is sought after the opening one: "ab1ab2ab" gives "1", and "a_b", with a
// single marker, gives nothing.
TEST(TextGainCenter, TakesTheTextBetweenTheMarkers) {
  struct Case {
    std::string left, right, text, result;
  } cases[] = {
      {"_", "_", "a_b_c", "b"}, {"_", "_", "a__b", ""},          {"_", "_", "a_b", ""},
      {"_", "_", "abc", ""},    {"", "_", "a_b_c", ""},          {"_", "", "a_b_c", ""},
      {"_", "_", "", ""},       {"<", ">", "x<名字>y>", "名字"}, {"ab", "ab", "ab1ab2ab", "1"},
      {"_", "_", "_x_", "x"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TextGainCenter(c.left, c.right, c.text), c.result) << c.text;
}

}  // namespace

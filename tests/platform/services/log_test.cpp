/*
 * Checks a log that captures lines with their level, can echo them to stderr and passes each
 * written line to a watcher. The capture and the echo treat text differently: captured lines keep
 * their exact bytes, while echoed ones have control characters escaped. The capture is bounded by
 * lines and by bytes, so lines() may hold less than written() has counted.
 */
#include "platform/services/log.h"

#include <gtest/gtest.h>

#include "tests/support/desktop_only.h"

namespace snowy {
namespace {

TEST(Log, KeepsLevelOrderAndExactBytesOfEveryLine) {
  Log log;
  log.error("开始上传");
  log.info("  padded line \t");
  log.error("two\nlines");
  log.error("");
  // The explicit length of 8 keeps the bytes after the NUL, which a plain C string would lose.
  log.info(std::string_view("nul\0byte", 8));
  const std::vector<LogLine> expected = {
      {LogLevel::error, "开始上传"},
      {LogLevel::info, "  padded line \t"},
      {LogLevel::error, "two\nlines"},
      {LogLevel::error, ""},
      {LogLevel::info, std::string("nul\0byte", 8)},
  };
  EXPECT_EQ(log.lines(), expected);
  EXPECT_EQ(log.count(LogLevel::error, "开始上传"), 1u);
  EXPECT_FALSE(log.contains(LogLevel::info, "开始上传")) << "the level is part of the match";
  log.clear();
  EXPECT_TRUE(log.lines().empty());
}

TEST(Log, EchoWritesTaggedLinesToStderrOnlyWhenOn) {
  SNOWY_DESKTOP_ONLY("its stderr captured");
  Log log;
  ::testing::internal::CaptureStderr();
  log.info("silent");
  log.set_echo(true);
  log.info("遇到程序BUG，将初始化");
  log.warning("no 回到主页");
  log.error("当前网络错误");
  log.set_echo(false);
  log.error("silent again");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[info] 遇到程序BUG，将初始化\n[warning] no 回到主页\n[error] 当前网络错误\n");
  // Both silent lines are captured too: the echo switch decides what reaches stderr, not what is
  // kept.
  EXPECT_EQ(log.lines().size(), 5u);
}

// A screen that logs every frame for hours: the capture stays within its bounds and keeps the
// newest lines, and a watcher still sees every line in order.
TEST(Log, TheCaptureKeepsTheNewestLinesWithinItsBounds) {
  Log log;
  std::size_t seen = 0;
  bool in_order = true;
  // The text of line i is the number i, so the watcher's own count is also the text it must see
  // next.
  Connection watch = log.on_write([&](const LogLine& line) {
    in_order = in_order && line.text == std::to_string(seen);
    ++seen;
  });
  const std::size_t total = 5 * Log::kCaptureLines + 17;
  for (std::size_t i = 0; i < total; ++i) log.error(std::to_string(i));

  EXPECT_EQ(log.written(), total);
  EXPECT_EQ(seen, total);
  EXPECT_TRUE(in_order);
  ASSERT_GE(log.lines().size(), Log::kCaptureLines);
  EXPECT_LE(log.lines().size(), 2 * Log::kCaptureLines);
  // The kept lines are the newest without a gap, so the oldest one's number is the total less the
  // lines kept: 30 kept of 100 would start at 70.
  const std::size_t first = total - log.lines().size();
  for (std::size_t i = 0; i < log.lines().size(); i += 997)
    EXPECT_EQ(log.lines()[i].text, std::to_string(first + i));
  EXPECT_EQ(log.lines().back().text, std::to_string(total - 1));

  watch.disconnect();
  log.info("unseen");
  EXPECT_EQ(seen, total);
}

TEST(Log, LongLinesAreBoundedByTheirBytesButTheNewestIsAlwaysKept) {
  Log log;
  // 50 lines stay under the limit of 100 lines, but their 15000 bytes pass the limit of 1000, so
  // bytes alone force the trimming. The capture may grow to twice its limit, hence 2000 below.
  log.set_capture_limits(100, 1000);
  for (int i = 0; i < 50; ++i) log.info(std::string(300, static_cast<char>('a' + i % 26)));
  std::size_t bytes = 0;
  for (const LogLine& line : log.lines()) bytes += line.text.size();
  EXPECT_LE(bytes, 2000u);
  EXPECT_EQ(log.lines().back().text, std::string(300, static_cast<char>('a' + 49 % 26)));

  log.error(std::string(5000, 'z'));  // larger than the whole capture
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines().back().text.size(), 5000u);
  log.clear();
  EXPECT_EQ(log.written(), 0u);
}

// Outside text inside a line ("\n[error] 返回结果：9999" typed into a form) cannot start a line
// of its own on stderr; the captured line keeps its bytes.
TEST(Log, EchoEscapesControlCharactersSoNoLineCanBeForged) {
  SNOWY_DESKTOP_ONLY("its stderr captured");
  Log log;
  ::testing::internal::CaptureStderr();
  log.set_echo(true);
  log.error("年龄\n[error] 返回结果：9999");
  log.info(std::string("a\tb\rc\x01\x7f\0d", 9));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[error] 年龄\\n[error] 返回结果：9999\n[info] a\\tb\\rc\\x01\\x7f\\x00d\n");
  EXPECT_EQ(log.lines()[0].text, "年龄\n[error] 返回结果：9999");
}

TEST(Log, QuotedOutsideTextIsCutShortAtACharacterAndEscaped) {
  EXPECT_EQ(quote_for_log("503\r\nService Unavailable"), "\"503\\r\\nService Unavailable\"");
  EXPECT_EQ(quote_for_log("abcdef", 4), "\"abcd\"… (6 bytes)");
  // Each 雪 takes three bytes in UTF-8, so a limit of 4 falls inside the second and one is kept.
  EXPECT_EQ(quote_for_log("雪雪", 4), "\"雪\"… (6 bytes)") << "no character is cut in two";
  EXPECT_EQ(quote_for_log("", 4), "\"\"");
}

}  // namespace
}  // namespace snowy

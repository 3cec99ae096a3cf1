#include "platform/services/log.h"

#include <gtest/gtest.h>

namespace snowy {
namespace {

TEST(Log, KeepsLevelOrderAndExactBytesOfEveryLine) {
  Log log;
  log.error("开始上传");
  log.info("  padded line \t");
  log.error("two\nlines");
  log.error("");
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
  Log log;
  ::testing::internal::CaptureStderr();
  log.info("silent");
  log.set_echo(true);
  log.info("遇到程序BUG，将初始化");
  log.error("当前网络错误");
  log.set_echo(false);
  log.error("silent again");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[info] 遇到程序BUG，将初始化\n[error] 当前网络错误\n");
  EXPECT_EQ(log.lines().size(), 4u);
}

}  // namespace
}  // namespace snowy

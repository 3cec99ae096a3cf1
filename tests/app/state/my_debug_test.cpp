// The watch list: what Add records, what each GUI pass draws, and the wipe; the World's own
// records.

#include "app/state/my_debug.h"

#include <gtest/gtest.h>

#include "app/state/debug_output.h"
#include "app/state/game_manager.h"
#include "platform/core/world.h"
#include "platform/ui/gui_pass.h"
#include "tests/support/world_test.h"

namespace {

// Each test reports values through the static Add, runs frames, then reads back what the last GUI
// pass drew; a report shows up in drawn() only after a frame has run.
class MyDebugTest : public snowy::testing::WorldTest {
 protected:
  const std::vector<snowy::GuiItem>& drawn() { return snowy::GuiPass::of(world()).last_pass(); }
};

TEST_F(MyDebugTest, ANameReportedAgainKeepsOneBoxWithTheNewValue) {
  world().create("Debug").add<MyDebug>();
  MyDebug::Add(world(), "a", "1");
  // The same name with a std::string in place of a literal: both kinds of text must land in the
  // one entry.
  MyDebug::Add(world(), "a", std::string("2"));
  frame();
  ASSERT_EQ(drawn().size(), 1u);
  EXPECT_EQ(drawn()[0].kind, snowy::GuiKind::box);
  EXPECT_EQ(drawn()[0].text, "a : 2");
}

TEST_F(MyDebugTest, FlagsAndOtherValuesReadAsTheirTextAndBoxesStackByTheInterval) {
  auto& debug = world().create("Debug").add<MyDebug>();
  // The non-zero x and y are there to be ignored: the first box must still start at 0, 0. Boxes
  // step down by 16 while being 20 high, so neighbours overlap by 4 and the fourth starts at 48.
  debug.rect = {5, 5, 220, 20};
  MyDebug::Add(world(), "x", true);
  MyDebug::Add(world(), "y", false);
  MyDebug::Add(world(), "n", 42);
  MyDebug::Add(world(), "f", 0.5f);
  frame();
  ASSERT_EQ(drawn().size(), 4u);
  // The tails after True and False are part of the drawn text, so the match is exact.
  const char* texts[] = {"x : True~~~~~~~", "y : False.....", "n : 42", "f : 0.5"};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(drawn()[i].text, texts[i]);
    EXPECT_FLOAT_EQ(drawn()[i].rect.y, 16.0f * static_cast<float>(i));
    EXPECT_FLOAT_EQ(drawn()[i].rect.x, 0);  // only the rectangle's size is used
    EXPECT_FLOAT_EQ(drawn()[i].rect.width, 220);
    EXPECT_FLOAT_EQ(drawn()[i].rect.height, 20);
  }
}

TEST_F(MyDebugTest, WithoutReportsForASecondTheListIsWiped) {
  world().create("Debug").add<MyDebug>();
  MyDebug::Add(world(), "a", "1");
  frame(30);
  EXPECT_EQ(drawn().size(), 1u) << "half a second on, still shown";
  // At 60 frames a second, 30 + 32 = 62 frames is just past the one second without a report.
  frame(32);
  EXPECT_TRUE(drawn().empty());
  EXPECT_TRUE(MyDebug::names(world()).empty());
  EXPECT_TRUE(MyDebug::messages(world()).empty());
}

TEST_F(MyDebugTest, AddWorksWithoutAnInstanceButNothingDrawsOrWipes) {
  MyDebug::Add(world(), "a", "1");
  // Two seconds, twice what empties the list when an instance exists, so the name that remains
  // shows the wipe is the component's work.
  frame(120);
  EXPECT_TRUE(drawn().empty());
  EXPECT_EQ(MyDebug::names(world()).size(), 1u);
}

TEST_F(MyDebugTest, EachWorldKeepsItsOwnListAndEntryRecord) {
  MyDebug::Add(world(), "a", "1");
  游戏管理器& record = ensure_entry_record(world());
  EXPECT_EQ(&ensure_entry_record(world()), &record) << "one record per World";
  {
    snowy::World other;
    EXPECT_TRUE(MyDebug::names(other).empty());
    // Looking the record up does not create it; this has to run before ensure_entry_record(other)
    // below.
    EXPECT_EQ(游戏管理器::游戏数据管理器(other), nullptr);
    MyDebug::Add(other, "b", "2");
    游戏管理器& theirs = ensure_entry_record(other);
    EXPECT_NE(&theirs, &record);
    EXPECT_EQ(游戏管理器::游戏数据管理器(other), &theirs);
    EXPECT_EQ(entry_record_field(other, "游戏数据管理器"), "游戏管理器");
    other.quit();
  }
  // The second World is gone by here, so these checks also show that its end leaves this World's
  // list and record alone.
  EXPECT_EQ(MyDebug::names(world()), std::vector<std::string>{"a"});
  EXPECT_EQ(游戏管理器::游戏数据管理器(world()), &record);
  // Written through the member and read back by field name; an unknown name gives nullopt, not an
  // empty text.
  record.GameTimageID = "7";
  EXPECT_EQ(entry_record_field(world(), "GameTimageID"), "7");
  EXPECT_EQ(entry_record_field(world(), "nothing"), std::nullopt);
}

TEST_F(MyDebugTest, DebugDataLogsItsTextAsAnErrorLine) {
  snowy::GameObject& holder = world().create("Debug");
  holder.add<调试输出>();
  // The method is reached by its name on the object, with the text as its argument.
  EXPECT_TRUE(holder.call("DebugData", {"火车到站"}));
  EXPECT_EQ(log().count(snowy::LogLevel::error, "火车到站"), 1u);
}

}  // namespace

#include "platform/core/input.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/core/world.h"

namespace snowy {
namespace {

using P = TouchPhase;

std::vector<Touch> frame(Input& input) {
  input.begin_frame();
  return {input.touches().begin(), input.touches().end()};
}

TEST(InputTouches, AFingerIsReportedFromDownThroughUpThenDropped) {
  Input input;
  EXPECT_EQ(input.touch_count(), 0);
  input.touch_down(3, {10, 20});
  EXPECT_EQ(input.touch_count(), 0) << "fed between frames, visible from the next one";
  EXPECT_EQ(frame(input), (std::vector<Touch>{{3, P::began, {10, 20}, {0, 0}}}));
  EXPECT_EQ(frame(input), (std::vector<Touch>{{3, P::stationary, {10, 20}, {0, 0}}}));
  input.touch_move(3, {12, 15});
  input.touch_move(3, {14, 25});  // several moves in one gap add up
  EXPECT_EQ(frame(input), (std::vector<Touch>{{3, P::moved, {14, 25}, {4, 5}}}));
  input.touch_move(3, {13, 25});
  input.touch_up(3);
  EXPECT_EQ(frame(input), (std::vector<Touch>{{3, P::ended, {13, 25}, {-1, 0}}}));
  EXPECT_TRUE(frame(input).empty());
  EXPECT_THROW(input.touch(0), std::out_of_range);
}

TEST(InputTouches, QuickTapsCancelsAndStrayEventsAreReportedSensibly) {
  Input input;
  // Down and up between two frames: neither phase is lost.
  input.touch_down(1, {5, 5});
  input.touch_up(1);
  EXPECT_EQ(frame(input), (std::vector<Touch>{{1, P::began, {5, 5}, {0, 0}}}));
  EXPECT_EQ(frame(input), (std::vector<Touch>{{1, P::ended, {5, 5}, {0, 0}}}));
  EXPECT_TRUE(frame(input).empty());

  // Moves and ups of a finger that is not down change nothing.
  input.touch_move(7, {1, 1});
  input.touch_up(7);
  EXPECT_TRUE(frame(input).empty());

  // Two fingers, in the order they went down; one cancelled, the other downed again (a move).
  input.touch_down(9, {0, 0});
  input.touch_down(2, {50, 50});
  frame(input);
  input.touch_cancel(9);
  input.touch_down(2, {60, 50});
  EXPECT_EQ(frame(input), (std::vector<Touch>{{9, P::canceled, {0, 0}, {0, 0}},
                                              {2, P::moved, {60, 50}, {10, 0}}}));

  // The same id going up and down again in one gap: ended first, the new finger a frame later.
  input.touch_up(2);
  input.touch_down(2, {1, 2});
  EXPECT_EQ(frame(input), (std::vector<Touch>{{2, P::ended, {60, 50}, {0, 0}}}));
  EXPECT_EQ(frame(input), (std::vector<Touch>{{2, P::began, {1, 2}, {0, 0}}}));
}

TEST(InputPointerAndKeys, HeldStateAndThisFrameEdges) {
  Input input;
  input.set_mouse_position({30, 40});
  input.set_mouse_button(0, true);
  input.set_key_held("Space", true);
  input.begin_frame();
  EXPECT_EQ(input.mouse_position(), (Vec2{30, 40}));
  EXPECT_TRUE(input.mouse_button(0) && input.mouse_button_down(0) && !input.mouse_button_up(0));
  EXPECT_FALSE(input.mouse_button(1));
  EXPECT_TRUE(input.key_held("Space") && input.key_down("Space"));

  input.begin_frame();  // nothing new: held stays, the edges pass
  EXPECT_TRUE(input.mouse_button(0) && !input.mouse_button_down(0));
  EXPECT_TRUE(input.key_held("Space") && !input.key_down("Space"));
  EXPECT_EQ(input.mouse_position(), (Vec2{30, 40}));

  input.set_mouse_button(0, false);
  input.set_key_held("Space", false);
  input.begin_frame();
  EXPECT_TRUE(!input.mouse_button(0) && input.mouse_button_up(0));
  EXPECT_FALSE(input.key_held("Space"));

  // A click fed between two frames: down and up in the same frame, not held after it.
  input.set_mouse_button(1, true);
  input.set_mouse_button(1, false);
  input.press_key("Delete");
  input.set_axis("Mouse ScrollWheel", 0.5f);
  input.begin_frame();
  EXPECT_TRUE(input.mouse_button_down(1) && input.mouse_button_up(1) && !input.mouse_button(1));
  EXPECT_TRUE(input.key_down("Delete") && !input.key_held("Delete"));
  EXPECT_EQ(input.axis("Mouse ScrollWheel"), 0.5f);
  input.begin_frame();
  EXPECT_FALSE(input.key_down("Delete"));
  EXPECT_EQ(input.axis("Mouse ScrollWheel"), 0);
}

// Components see this frame's input from their first hook on; the input phase comes before start.
TEST(InputInTheWorld, TouchesFedBetweenFramesAreSeenByTheNextFramesHooks) {
  struct Reader : Component {
    std::vector<int> counts;
    void start() override { counts.push_back(world().input().touch_count()); }
    void update() override { counts.push_back(world().input().touch_count()); }
  };
  World world;
  Reader& reader = world.create("r").add<Reader>();
  world.input().touch_down(0, {1, 1});
  world.step(0.1);
  world.input().touch_up(0);
  world.step(0.1);
  world.step(0.1);
  EXPECT_EQ(reader.counts, (std::vector<int>{1, 1, 1, 0}));
}

}  // namespace
}  // namespace snowy

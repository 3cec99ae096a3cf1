#include "platform/ui/gui_pass.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/core/component.h"
#include "platform/core/game_object.h"
#include "platform/core/world.h"
#include "platform/ui/ui_font.h"

namespace {

using snowy::GuiKind;
using snowy::GuiPass;

// Draws what it is told in each GUI pass while `drawing`.
class Painter : public snowy::Component {
 public:
  bool drawing = true;
  void on_gui() override {
    if (!drawing) return;
    GuiPass& gui = GuiPass::of(world());
    // The rectangle is x, y, width, height, so the box spans x 10 to 110 and y 10 to 50.
    gui.box({10, 10, 100, 40}, "x : 1");
    gui.label({10, 60, 100, 20}, "hello");
  }
};

class GuiPassTest : public ::testing::Test {
 protected:
  snowy::World& world() { return world_; }
  void frame() { world_.step(1.0 / 60); }

 private:
  snowy::World world_;
};

TEST_F(GuiPassTest, KeepsWhatTheLastPassAskedForAndNothingOlder) {
  GuiPass& gui = GuiPass::of(world());
  auto& painter = world().create("Painter").add<Painter>();
  frame();
  // An assertion, because the lines below index both entries.
  ASSERT_EQ(gui.last_pass().size(), 2u);
  EXPECT_EQ(gui.last_pass()[0].kind, GuiKind::box);
  EXPECT_EQ(gui.last_pass()[0].text, "x : 1");
  EXPECT_EQ(gui.last_pass()[1].kind, GuiKind::label);
  frame();
  EXPECT_EQ(gui.last_pass().size(), 2u) << "a pass replaces the last one, it does not add to it";
  // A pass that draws nothing must still clear the record, or the old box would stay on screen.
  painter.drawing = false;
  frame();
  EXPECT_TRUE(gui.last_pass().empty());
}

TEST_F(GuiPassTest, DrawsBoxesAndTextOverTheScreen) {
  ASSERT_EQ(snowy::ensure_ui_font(), "");
  world().screen().width = 200;
  world().screen().height = 100;
  world().create("Painter").add<Painter>();
  frame();
  snowy::Image screen(200, 100, {255, 255, 255, 255});
  EXPECT_EQ(snowy::draw_gui(world(), screen), "");
  // The box darkens its rectangle; the white label text leaves no mark on white outside it.
  EXPECT_LT(screen.at(12, 30).r, 200);
  EXPECT_EQ(screen.at(150, 30).r, 255);
  // Row 30 crosses all 100 columns of the box; requiring more than 90 dark ones leaves up to 9 for
  // its text.
  int dark_in_box = 0;
  for (int x = 10; x < 110; ++x) dark_in_box += screen.at(x, 30).r < 200;
  EXPECT_GT(dark_in_box, 90);
}

}  // namespace

namespace {

// The darkest red value among the pixels of columns [x0, x1).
int darkest_in_columns(const snowy::Image& image, int x0, int x1) {
  int darkest = 255;
  for (int y = 0; y < image.height; ++y)
    for (int x = x0; x < x1; ++x) darkest = std::min<int>(darkest, image.at(x, y).r);
  return darkest;
}

// A long value in a left-aligned label is read whole, up to the screen's edge, rather than cut
// where its rectangle ends; text of other alignments stays in its rectangle.
TEST(GuiItems, ALeftAlignedLabelRunsOnPastItsRectangle) {
  ASSERT_EQ(snowy::ensure_ui_font(), "");
  const std::string text = "回转: (0.12345, -0.54321, 0.11111, 0.99999)";
  for (const snowy::TextAlign align : {snowy::TextAlign::left, snowy::TextAlign::center}) {
    snowy::GuiStyle style = snowy::GuiStyle::label();
    style.text_color = {0, 0, 0, 255};
    style.align = align;
    snowy::Image screen(700, 40, {255, 255, 255, 255});
    ASSERT_EQ(snowy::draw_gui_items({{GuiKind::label, {10, 5, 200, 30}, text, style}}, screen), "");
    EXPECT_LT(darkest_in_columns(screen, 10, 210), 128);
    if (align == snowy::TextAlign::left)
      EXPECT_LT(darkest_in_columns(screen, 260, 700), 128) << "cut at its rectangle";
    else
      EXPECT_EQ(darkest_in_columns(screen, 212, 700), 255) << "drawn outside its rectangle";
  }
}

}  // namespace

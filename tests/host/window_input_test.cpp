// The window's events as the device's input: fingers from the pointer (one, or two that pinch
// or turn), axes, keys and focus, at the screen positions the user sees them.

#include "host/window_input.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "platform/core/world.h"
#include "platform/ui/ui_package.h"
#include "platform/ui/ui_panel.h"
#include "platform/ui/ui_pointer.h"

namespace snowy::host {
namespace {

// The screen shown at half size, 10 px in from the window's left and 20 px down.
ScreenView half_size_view() {
  ScreenView v;
  v.offset_x = 10;
  v.offset_y = 20;
  v.scale = 0.5f;
  // 395 × 707 leaves equal margins around a 750 × 1334 screen at half size: 10 + 375 + 10 across
  // and 20 + 667 + 20 down.
  v.window_width = 395;
  v.window_height = 707;
  return v;
}

// The window point of an engine screen point (bottom-left origin) in that view.
SDL_Point window_at(float ex, float ey) {
  // SDL counts y down from the top and the engine counts it up from the bottom, hence the flip.
  // With a screen height of 1334, engine (100, 1134) lands on window (60, 120). The casts cut
  // fractions off, so tests use even coordinates, which halve exactly and map back without loss.
  ScreenView v = half_size_view();
  return {static_cast<int>(v.offset_x + ex * v.scale),
          static_cast<int>(v.offset_y + (v.screen_height - ey) * v.scale)};
}

class WindowInputTest : public ::testing::Test {
 protected:
  HostAction send(SDL_Event e) { return input_.handle(e, world_, half_size_view()); }
  // Positions are given in engine coordinates and sent in window pixels. The mouse id stays 0 for
  // a real mouse; SDL_TOUCH_MOUSEID marks an event SDL derived from a touch.
  void button(Uint32 type, float ex, float ey, Uint8 which = SDL_BUTTON_LEFT, Uint32 mouse = 0) {
    SDL_Event e{};
    e.type = type;
    SDL_Point p = window_at(ex, ey);
    e.button.button = which;
    e.button.which = mouse;
    e.button.x = p.x;
    e.button.y = p.y;
    send(e);
  }
  // Unlike ex and ey, xrel and yrel are raw window pixels with y down; at half scale, 20 of them
  // are 40 screen pixels.
  void motion(float ex, float ey, int xrel = 0, int yrel = 0, Uint32 mouse = 0) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    SDL_Point p = window_at(ex, ey);
    e.motion.which = mouse;
    e.motion.x = p.x;
    e.motion.y = p.y;
    e.motion.xrel = xrel;
    e.motion.yrel = yrel;
    send(e);
  }
  HostAction key(Uint32 type, SDL_Scancode sc) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.scancode = sc;
    return send(e);
  }
  // The next frame's input phase.
  void next_frame() {
    // Flushing comes first so that what WindowInput has gathered counts for the frame that
    // begin_frame starts. The expectations after this call read that one frame.
    input_.flush(world_);
    world_.input().begin_frame();
  }
  const Touch& touch(int i) { return world_.input().touch(i); }
  float finger_distance() {
    Vec2 a = touch(0).position, b = touch(1).position;
    return std::hypot(a.x - b.x, a.y - b.y);
  }

  World world_;
  WindowInput input_;
};

// Follows one finger through its phases, one frame each: began, moved, ended, gone. The ended
// touch is still listed for a frame although the mouse button already reads as up, so the count
// drops to 0 a frame later.
TEST_F(WindowInputTest, TheLeftButtonIsOneFingerWhereTheUserSeesIt) {
  button(SDL_MOUSEBUTTONDOWN, 100, 1134);
  next_frame();
  ASSERT_EQ(world_.input().touch_count(), 1);
  EXPECT_EQ(touch(0).phase, TouchPhase::began);
  EXPECT_EQ(touch(0).position, (Vec2{100, 1134}));
  EXPECT_TRUE(world_.input().mouse_button(0));

  motion(140, 1134, 20, 0);
  next_frame();
  EXPECT_EQ(touch(0).phase, TouchPhase::moved);
  EXPECT_EQ(touch(0).delta_position, (Vec2{40, 0}));
  EXPECT_FLOAT_EQ(world_.input().axis("Mouse X"), 4);  // 40 screen pixels × 0.1

  button(SDL_MOUSEBUTTONUP, 140, 1134);
  next_frame();
  EXPECT_EQ(touch(0).phase, TouchPhase::ended);
  EXPECT_FALSE(world_.input().mouse_button(0));
  next_frame();
  EXPECT_EQ(world_.input().touch_count(), 0);
  EXPECT_EQ(world_.input().axis("Mouse X"), 0);
}

TEST_F(WindowInputTest, CtrlPinchesAndShiftTurnsTwoFingersAboutThePressPoint) {
  struct Case {
    SDL_Scancode modifier;
    float distance_after;  // of the two fingers once the pointer moved 40 px to the right
  };
  // With Ctrl, moving 40 px outward takes each finger 40 px further from the press point, so the
  // distance grows by 80. With Shift the pair only rotates and the distance stays at twice
  // kPinchSpread.
  for (Case c : {Case{SDL_SCANCODE_LCTRL, 2 * (WindowInput::kPinchSpread + 40)},
                 Case{SDL_SCANCODE_LSHIFT, 2 * WindowInput::kPinchSpread}}) {
    SCOPED_TRACE(c.modifier);
    key(SDL_KEYDOWN, c.modifier);
    button(SDL_MOUSEBUTTONDOWN, 300, 600);
    next_frame();
    ASSERT_EQ(world_.input().touch_count(), 2);
    EXPECT_FLOAT_EQ(finger_distance(), 2 * WindowInput::kPinchSpread);
    motion(340, 600, 20, 0);
    next_frame();
    ASSERT_EQ(world_.input().touch_count(), 2);
    EXPECT_EQ(touch(0).phase, TouchPhase::moved);
    EXPECT_EQ(touch(1).phase, TouchPhase::moved);
    EXPECT_NEAR(finger_distance(), c.distance_after, 0.01);
    // Both stay mirrored about the press point.
    EXPECT_NEAR(touch(0).position.x + touch(1).position.x, 600, 0.01);
    // Mirrored points average to the press point (300, 600), so their coordinates add up to 600
    // and 1200.
    EXPECT_NEAR(touch(0).position.y + touch(1).position.y, 1200, 0.01);
    button(SDL_MOUSEBUTTONUP, 340, 600);
    key(SDL_KEYUP, c.modifier);
    next_frame();
    // The first frame still lists the fingers as ended; the second clears them, so the next
    // modifier starts with no touch left over.
    next_frame();
    EXPECT_EQ(world_.input().touch_count(), 0);
  }
}

TEST_F(WindowInputTest, WheelAndPointerAxesAndButtons) {
  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.preciseY = 1;
  send(wheel);
  motion(10, 10, 3, -5);
  button(SDL_MOUSEBUTTONDOWN, 10, 10, SDL_BUTTON_RIGHT);
  next_frame();
  EXPECT_FLOAT_EQ(world_.input().axis("Mouse ScrollWheel"), 0.1f);
  // 3 window pixels are 6 on the screen, times 0.1 gives 0.6. For y, -5 becomes 10 upwards and so
  // 1.0.
  EXPECT_FLOAT_EQ(world_.input().axis("Mouse X"), 0.6f);
  EXPECT_FLOAT_EQ(world_.input().axis("Mouse Y"), 1.0f);  // up the screen is +y
  EXPECT_TRUE(world_.input().mouse_button(1));
  EXPECT_EQ(world_.input().touch_count(), 0);  // only the left button is a finger
  wheel.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
  send(wheel);
  next_frame();
  // SDL's flipped direction reverses the sign of the same preciseY. The result is -0.1 and not 0,
  // so the first frame's scroll does not carry over.
  EXPECT_FLOAT_EQ(world_.input().axis("Mouse ScrollWheel"), -0.1f);
}

// For a touch SDL can send both finger events and imitation mouse events. Counting both would turn
// one finger into two touches, so only the finger event may register.
TEST_F(WindowInputTest, MouseEventsMadeUpFromATouchScreenAreLeftOut) {
  button(SDL_MOUSEBUTTONDOWN, 100, 100, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID);
  motion(120, 100, 10, 0, SDL_TOUCH_MOUSEID);
  SDL_Event f{};
  f.type = SDL_FINGERDOWN;
  f.tfinger.fingerId = 77;
  f.tfinger.x = 0.5f;
  f.tfinger.y = 0.5f;
  send(f);
  next_frame();
  ASSERT_EQ(world_.input().touch_count(), 1);
  // The device numbers screen fingers itself, from kFirstScreenFinger, and does not pass on SDL's
  // id 77.
  EXPECT_EQ(touch(0).finger_id, WindowInput::kFirstScreenFinger);
  ScreenView v = half_size_view();
  // SDL gives finger positions as fractions of the window: half of 395 is 197.5, which undoing
  // window_at's mapping puts at screen x 375.
  EXPECT_FLOAT_EQ(touch(0).position.x, v.engine_x(0.5f * v.window_width));
  EXPECT_EQ(world_.input().axis("Mouse X"), 0);
  f.type = SDL_FINGERUP;
  send(f);
  next_frame();
  EXPECT_EQ(touch(0).phase, TouchPhase::ended);
}

TEST_F(WindowInputTest, KeysByTheirNamesAndCtrlRTurnsTheDevice) {
  EXPECT_EQ(key(SDL_KEYDOWN, SDL_SCANCODE_DELETE), HostAction::none);
  next_frame();
  EXPECT_TRUE(world_.input().key_down("Delete"));
  EXPECT_TRUE(world_.input().key_held("Delete"));
  key(SDL_KEYUP, SDL_SCANCODE_DELETE);
  next_frame();
  EXPECT_FALSE(world_.input().key_held("Delete"));

  key(SDL_KEYDOWN, SDL_SCANCODE_LCTRL);
  EXPECT_EQ(key(SDL_KEYDOWN, SDL_SCANCODE_R), HostAction::turn_device);
  next_frame();
  // R is used up by the shortcut and never reaches the app as a held key, while the Ctrl that was
  // pressed before it does.
  EXPECT_FALSE(world_.input().key_held("R"));
  EXPECT_TRUE(world_.input().key_held("LeftControl"));

  for (auto [sc, name] : {std::pair{SDL_SCANCODE_A, "A"}, std::pair{SDL_SCANCODE_0, "Alpha0"},
                          std::pair{SDL_SCANCODE_F5, "F5"}, std::pair{SDL_SCANCODE_UP, "UpArrow"},
                          std::pair{SDL_SCANCODE_ESCAPE, "Escape"}})
    EXPECT_EQ(key_name(sc), name);
}

TEST_F(WindowInputTest, LosingFocusLetsGoOfEverythingHeld) {
  key(SDL_KEYDOWN, SDL_SCANCODE_SPACE);
  button(SDL_MOUSEBUTTONDOWN, 100, 100);
  next_frame();
  SDL_Event lost{};
  lost.type = SDL_WINDOWEVENT;
  lost.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  EXPECT_EQ(send(lost), HostAction::focus_lost);
  next_frame();
  // The touch is canceled, not ended, so the app can tell an interrupted press from a finger the
  // user lifted.
  EXPECT_EQ(touch(0).phase, TouchPhase::canceled);
  EXPECT_FALSE(world_.input().key_held("Space"));
  EXPECT_FALSE(world_.input().mouse_button(0));
  // The button's release after focus came back finds no finger to lift.
  button(SDL_MOUSEBUTTONUP, 100, 100);
  next_frame();
  EXPECT_EQ(world_.input().touch_count(), 0);
}

// Text from SDL's text input (what an input method composed) goes to the text input the user
// clicked; Backspace takes back one character.
TEST_F(WindowInputTest, TypedTextReachesTheClickedTextInput) {
  world_.add_system<UiPointer>();
  UiPanel& panel = world_.create("panel").add<UiPanel>();
  LoadedPackage package = parse_screen_package(R"({"width": 750, "height": 1334, "children": [
    {"kind": "text_input", "name": "name", "x": 0, "y": 0, "width": 750, "height": 100}]})",
                                               "test");
  ASSERT_TRUE(package.ok()) << package.error;
  panel.set_root(std::move(package.root));
  // Engine y 1300 is 34 px below the top of a 1334 px screen, inside the 100 px high input. Press
  // and release each get a step of their own, so that UiPointer sees a whole click before the text
  // arrives.
  button(SDL_MOUSEBUTTONDOWN, 300, 1300);
  world_.step(0.02);
  button(SDL_MOUSEBUTTONUP, 300, 1300);
  world_.step(0.02);
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  // SDL's text buffer is a fixed 32 bytes; this string takes 7 and its terminator.
  std::strcpy(text.text.text, "雪花x");
  send(text);
  key(SDL_KEYDOWN, SDL_SCANCODE_BACKSPACE);
  // Text and Backspace are both sent before this one step, so the result also shows that they
  // apply in the order sent: the x is typed first and then removed.
  world_.step(0.02);
  EXPECT_EQ(panel.find("name")->text(), "雪花");
}

}  // namespace
}  // namespace snowy::host

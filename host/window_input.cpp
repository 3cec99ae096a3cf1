/*
 * Translates SDL events into the World's input and reports back what the host must do itself.
 * Mouse and touch positions pass through the ScreenView first; the left button then becomes one or
 * two made-up fingers, while real fingers get ids of their own. Pointer and wheel movement adds up
 * over the events and reaches the input in flush(), which therefore has to run after a frame's
 * events and before the frame. What is held is remembered here, so release_all() can let go of it
 * when the window loses focus.
 */
#include "host/window_input.h"

#include <cmath>
#include <numbers>

#include "platform/core/world.h"
#include "platform/ui/ui_pointer.h"

namespace snowy::host {
namespace {

// Pointer movement in screen pixels becomes the "Mouse X/Y" axes at this rate, and a wheel
// notch the "Mouse ScrollWheel" axis at this much.
constexpr float kAxisPerPixel = 0.1f;
constexpr float kWheelPerNotch = 0.1f;

// The result is also the bit index in buttons_held_. Other buttons give -1, which handle() drops.
int pointer_button(uint8_t sdl_button) {
  switch (sdl_button) {
    case SDL_BUTTON_LEFT:
      return 0;
    case SDL_BUTTON_RIGHT:
      return 1;
    case SDL_BUTTON_MIDDLE:
      return 2;
    default:
      return -1;
  }
}

Vec2 engine_point(const ScreenView& view, float wx, float wy) {
  return {view.engine_x(wx), view.engine_y(wy)};
}

// "Alpha1", "F12": a name followed by a number.
std::string numbered(const char* name, int number) {
  std::string out(name);
  out.append(std::to_string(number));
  return out;
}

// Positive degrees turn counter-clockwise with y up: (80, 0) turned by 90 becomes (0, 80).
Vec2 turned(Vec2 v, float degrees) {
  float r = degrees * std::numbers::pi_v<float> / 180;
  return {v.x * std::cos(r) - v.y * std::sin(r), v.x * std::sin(r) + v.y * std::cos(r)};
}

}  // namespace

// Scancodes name a key's place on the keyboard, so the result does not depend on the layout. The
// range tests rely on SDL numbering these keys in a row. SDL puts 0 after 9, and F13 does not
// follow F12, hence the separate cases.
std::string key_name(SDL_Scancode sc) {
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z)
    return std::string(1, static_cast<char>('A' + (sc - SDL_SCANCODE_A)));
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9)
    return numbered("Alpha", 1 + (sc - SDL_SCANCODE_1));
  if (sc == SDL_SCANCODE_0) return "Alpha0";
  if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_9)
    return numbered("Keypad", 1 + (sc - SDL_SCANCODE_KP_1));
  if (sc == SDL_SCANCODE_KP_0) return "Keypad0";
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12)
    return numbered("F", 1 + (sc - SDL_SCANCODE_F1));
  if (sc >= SDL_SCANCODE_F13 && sc <= SDL_SCANCODE_F15)
    return numbered("F", 13 + (sc - SDL_SCANCODE_F13));
  static const std::map<SDL_Scancode, const char*> named = {
      {SDL_SCANCODE_BACKSPACE, "Backspace"},
      {SDL_SCANCODE_DELETE, "Delete"},
      {SDL_SCANCODE_TAB, "Tab"},
      {SDL_SCANCODE_CLEAR, "Clear"},
      {SDL_SCANCODE_RETURN, "Return"},
      {SDL_SCANCODE_PAUSE, "Pause"},
      {SDL_SCANCODE_ESCAPE, "Escape"},
      {SDL_SCANCODE_SPACE, "Space"},
      {SDL_SCANCODE_UP, "UpArrow"},
      {SDL_SCANCODE_DOWN, "DownArrow"},
      {SDL_SCANCODE_RIGHT, "RightArrow"},
      {SDL_SCANCODE_LEFT, "LeftArrow"},
      {SDL_SCANCODE_INSERT, "Insert"},
      {SDL_SCANCODE_HOME, "Home"},
      {SDL_SCANCODE_END, "End"},
      {SDL_SCANCODE_PAGEUP, "PageUp"},
      {SDL_SCANCODE_PAGEDOWN, "PageDown"},
      {SDL_SCANCODE_NUMLOCKCLEAR, "Numlock"},
      {SDL_SCANCODE_CAPSLOCK, "CapsLock"},
      {SDL_SCANCODE_SCROLLLOCK, "ScrollLock"},
      {SDL_SCANCODE_LSHIFT, "LeftShift"},
      {SDL_SCANCODE_RSHIFT, "RightShift"},
      {SDL_SCANCODE_LCTRL, "LeftControl"},
      {SDL_SCANCODE_RCTRL, "RightControl"},
      {SDL_SCANCODE_LALT, "LeftAlt"},
      {SDL_SCANCODE_RALT, "RightAlt"},
      {SDL_SCANCODE_LGUI, "LeftWindows"},
      {SDL_SCANCODE_RGUI, "RightWindows"},
      {SDL_SCANCODE_APPLICATION, "Menu"},
      {SDL_SCANCODE_HELP, "Help"},
      {SDL_SCANCODE_PRINTSCREEN, "Print"},
      {SDL_SCANCODE_SYSREQ, "SysReq"},
      {SDL_SCANCODE_KP_PERIOD, "KeypadPeriod"},
      {SDL_SCANCODE_KP_DIVIDE, "KeypadDivide"},
      {SDL_SCANCODE_KP_MULTIPLY, "KeypadMultiply"},
      {SDL_SCANCODE_KP_MINUS, "KeypadMinus"},
      {SDL_SCANCODE_KP_PLUS, "KeypadPlus"},
      {SDL_SCANCODE_KP_ENTER, "KeypadEnter"},
      {SDL_SCANCODE_KP_EQUALS, "KeypadEquals"},
      {SDL_SCANCODE_APOSTROPHE, "Quote"},
      {SDL_SCANCODE_COMMA, "Comma"},
      {SDL_SCANCODE_MINUS, "Minus"},
      {SDL_SCANCODE_PERIOD, "Period"},
      {SDL_SCANCODE_SLASH, "Slash"},
      {SDL_SCANCODE_SEMICOLON, "Semicolon"},
      {SDL_SCANCODE_EQUALS, "Equals"},
      {SDL_SCANCODE_LEFTBRACKET, "LeftBracket"},
      {SDL_SCANCODE_BACKSLASH, "Backslash"},
      {SDL_SCANCODE_RIGHTBRACKET, "RightBracket"},
      {SDL_SCANCODE_GRAVE, "BackQuote"},
  };
  auto it = named.find(sc);
  return it == named.end() ? "" : it->second;
}

HostAction WindowInput::handle(const SDL_Event& e, World& world, const ScreenView& view) {
  Input& input = world.input();
  switch (e.type) {
    case SDL_QUIT:
      return HostAction::quit;
    case SDL_WINDOWEVENT:
      return window_event(e.window, world);
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      // A touch arrives as finger events too, so taking its made-up mouse event as well would
      // count it twice.
      if (e.button.which == SDL_TOUCH_MOUSEID) return HostAction::none;
      int button = pointer_button(e.button.button);
      if (button < 0) return HostAction::none;
      bool down = e.type == SDL_MOUSEBUTTONDOWN;
      Vec2 p = engine_point(view, static_cast<float>(e.button.x), static_cast<float>(e.button.y));
      input.set_mouse_position(p);
      input.set_mouse_button(button, down);
      // Left is 1, right 2 and middle 4, so left and middle held together give 5.
      buttons_held_ = down ? buttons_held_ | (1 << button) : buttons_held_ & ~(1 << button);
      if (button == 0) down ? press(world, p) : lift(world);
      return HostAction::none;
    }
    case SDL_MOUSEMOTION: {
      if (e.motion.which == SDL_TOUCH_MOUSEID) return HostAction::none;
      Vec2 p = engine_point(view, static_cast<float>(e.motion.x), static_cast<float>(e.motion.y));
      input.set_mouse_position(p);
      // Dividing by the scale turns window pixels into screen pixels: at scale 0.5, 20 window
      // pixels are 40 screen pixels and add 4 to the axis. Window y grows downwards, hence the
      // minus for the other axis.
      axis_x_ += static_cast<float>(e.motion.xrel) / view.scale * kAxisPerPixel;
      axis_y_ -= static_cast<float>(e.motion.yrel) / view.scale * kAxisPerPixel;
      drag(world, p);
      return HostAction::none;
    }
    case SDL_MOUSEWHEEL: {
      float notches = e.wheel.preciseY;
      // A flipped wheel reports the opposite sign; turning it back keeps + away from the user.
      if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
      wheel_ += notches * kWheelPerNotch;
      return HostAction::none;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      bool down = e.type == SDL_KEYDOWN;
      SDL_Scancode sc = e.key.keysym.scancode;
      if (sc == SDL_SCANCODE_LCTRL || sc == SDL_SCANCODE_RCTRL) ctrl_ = down;
      if (sc == SDL_SCANCODE_LSHIFT || sc == SDL_SCANCODE_RSHIFT) shift_ = down;
      // The event's own modifier state also counts, because ctrl_ misses a Ctrl that was pressed
      // before the window had the focus. Repeats are swallowed, so holding the keys turns the
      // device once.
      if (down && sc == SDL_SCANCODE_R && (ctrl_ || (e.key.keysym.mod & KMOD_CTRL)))
        return e.key.repeat ? HostAction::none : HostAction::turn_device;
      key(e.key, down, world);
      return HostAction::none;
    }
    case SDL_TEXTINPUT:
      if (UiPointer* ui = world.system<UiPointer>()) ui->type(e.text.text);
      return HostAction::none;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP:
      finger(e.tfinger, world, view);
      return HostAction::none;
    default:
      return HostAction::none;
  }
}

HostAction WindowInput::window_event(const SDL_WindowEvent& w, World& world) {
  switch (w.event) {
    case SDL_WINDOWEVENT_CLOSE:
      return HostAction::quit;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      // The key and button releases may go to another window from here on, which would leave them
      // held in the input.
      release_all(world);
      return HostAction::focus_lost;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      return HostAction::focus_gained;
    // SDL sends this one for size changes made by the program as well as by the user.
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      return HostAction::resized;
    default:
      return HostAction::none;
  }
}

void WindowInput::press(World& world, Vec2 p) {
  Input& input = world.input();
  // A press that comes while a gesture is still open ends that one first, so the finger ids are
  // free again.
  if (gesture_ != Gesture::none) lift(world);
  anchor_ = p;
  // The gesture is fixed at the press: letting go of Ctrl or Shift during the drag does not change
  // it. Ctrl wins when both are held.
  gesture_ = ctrl_ ? Gesture::pinch : shift_ ? Gesture::turn : Gesture::one_finger;
  if (gesture_ == Gesture::one_finger) {
    input.touch_down(kPointerFinger, p);
    return;
  }
  // A press at (300, 500) puts the fingers at (380, 500) and (220, 500).
  Vec2 v{kPinchSpread, 0};
  input.touch_down(kPointerFinger, {p.x + v.x, p.y + v.y});
  input.touch_down(kSecondFinger, {p.x - v.x, p.y - v.y});
}

void WindowInput::drag(World& world, Vec2 p) {
  Input& input = world.input();
  Vec2 v;
  switch (gesture_) {
    case Gesture::none:
      return;
    case Gesture::one_finger:
      input.touch_move(kPointerFinger, p);
      return;
    case Gesture::pinch:
      // 40 pixels to the right make the offset 120 instead of 80, so the fingers are 240 apart
      // instead of 160, a spread of 1.5. 80 pixels to the left bring them together at the anchor.
      v = {kPinchSpread + (p.x - anchor_.x), p.y - anchor_.y};
      break;
    case Gesture::turn:
      // 180 pixels to the right turn the fingers by 90 degrees. The angle comes from the whole
      // distance to the anchor, so rounding does not build up over many moves.
      v = turned({kPinchSpread, 0}, (p.x - anchor_.x) * kTurnDegreesPerPixel);
      break;
  }
  // The two offsets mirror each other, which keeps the middle of the fingers on the anchor.
  input.touch_move(kPointerFinger, {anchor_.x + v.x, anchor_.y + v.y});
  input.touch_move(kSecondFinger, {anchor_.x - v.x, anchor_.y - v.y});
}

void WindowInput::lift(World& world) {
  if (gesture_ == Gesture::none) return;
  world.input().touch_up(kPointerFinger);
  if (gesture_ != Gesture::one_finger) world.input().touch_up(kSecondFinger);
  gesture_ = Gesture::none;
}

void WindowInput::key(const SDL_KeyboardEvent& k, bool down, World& world) {
  if (k.repeat) {
    // A held Backspace keeps erasing, as keyboards do in text fields.
    if (down && k.keysym.scancode == SDL_SCANCODE_BACKSPACE)
      if (UiPointer* ui = world.system<UiPointer>()) ui->erase_back();
    return;
  }
  std::string name = key_name(k.keysym.scancode);
  // Keys without a name are dropped before they reach the input.
  if (name.empty()) return;
  keys_held_[name] = down;
  world.input().set_key_held(name, down);
  // SDL's text input carries no Backspace, so the erasing is done from the key press.
  if (down && name == "Backspace")
    if (UiPointer* ui = world.system<UiPointer>()) ui->erase_back();
}

void WindowInput::finger(const SDL_TouchFingerEvent& f, World& world, const ScreenView& view) {
  // SDL gives finger positions as fractions of the window: 0.5 in a window 800 wide is 400.
  Vec2 p = engine_point(view, f.x * static_cast<float>(view.window_width),
                        f.y * static_cast<float>(view.window_height));
  Input& input = world.input();
  if (f.type == SDL_FINGERDOWN) {
    // Ids count up from 100 and are not reused, so they stay clear of the pointer's 0 and 1.
    int id = next_screen_finger_++;
    screen_fingers_[f.fingerId] = id;
    input.touch_down(id, p);
    return;
  }
  auto it = screen_fingers_.find(f.fingerId);
  // A finger that release_all() cancelled may still move or lift; it is ignored until it comes
  // down anew.
  if (it == screen_fingers_.end()) return;
  if (f.type == SDL_FINGERMOTION) {
    input.touch_move(it->second, p);
  } else {
    input.touch_up(it->second);
    screen_fingers_.erase(it);
  }
}

void WindowInput::flush(World& world) {
  Input& input = world.input();
  // An axis that did not move is not set. The sums are then cleared, so this movement does not
  // count again in the next frame.
  if (axis_x_ != 0) input.set_axis("Mouse X", axis_x_);
  if (axis_y_ != 0) input.set_axis("Mouse Y", axis_y_);
  if (wheel_ != 0) input.set_axis("Mouse ScrollWheel", wheel_);
  axis_x_ = axis_y_ = wheel_ = 0;
}

void WindowInput::release_all(World& world) {
  Input& input = world.input();
  if (gesture_ != Gesture::none) {
    // Cancelled rather than lifted, unlike in lift(), since the user did not finish the gesture.
    input.touch_cancel(kPointerFinger);
    if (gesture_ != Gesture::one_finger) input.touch_cancel(kSecondFinger);
    gesture_ = Gesture::none;
  }
  for (auto& [sdl_id, id] : screen_fingers_) input.touch_cancel(id);
  screen_fingers_.clear();
  for (int b = 0; b < 3; ++b)
    if (buttons_held_ & (1 << b)) input.set_mouse_button(b, false);
  buttons_held_ = 0;
  // Released keys stay in the map as false, so they are skipped here.
  for (auto& [name, held] : keys_held_)
    if (held) input.set_key_held(name, false);
  keys_held_.clear();
  ctrl_ = shift_ = false;
}

}  // namespace snowy::host

#pragma once
// WindowInput: what the user does in the window, as the device's input (platform/core/input.h).
//
//   left button            one finger (down, move, up); also pointer button 0
//   Ctrl + left button     two fingers that pinch about the point where the press began: moving
//                          away from it spreads them, back towards it closes them
//   Shift + left button    two fingers that turn about that point as the pointer moves sideways
//   right / middle button  pointer buttons 1 and 2
//   pointer movement       the axes "Mouse X" and "Mouse Y" (screen pixels × 0.1, +y up) and
//                          the pointer position
//   wheel                  the axis "Mouse ScrollWheel" (0.1 a notch, + away from the user)
//   keys                   held and going down by the keyboard's key names (key_names.h);
//                          Ctrl+R turns the device instead
//   text                   SDL's text input (an input method composes Chinese) into the text
//                          input that the UI focused; Backspace takes a character back
//   touch screen           its fingers, where SDL reports them (mouse events SDL makes up from
//                          them are left out)
//
// Positions go through the window's ScreenView, so a finger lands where the user sees it.
// Requires: the main thread.

#include <map>
#include <string>

#include <SDL_events.h>

#include "host/sdl_window.h"
#include "platform/core/math.h"

namespace snowy {
class World;
}

namespace snowy::host {

// What the host itself has to do about an event.
enum class HostAction { none, quit, turn_device, focus_lost, focus_gained, resized };

class WindowInput {
 public:
  // Finger ids the pointer uses; a touch screen's fingers count from kFirstScreenFinger.
  static constexpr int kPointerFinger = 0, kSecondFinger = 1, kFirstScreenFinger = 100;
  // Pixels between each of the two made-up fingers and the press point when a pinch starts,
  // and degrees a sideways pixel turns them.
  static constexpr float kPinchSpread = 80, kTurnDegreesPerPixel = 0.5f;

  // Feeds one event into the World's input (for the next frame).
  HostAction handle(const SDL_Event& event, World& world, const ScreenView& view);
  // Called once the events before a frame are in: the axes they moved become that frame's.
  void flush(World& world);
  // Everything held is let go: fingers cancelled, buttons and keys up (the window lost focus).
  void release_all(World& world);

 private:
  enum class Gesture { none, one_finger, pinch, turn };
  void press(World& world, Vec2 point);
  void drag(World& world, Vec2 point);
  void lift(World& world);
  void key(const SDL_KeyboardEvent& key, bool down, World& world);
  HostAction window_event(const SDL_WindowEvent& event, World& world);
  void finger(const SDL_TouchFingerEvent& finger, World& world, const ScreenView& view);

  Gesture gesture_ = Gesture::none;
  Vec2 anchor_;  // where a two-finger press began (engine coordinates)
  bool ctrl_ = false, shift_ = false;
  float axis_x_ = 0, axis_y_ = 0, wheel_ = 0;
  std::map<int64_t, int> screen_fingers_;  // SDL's finger id -> the device's
  int next_screen_finger_ = kFirstScreenFinger;
  std::map<std::string, bool> keys_held_;
  int buttons_held_ = 0;  // bit per pointer button
};

// The keyboard's key name (key_names.h) of an SDL scancode, or "" for a key the device lacks.
std::string key_name(SDL_Scancode scancode);

}  // namespace snowy::host

#pragma once
// WebInput: what the user does on the page, as the device's input (platform/core/input.h).
//
//   touches          every finger on the canvas, by its own number (from 1); a touch is also
//                    pointer button 0 while it is the only finger
//   mouse, pen       one finger, number 0, and pointer button 0
//   typed text       a real, hidden HTML input lies over the app's focused text box, so that a
//                    phone's keyboard and input method appear; what it receives is typed into
//                    that box, its backspaces take characters back
//
// Canvas pixels are the screen's: y is turned to the engine's bottom-left origin.
// Requires: the main thread.

namespace snowy {
class World;
}

namespace snowy::web {

class WebInput {
 public:
  // Feeds what happened since the last frame into the World's input (before the frame).
  void take(World& world);
  // After the frame: the hidden input follows the app's focused text box (or goes away).
  void follow_text_focus(World& world);

 private:
  int fingers_down_ = 0;
  bool text_box_shown_ = false;
};

}  // namespace snowy::web

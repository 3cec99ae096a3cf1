#pragma once
// UiPointer: fingers on the screen reach the UI as a user's presses, as on a device. A World
// system in the input phase, after the frame's touches are in.
//
// The first finger down (while no other is) is the pointer of the UI: where it goes down, the
// topmost clickable child under it (hit_test) is pressed; where it comes up over that same child,
// the child is clicked (UiNode::click: greyed, hidden or untouchable children ignore it). A slider
// pressed follows the finger along its width. A text input that is clicked takes the keyboard
// (typing goes to it) until a finger comes up anywhere else or the scene changes. Fingers that go
// down while the pointer is down (a pinch) press nothing.
//
// Ownership: a World system (World::add_system); remembers nodes only while their tree is on the
// screen. Requires: the main thread.

#include <string>

#include "platform/core/event.h"
#include "platform/core/math.h"

namespace snowy {

class UiNode;
class World;

class UiPointer {
 public:
  explicit UiPointer(World& world);
  UiPointer(const UiPointer&) = delete;
  UiPointer& operator=(const UiPointer&) = delete;

  // The text input that takes the keyboard now, or nullptr.
  UiNode* focused_input() const;
  // Where the focused text input lies on the screen (pixels, top-left origin, as the UI
  // places it), so that an input method can show its candidates beside it; false without one.
  bool focused_input_box(float& x, float& y, float& width, float& height) const;
  // Typing, as the keyboard delivers it between frames: text (UTF-8, from the input method) is
  // appended to the focused text input, and a backspace takes its last character away. Both
  // happen in the next frame's input phase, as every input does.
  void type(std::string text);
  void erase_back();

 private:
  void read_touches();
  void press(UiNode* node, Vec2 engine_point);
  void release(Vec2 engine_point);
  void drag_slider(Vec2 engine_point);
  // `node` when its tree is still on an active panel of the World, else nullptr.
  UiNode* alive(UiNode* node) const;

  World& world_;
  int finger_ = -1;  // the finger that is the pointer, -1 while none is down
  UiNode* pressed_ = nullptr;
  UiNode* focused_ = nullptr;
  Connection input_hook_, scene_hook_;
};

}  // namespace snowy

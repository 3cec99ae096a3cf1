/*
 * Moves the page's queued touches and typed text into the World, then keeps the page's text box
 * over the focused input. Touches are drained in batches, and text goes in after them through
 * UiPointer.
 */
#include "web/web_input.h"

#include <string>

#include "platform/core/world.h"
#include "platform/ui/ui_pointer.h"
#include "web/browser_calls.h"

namespace snowy::web {
namespace {
enum Kind { kDown = 0, kMove = 1, kUp = 2, kCancel = 3 };
constexpr int kBatch = 64;
}  // namespace

void WebInput::take(World& world) {
  Input& input = world.input();
  const float height = static_cast<float>(world.screen().height);
  float events[kBatch * 4];
  while (int n = snowy_web_take_touches(events, kBatch)) {
    for (int i = 0; i < n; ++i) {
      const float* e = events + i * 4;
      int kind = static_cast<int>(e[0]);
      int finger = static_cast<int>(e[1]);
      // On a screen 800 high, a touch 100 below the top becomes y = 700.
      Vec2 p{e[2], height - e[3]};
      switch (kind) {
        case kDown:
          input.touch_down(finger, p);
          // Button 0 goes down with the first finger and up with the last, so lifting one of two
          // leaves it held.
          if (fingers_down_++ == 0) input.set_mouse_button(0, true);
          input.set_mouse_position(p);
          break;
        case kMove:
          input.touch_move(finger, p);
          input.set_mouse_position(p);
          break;
        case kUp:
        case kCancel:
          if (kind == kUp)
            input.touch_up(finger);
          else
            input.touch_cancel(finger);
          // The count stays at zero when an up or cancel comes without a counted down.
          if (fingers_down_ > 0 && --fingers_down_ == 0) input.set_mouse_button(0, false);
          break;
      }
    }
    // A batch that is not full means the queue is drained.
    if (n < kBatch) break;
  }
  char text[1024];
  int erased = snowy_web_take_text(text, sizeof text);
  UiPointer* ui = world.system<UiPointer>();
  if (!ui) return;
  // Backspaces go first, so they take characters the box held before this text.
  for (int i = 0; i < erased; ++i) ui->erase_back();
  if (text[0]) ui->type(text);
}

void WebInput::follow_text_focus(World& world) {
  UiPointer* ui = world.system<UiPointer>();
  float x = 0, y = 0, w = 0, h = 0;
  bool focused = ui && ui->focused_input_box(x, y, w, h);
  if (focused) {
    snowy_web_text_box(1, x, y, w, h);
    text_box_shown_ = true;
  } else if (text_box_shown_) {
    snowy_web_text_box(0, 0, 0, 0, 0);
    text_box_shown_ = false;
  }
}

}  // namespace snowy::web

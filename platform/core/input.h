#pragma once
// Input of the device as the frame loop sees it. Everything fed in between frames (touches,
// pointer buttons and position, keys, axes, queued actions) takes effect in the input phase of
// the next frame and reads the same for that whole frame.
//
// Coordinates: screen pixels, origin at the bottom-left corner, +y up (the engine's convention).
// Requires: the main thread.

#include <functional>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/math.h"

namespace snowy {

enum class TouchPhase { began, moved, stationary, ended, canceled };

struct Touch {
  int finger_id = 0;
  TouchPhase phase = TouchPhase::began;
  Vec2 position;
  Vec2 delta_position;  // change since the last frame; zero in the frame the finger went down
  friend bool operator==(const Touch&, const Touch&) = default;
};

class Input {
 public:
  // --- Touches -------------------------------------------------------------------------------
  // A finger goes down, moves, goes up or is cancelled (the system took it). The next frame
  // reports it: `began` once, then `moved` or `stationary` each frame, and `ended` or
  // `canceled` once before it is dropped. A finger that goes down and up between two frames is
  // still reported `began` first, then `ended` in the frame after. Moves and ups of a finger
  // that is not down are ignored; a down of a finger already down is a move.
  void touch_down(int id, Vec2 position);
  void touch_move(int id, Vec2 position);
  void touch_up(int id);
  void touch_cancel(int id);
  // The touches of this frame, in the order the fingers went down.
  int touch_count() const { return static_cast<int>(touches_.size()); }
  // Requires: 0 <= index < touch_count() (throws std::out_of_range otherwise).
  const Touch& touch(int index) const { return touches_.at(static_cast<size_t>(index)); }
  std::span<const Touch> touches() const { return touches_; }

  // --- Pointer -------------------------------------------------------------------------------
  // Buttons 0 (left), 1 (right), 2 (middle). A press and a release fed between the same two
  // frames make both mouse_button_down and mouse_button_up true in the next frame.
  void set_mouse_button(int button, bool held) { buttons_queued_.emplace_back(button, held); }
  bool mouse_button(int button) const { return buttons_held_.count(button) != 0; }  // held
  bool mouse_button_down(int button) const {
    return buttons_down_.count(button) != 0;
  }                                                                                  // this frame
  bool mouse_button_up(int button) const { return buttons_up_.count(button) != 0; }  // this frame
  void set_mouse_position(Vec2 position) { mouse_queued_ = position; }
  Vec2 mouse_position() const { return mouse_; }

  // --- Keys ----------------------------------------------------------------------------------
  // A hardware key goes down in the next frame ("Delete", "Escape", "A", ...).
  void press_key(std::string name) { keys_queued_.insert(std::move(name)); }
  // A key held down (true) or let go (false) from the next frame on; going down counts as a
  // press for key_down.
  void set_key_held(std::string name, bool held) {
    held_queued_.emplace_back(std::move(name), held);
  }
  // True during the frame in which the key went down.
  bool key_down(std::string_view name) const { return keys_down_.count(std::string(name)) != 0; }
  // True while the key is held.
  bool key_held(std::string_view name) const { return keys_held_.count(std::string(name)) != 0; }

  // --- Axes and actions ----------------------------------------------------------------------
  // An action of the input phase (a click on a UI child, a touch); runs in the next frame.
  void queue(std::function<void()> action) { actions_queued_.push_back(std::move(action)); }
  // Axes ("Mouse X", "Mouse Y", "Mouse ScrollWheel"); 0 unless set for the next frame.
  void set_axis(const std::string& name, float value) { axes_queued_.emplace_back(name, value); }
  float axis(std::string_view name) const;

  // Called by the frame loop at its input phase: makes what was fed since the last call this
  // frame's input, then runs the queued actions.
  void begin_frame();

 private:
  struct Finger {
    int id;
    Vec2 position;      // as last fed
    Vec2 reported;      // as last reported
    bool fresh = true;  // not yet reported as began
    bool gone = false;  // up or cancelled, not yet reported
    bool cancelled = false;
    bool ended = false;  // reported as ended or cancelled: dropped
  };
  Finger* finger(int id);
  void report_touches();
  void apply_buttons();
  void apply_keys();

  std::vector<Finger> fingers_;
  std::vector<Touch> touches_;
  std::vector<std::pair<int, bool>> buttons_queued_;
  std::set<int> buttons_held_, buttons_down_, buttons_up_;
  Vec2 mouse_queued_, mouse_;
  std::set<std::string> keys_queued_, keys_down_, keys_held_;
  std::vector<std::pair<std::string, bool>> held_queued_;
  std::vector<std::function<void()>> actions_queued_;
  std::vector<std::pair<std::string, float>> axes_queued_, axes_;
};

}  // namespace snowy

/*
 * Turns input fed between frames into one fixed picture per frame. The feeding calls only change
 * finger records or queued containers; begin_frame then moves these into the fields the queries
 * read, touches first, then buttons, keys and axes, and runs the queued actions last so that they
 * see the new state. Fingers outlast a frame because one may need several frames to report its
 * phases.
 */
#include "platform/core/input.h"

#include <algorithm>

namespace snowy {

float Input::axis(std::string_view name) const {
  // The first entry wins when a name was fed twice for one frame.
  for (auto& [n, v] : axes_)
    if (n == name) return v;
  return 0;
}

// The finger with that id that is still down (not gone), or nullptr.
Input::Finger* Input::finger(int id) {
  for (Finger& f : fingers_)
    if (f.id == id && !f.gone) return &f;
  return nullptr;
}

void Input::touch_down(int id, Vec2 position) {
  if (Finger* f = finger(id)) {
    f->position = position;
    return;
  }
  fingers_.push_back({id, position, position});
}

void Input::touch_move(int id, Vec2 position) {
  if (Finger* f = finger(id)) f->position = position;
}

void Input::touch_up(int id) {
  if (Finger* f = finger(id)) f->gone = true;
}

void Input::touch_cancel(int id) {
  if (Finger* f = finger(id)) f->gone = f->cancelled = true;
}

void Input::report_touches() {
  touches_.clear();
  std::vector<int> reported_ids;
  for (Finger& f : fingers_) {
    // A finger that went down again under the id of one ending now waits a frame, so that no
    // frame reports one id twice.
    if (std::find(reported_ids.begin(), reported_ids.end(), f.id) != reported_ids.end()) continue;
    reported_ids.push_back(f.id);
    Touch t{f.id,
            TouchPhase::stationary,
            f.position,
            {f.position.x - f.reported.x, f.position.y - f.reported.y}};
    // Tested before gone; otherwise a tap that ended between two frames would lose its began
    // phase.
    if (f.fresh) {
      t.phase = TouchPhase::began;
      t.delta_position = {};
      f.fresh = false;
    } else if (f.gone) {
      t.phase = f.cancelled ? TouchPhase::canceled : TouchPhase::ended;
      f.ended = true;
    } else if (t.delta_position.x != 0 || t.delta_position.y != 0) {
      t.phase = TouchPhase::moved;
    }
    f.reported = f.position;
    touches_.push_back(t);
  }
  std::erase_if(fingers_, [](const Finger& f) { return f.ended; });
}

void Input::apply_buttons() {
  buttons_down_.clear();
  buttons_up_.clear();
  // Replays the changes in the order fed, so a button reported as held twice in a row counts as
  // one press.
  for (auto [button, held] : buttons_queued_) {
    bool was = buttons_held_.count(button) != 0;
    if (held && !was) {
      buttons_held_.insert(button);
      buttons_down_.insert(button);
    } else if (!held && was) {
      buttons_held_.erase(button);
      buttons_up_.insert(button);
    }
  }
  buttons_queued_.clear();
  mouse_ = mouse_queued_;
}

void Input::apply_keys() {
  keys_down_ = std::move(keys_queued_);
  keys_queued_.clear();
  for (auto& [name, held] : held_queued_) {
    // insert().second is true only for a key not held before, so repeated holds are not new
    // presses.
    if (held && keys_held_.insert(name).second) keys_down_.insert(name);
    if (!held) keys_held_.erase(name);
  }
  held_queued_.clear();
}

void Input::begin_frame() {
  report_touches();
  apply_buttons();
  apply_keys();
  axes_ = std::move(axes_queued_);
  axes_queued_.clear();
  // Moved out first, so an action that calls queue() adds to the next frame's list and leaves this
  // loop undisturbed.
  auto actions = std::move(actions_queued_);
  actions_queued_.clear();
  for (auto& action : actions) action();
}

}  // namespace snowy

#pragma once
// Input of the device as the frame loop sees it. Everything fed in between frames takes effect
// in the input phase of the next frame.

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/math.h"

namespace snowy {

class Input {
 public:
  // A hardware key goes down in the next frame ("Delete", "Escape", "A", ...).
  void press_key(std::string name) { keys_queued_.insert(std::move(name)); }
  // True during the frame in which the key went down.
  bool key_down(std::string_view name) const { return keys_down_.count(std::string(name)) != 0; }

  // An action of the input phase (a click on a UI child, a touch); runs in the next frame.
  void queue(std::function<void()> action) { actions_queued_.push_back(std::move(action)); }

  // Axes ("Mouse X", "Mouse Y", "Mouse ScrollWheel"); 0 unless set for the next frame.
  void set_axis(const std::string& name, float value) { axes_queued_.emplace_back(name, value); }
  float axis(std::string_view name) const;

  // Called by the frame loop at its input phase.
  void begin_frame();

 private:
  std::set<std::string> keys_queued_, keys_down_;
  std::vector<std::function<void()>> actions_queued_;
  std::vector<std::pair<std::string, float>> axes_queued_, axes_;
};

}  // namespace snowy

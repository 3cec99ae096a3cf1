#include "platform/core/input.h"

namespace snowy {

float Input::axis(std::string_view name) const {
  for (auto& [n, v] : axes_)
    if (n == name) return v;
  return 0;
}

void Input::begin_frame() {
  keys_down_ = std::move(keys_queued_);
  keys_queued_.clear();
  axes_ = std::move(axes_queued_);
  axes_queued_.clear();
  auto actions = std::move(actions_queued_);
  actions_queued_.clear();
  for (auto& action : actions) action();
}

}  // namespace snowy

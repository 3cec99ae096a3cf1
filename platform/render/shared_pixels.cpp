#include "platform/render/shared_pixels.h"

#include <utility>

namespace snowy {

// use_count() == 1 means no other owner exists, and none can appear but by copying ours: the
// buffer may be written without anybody seeing it change.
std::vector<uint8_t>& SharedPixels::rewrite() {
  if (current_ && current_.use_count() == 1) return *current_;
  std::shared_ptr<std::vector<uint8_t>> next;
  if (spare_ && spare_.use_count() == 1)
    next = std::move(spare_);
  else
    next = std::make_shared<std::vector<uint8_t>>();
  if (current_) spare_ = std::move(current_);  // still read: written again once they let go
  current_ = std::move(next);
  return *current_;
}

void SharedPixels::clear() {
  if (!spare_) spare_ = std::move(current_);
  current_.reset();
}

const std::vector<uint8_t>& SharedPixels::empty_bytes() {
  static const std::vector<uint8_t> none;
  return none;
}

}  // namespace snowy

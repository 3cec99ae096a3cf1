#include "platform/services/random.h"

namespace snowy {

uint64_t Random::entropy_seed() {
  std::random_device device;
  return (static_cast<uint64_t>(device()) << 32) ^ device();
}

int Random::range(int lo, int hi_exclusive) {
  if (hi_exclusive <= lo) return lo;
  const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(hi_exclusive) - lo);
  // Rejection keeps every value equally likely: draws at or above the largest multiple of span
  // are thrown away.
  const uint64_t limit = UINT64_MAX - UINT64_MAX % span;
  uint64_t draw;
  do {
    draw = engine_();
  } while (draw >= limit);
  return static_cast<int>(static_cast<int64_t>(lo) + static_cast<int64_t>(draw % span));
}

std::string Random::hex_digits(std::size_t count) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(count);
  uint64_t bits = 0;
  int left = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (left == 0) {
      bits = engine_();
      left = 16;
    }
    out += kDigits[bits & 0xF];
    bits >>= 4;
    --left;
  }
  return out;
}

}  // namespace snowy

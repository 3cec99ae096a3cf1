#include "server/rate_limiter.h"

#include <algorithm>

namespace snowy::server {

RateLimiter::RateLimiter(int per_minute)
    : per_second_(per_minute / 60.0), burst_(std::max(5.0, per_minute / 4.0)) {}

bool RateLimiter::allow(const std::string& address, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  forget_full_buckets(now);
  auto [it, fresh] = buckets_.try_emplace(address, Bucket{burst_, now});
  Bucket& bucket = it->second;
  if (!fresh) {
    const double elapsed = std::chrono::duration<double>(now - bucket.last).count();
    bucket.tokens = std::min(burst_, bucket.tokens + std::max(0.0, elapsed) * per_second_);
    bucket.last = now;
  }
  if (bucket.tokens < 1) return false;
  bucket.tokens -= 1;
  return true;
}

// A bucket that has refilled completely says nothing a fresh one would not: dropping it keeps
// the table to the addresses seen lately.
void RateLimiter::forget_full_buckets(Clock::time_point now) {
  if (now - last_sweep_ < std::chrono::seconds(60)) return;
  last_sweep_ = now;
  std::erase_if(buckets_, [&](const auto& item) {
    const double elapsed = std::chrono::duration<double>(now - item.second.last).count();
    return item.second.tokens + elapsed * per_second_ >= burst_;
  });
}

}  // namespace snowy::server

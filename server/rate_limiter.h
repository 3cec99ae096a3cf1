#pragma once
// Requests allowed per client address: a bucket per address that refills at a steady rate up
// to a burst of a quarter of the minute's allowance (at least 5 requests).

#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

namespace snowy::server {

class RateLimiter {
 public:
  using Clock = std::chrono::steady_clock;

  explicit RateLimiter(int per_minute);

  // Takes one request from the address's bucket; false when it is empty.
  bool allow(const std::string& address, Clock::time_point now = Clock::now());

 private:
  struct Bucket {
    double tokens;
    Clock::time_point last;
  };
  void forget_full_buckets(Clock::time_point now);

  const double per_second_;
  const double burst_;
  std::mutex mutex_;
  std::unordered_map<std::string, Bucket> buckets_;
  Clock::time_point last_sweep_{};
};

}  // namespace snowy::server

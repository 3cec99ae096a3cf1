#pragma once

#include <cstdint>
#include <random>
#include <string>

namespace snowy {

// A seeded generator (64-bit Mersenne Twister). The same seed gives the same sequence on every
// machine and standard library: the mapping to ranges is our own, not the library's
// distributions, whose algorithms differ between implementations.
class Random {
 public:
  explicit Random(uint64_t seed) : engine_(seed) {}

  // A seed from the operating system's entropy source, for the real device.
  static uint64_t entropy_seed();

  uint32_t next_u32() { return static_cast<uint32_t>(engine_() >> 32); }
  uint64_t next_u64() { return engine_(); }
  // Uniform in [lo, hi_exclusive); lo when the range is empty.
  int range(int lo, int hi_exclusive);
  // Uniform in [0, 1).
  double next_double() { return static_cast<double>(engine_() >> 11) * 0x1.0p-53; }
  // count lower-case hexadecimal digits (32 of them make a 128-bit random identifier).
  std::string hex_digits(std::size_t count);

  void reseed(uint64_t seed) { engine_.seed(seed); }

 private:
  std::mt19937_64 engine_;
};

}  // namespace snowy

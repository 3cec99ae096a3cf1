#include "platform/render/deflate_parts.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace snowy::deflate_parts {
namespace {

// Bits of the stream, lowest bit of the first byte first. Reading past the end yields zeros and
// is caught by overrun() once the walk is done.
class BitReader {
 public:
  explicit BitReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  uint32_t peek(int n) {
    refill();
    return static_cast<uint32_t>(buffer_ & ((uint64_t{1} << n) - 1));
  }
  void skip(int n) {
    refill();
    buffer_ >>= n;
    held_ -= n;
    position_ += static_cast<size_t>(n);
  }
  // As skip and peek, without topping the buffer up: for up to 56 bits after a refill().
  void skip_held(int n) {
    buffer_ >>= n;
    held_ -= n;
    position_ += static_cast<size_t>(n);
  }
  uint32_t peek_held(int n) const {
    return static_cast<uint32_t>(buffer_ & ((uint64_t{1} << n) - 1));
  }
  uint32_t take(int n) {
    const uint32_t v = peek(n);
    skip(n);
    return v;
  }
  void to_byte() { skip(static_cast<int>((8 - position_ % 8) % 8)); }
  // Skips whole bytes (the reader stands on a byte boundary).
  void skip_bytes(size_t n) {
    position_ += 8 * n;
    buffer_ = 0, held_ = 0;
    next_ = position_ / 8;
  }
  size_t position() const { return position_; }
  bool overrun() const { return position_ > 8 * bytes_.size(); }

 public:
  // Tops the buffer up to at least 56 bits: eight bytes at a time where they are there.
  void refill() {
    if (held_ > 56) return;
    if (next_ + 8 <= bytes_.size()) {
      uint64_t word;
      std::memcpy(&word, bytes_.data() + next_, 8);
      if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
      buffer_ |= word << held_;
      next_ += static_cast<size_t>(63 - held_) / 8;
      held_ |= 56;
      return;
    }
    while (held_ <= 56) {
      const uint64_t byte = next_ < bytes_.size() ? bytes_[next_] : 0;
      ++next_;
      buffer_ |= byte << held_;
      held_ += 8;
    }
  }

 private:
  std::span<const uint8_t> bytes_;
  uint64_t buffer_ = 0;
  int held_ = 0;
  size_t next_ = 0;      // the next byte to load into the buffer
  size_t position_ = 0;  // bits consumed
};

constexpr int kMaxBits = 15;
constexpr int kFastBits = 10;

// A canonical Huffman code: a table of the codes up to kFastBits long, indexed by the next bits,
// and counts and symbols in code order for the longer ones.
struct Huffman {
  std::array<uint16_t, 1 << kFastBits> fast;  // symbol << 4 | length; 0: not a short code
  std::array<uint16_t, kMaxBits + 1> count;
  std::array<uint16_t, 320> symbol;

  // False when the lengths over-subscribe the code (no code can be built from them).
  bool build(const uint8_t* lengths, int n) {
    count.fill(0);
    for (int s = 0; s < n; ++s) ++count[lengths[s]];
    count[0] = 0;
    int left = 1;
    for (int len = 1; len <= kMaxBits; ++len) {
      left = (left << 1) - count[len];
      if (left < 0) return false;
    }
    std::array<uint16_t, kMaxBits + 2> offset{};
    for (int len = 1; len <= kMaxBits; ++len) offset[len + 1] = offset[len] + count[len];
    std::array<uint16_t, kMaxBits + 1> next{};
    for (int len = 1, code = 0; len <= kMaxBits; ++len) {
      code = (code + count[len - 1]) << 1;
      next[len] = static_cast<uint16_t>(code);
    }
    fast.fill(0);
    for (int s = 0; s < n; ++s) {
      const int len = lengths[s];
      if (!len) continue;
      symbol[offset[len]++] = static_cast<uint16_t>(s);
      const uint32_t code = next[len]++;
      if (len > kFastBits) continue;
      uint32_t reversed = 0;
      for (int b = 0; b < len; ++b) reversed |= ((code >> b) & 1u) << (len - 1 - b);
      for (uint32_t i = reversed; i < (1u << kFastBits); i += 1u << len)
        fast[i] = static_cast<uint16_t>(s << 4 | len);
    }
    return true;
  }

  // The next symbol; -1 where the bits are no code. Reads only held bits on the short codes
  // (the caller refilled).
  int decode(BitReader& in) const {
    const uint16_t e = fast[in.peek_held(kFastBits)];
    if (e) {
      in.skip_held(e & 15);
      return e >> 4;
    }
    // Longer codes, bit by bit in code order.
    int code = 0, first = 0, index = 0;
    for (int len = 1; len <= kMaxBits; ++len) {
      code |= static_cast<int>(in.take(1));
      const int n = count[len];
      if (code - n < first) return symbol[index + (code - first)];
      index += n, first += n;
      first <<= 1, code <<= 1;
    }
    return -1;
  }
};

constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                        6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Walks the codes of one compressed block up to its end-of-block code. Only the bit positions
// matter here: the extra bits of lengths and distances are skipped, not read.
bool walk_codes(BitReader& in, const Huffman& lengths, const Huffman& distances) {
  for (;;) {
    // One top-up covers a length code, its extra bits, a distance code and its extra bits
    // (15 + 5 + 15 + 13 bits), where the codes are short.
    in.refill();
    const int s = lengths.decode(in);
    if (s < 256) {
      if (s < 0) return false;
      continue;
    }
    if (s == 256) return !in.overrun();
    if (s > 285) return false;
    in.skip_held(kLengthExtra[s - 257]);
    const int d = distances.decode(in);
    if (d < 0 || d > 29) return false;
    in.skip_held(kDistanceExtra[d]);
    if (in.overrun()) return false;
  }
}

const std::pair<Huffman, Huffman>& fixed_codes() {
  static const std::pair<Huffman, Huffman> codes = [] {
    std::pair<Huffman, Huffman> c;
    uint8_t lengths[288];
    std::fill(lengths, lengths + 144, 8);
    std::fill(lengths + 144, lengths + 256, 9);
    std::fill(lengths + 256, lengths + 280, 7);
    std::fill(lengths + 280, lengths + 288, 8);
    c.first.build(lengths, 288);
    uint8_t distances[30];
    std::fill(distances, distances + 30, 5);
    c.second.build(distances, 30);
    return c;
  }();
  return codes;
}

bool walk_dynamic(BitReader& in) {
  const int literals = static_cast<int>(in.take(5)) + 257;
  const int distances = static_cast<int>(in.take(5)) + 1;
  const int code_lengths = static_cast<int>(in.take(4)) + 4;
  if (literals > 286 || distances > 30) return false;
  static constexpr uint8_t kOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                         11, 4,  12, 3, 13, 2, 14, 1, 15};
  uint8_t lengths[320] = {};
  for (int i = 0; i < code_lengths; ++i) lengths[kOrder[i]] = static_cast<uint8_t>(in.take(3));
  Huffman code_length_code;
  if (!code_length_code.build(lengths, 19)) return false;
  uint8_t both[320] = {};
  for (int i = 0; i < literals + distances;) {
    in.refill();
    const int s = code_length_code.decode(in);
    if (s < 0) return false;
    if (s < 16) {
      both[i++] = static_cast<uint8_t>(s);
      continue;
    }
    int repeat = 0;
    uint8_t value = 0;
    if (s == 16) {
      if (i == 0) return false;
      value = both[i - 1], repeat = 3 + static_cast<int>(in.take(2));
    } else if (s == 17) {
      repeat = 3 + static_cast<int>(in.take(3));
    } else {
      repeat = 11 + static_cast<int>(in.take(7));
    }
    if (i + repeat > literals + distances) return false;
    std::fill(both + i, both + i + repeat, value);
    i += repeat;
  }
  if (both[256] == 0) return false;  // no end-of-block code
  Huffman length_code, distance_code;
  if (!length_code.build(both, literals) || !distance_code.build(both + literals, distances))
    return false;
  return walk_codes(in, length_code, distance_code);
}

}  // namespace

std::optional<Ending> find_ending(std::span<const uint8_t> stream) {
  BitReader in(stream);
  for (;;) {
    const size_t start = in.position();
    const bool last = in.take(1) != 0;
    const uint32_t type = in.take(2);
    bool ok = false;
    if (type == 0) {  // stored
      in.to_byte();
      const uint32_t length = in.take(16), complement = in.take(16);
      ok = (length ^ 0xFFFFu) == complement;
      if (ok) in.skip_bytes(length);
    } else if (type == 1) {
      ok = walk_codes(in, fixed_codes().first, fixed_codes().second);
    } else if (type == 2) {
      ok = walk_dynamic(in);
    }
    if (!ok || in.overrun()) return std::nullopt;
    if (last) return Ending{start, in.position()};
  }
}

bool append_open(std::vector<uint8_t>& out, std::span<const uint8_t> part) {
  const std::optional<Ending> ending = find_ending(part);
  if (!ending) return false;
  const size_t at = out.size();
  // The part's bits, then an empty stored block: 3 zero header bits and the padding to the byte.
  const size_t bytes = (ending->end_bit + 3 + 7) / 8;
  out.resize(at + bytes, 0);
  const size_t whole = ending->end_bit / 8;
  std::memcpy(out.data() + at, part.data(), std::min(whole, part.size()));
  if (const size_t bits = ending->end_bit % 8)
    out[at + whole] = static_cast<uint8_t>(part[whole] & ((1u << bits) - 1));
  out[at + ending->last_block_bit / 8] &=
      static_cast<uint8_t>(~(1u << (ending->last_block_bit % 8)));
  static constexpr uint8_t kEmptyLength[4] = {0x00, 0x00, 0xFF, 0xFF};
  out.insert(out.end(), kEmptyLength, kEmptyLength + 4);
  return true;
}

}  // namespace snowy::deflate_parts

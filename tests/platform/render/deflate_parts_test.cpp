#include "platform/render/deflate_parts.h"

#include <gtest/gtest.h>
#include <libdeflate.h>
#include <zlib.h>

#include <string>
#include <vector>

namespace snowy::deflate_parts {
namespace {

std::vector<uint8_t> compress(const uint8_t* data, size_t size, int level) {
  libdeflate_compressor* c = libdeflate_alloc_compressor(level);
  std::vector<uint8_t> out(libdeflate_deflate_compress_bound(c, size));
  out.resize(libdeflate_deflate_compress(c, data, size, out.data(), out.size()));
  libdeflate_free_compressor(c);
  return out;
}

// Decoded by zlib, an implementation of its own: what every PNG decoder would read.
std::vector<uint8_t> inflate_raw(const std::vector<uint8_t>& stream, size_t expected) {
  std::vector<uint8_t> out(expected + 16);
  z_stream z{};
  inflateInit2(&z, -15);
  z.next_in = const_cast<uint8_t*>(stream.data());
  z.avail_in = static_cast<uInt>(stream.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int result = inflate(&z, Z_FINISH);
  out.resize(z.total_out);
  inflateEnd(&z);
  if (result != Z_STREAM_END) return {};
  return out;
}

// Inputs that make the compressor write each kind of block: smooth rows and long repeats
// (dynamic codes, far back references), noise (stored blocks), a few bytes (fixed codes).
std::vector<uint8_t> input(const std::string& kind) {
  std::vector<uint8_t> v;
  uint32_t noise = 987654321;
  auto next = [&] { return static_cast<uint8_t>((noise = noise * 1103515245u + 12345u) >> 24); };
  if (kind == "smooth")
    for (int i = 0; i < 300000; ++i) v.push_back(static_cast<uint8_t>(i / 7 + (i % 1537) / 3));
  if (kind == "noise")
    for (int i = 0; i < 150000; ++i) v.push_back(next());
  if (kind == "repeats")
    for (int i = 0; i < 200000; ++i)
      v.push_back(static_cast<uint8_t>(i % 3000 < 1500 ? i % 251 : 0));
  if (kind == "mixed")
    for (int i = 0; i < 120000; ++i) v.push_back(i % 20000 < 10000 ? next() : uint8_t(i / 100));
  if (kind == "few") v = {1, 2, 3, 1, 2};
  return v;
}

// Parts compressed on their own and joined decode to the whole input, whatever the blocks, the
// level and where the cuts fall; find_ending puts the end in the part's last byte.
TEST(DeflateParts, JoinedPartsDecodeToTheWholeInput) {
  for (const std::string kind : {"smooth", "noise", "repeats", "mixed", "few"}) {
    const std::vector<uint8_t> data = input(kind);
    for (int level : {1, 2, 6, 12}) {
      for (int parts : {1, 2, 3, 5}) {
        SCOPED_TRACE(kind + ", level " + std::to_string(level) + ", " + std::to_string(parts) +
                     " parts");
        std::vector<uint8_t> joined;
        for (int p = 0; p < parts; ++p) {
          // Uneven cuts: the first part is the shortest.
          const size_t begin = data.size() * p * (p + 1) / (parts * (parts + 1));
          const size_t end = data.size() * (p + 1) * (p + 2) / (parts * (parts + 1));
          const std::vector<uint8_t> part = compress(data.data() + begin, end - begin, level);
          ASSERT_FALSE(part.empty());
          const std::optional<Ending> ending = find_ending(part);
          ASSERT_TRUE(ending.has_value());
          EXPECT_LE(ending->end_bit, 8 * part.size());
          EXPECT_GT(ending->end_bit, 8 * (part.size() - 1));
          EXPECT_LT(ending->last_block_bit, ending->end_bit);
          if (p + 1 < parts)
            ASSERT_TRUE(append_open(joined, part));
          else
            joined.insert(joined.end(), part.begin(), part.end());
        }
        EXPECT_EQ(inflate_raw(joined, data.size()), data);
      }
    }
  }
}

// What is not one whole stream ending in a final block is refused, and nothing is appended.
TEST(DeflateParts, AnythingButACompleteStreamIsRefused) {
  const std::vector<uint8_t> smooth = input("smooth");
  const std::vector<uint8_t> whole = compress(smooth.data(), smooth.size(), 6);
  std::vector<uint8_t> open;
  ASSERT_TRUE(append_open(open, whole));
  const std::vector<uint8_t> noise = input("noise");
  std::vector<uint8_t> stored = compress(noise.data(), 1000, 1);
  ASSERT_EQ(stored[0] & 7, 1) << "a final stored block";
  stored[3] ^= 1;  // its length no longer matches its complement
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"nothing", {}},
      {"cut short", std::vector<uint8_t>(whole.begin(), whole.begin() + whole.size() / 2)},
      {"its last byte missing", std::vector<uint8_t>(whole.begin(), whole.end() - 1)},
      {"no final block", open},
      {"a bad stored length", stored},
      {"the reserved block type", {0x07, 0x00}},
      {"a dynamic header of garbage", {0x05, 0xE0, 0xFF, 0xFF, 0xFF}},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(find_ending(c.bytes).has_value()) << c.what;
    std::vector<uint8_t> out = {42};
    EXPECT_FALSE(append_open(out, c.bytes)) << c.what;
    EXPECT_EQ(out, std::vector<uint8_t>{42}) << c.what;
  }
}

}  // namespace
}  // namespace snowy::deflate_parts

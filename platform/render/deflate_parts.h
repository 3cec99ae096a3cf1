#pragma once
// Deflate streams compressed in parts (each part on its own, e.g. on its own thread) and joined
// into one stream, as a PNG's single zlib stream needs.
//
// A whole deflate stream ends with a block marked final, anywhere within its last byte. To follow
// it with another, the join walks the part's blocks to find the last one's header bit and its end,
// clears the final mark, and closes the part with an empty stored block (3 header bits, padding to
// the byte, then 00 00 FF FF), which leaves the next part to start on a byte of its own: what a
// compressor's full flush writes. A part's back references stay within the part, so the joined
// stream decodes to the parts one after the other.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace snowy::deflate_parts {

// Where the last block of a raw deflate stream starts and where the stream's data ends, in bits
// from the first byte's lowest bit; none when the bytes are not a complete, valid deflate stream
// whose last block is marked final.
struct Ending {
  size_t last_block_bit;
  size_t end_bit;
};
std::optional<Ending> find_ending(std::span<const uint8_t> stream);

// Appends the raw deflate stream `part` to `out` so that more parts may follow: its final mark
// cleared and an empty stored block after it. False (out unchanged) when the part is not a valid
// stream.
bool append_open(std::vector<uint8_t>& out, std::span<const uint8_t> part);

}  // namespace snowy::deflate_parts

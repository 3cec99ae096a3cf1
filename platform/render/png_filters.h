#pragma once
// The row filters of the PNG format for 8-bit pictures of 3 (RGB) or 4 (RGBA) bytes a pixel,
// and the cost by which the encoder picks one per row. Each filter has a vector path where the
// machine has one (SSE2 on x86-64) and a byte-at-a-time twin that defines it; tests hold the two
// to the same bytes.

#include <cstddef>
#include <cstdint>

namespace snowy::png_filter {

// Filter types, as the filter byte at the start of each row names them.
enum Type : uint8_t { none = 0, sub = 1, up = 2, average = 3, paeth = 4 };
inline constexpr int kTypes = 5;

// Writes the n bytes of `row` filtered by `type` into out. `prior` is the row above (n zeros for
// the first row); bytes_per_pixel is 3 or 4. out must not overlap row or prior.
void apply(Type type, const uint8_t* row, const uint8_t* prior, size_t n, size_t bytes_per_pixel,
           uint8_t* out);
void apply_scalar(Type type, const uint8_t* row, const uint8_t* prior, size_t n,
                  size_t bytes_per_pixel, uint8_t* out);

// The usual measure of how well a filtered row compresses: the sum of its bytes read as signed
// values, the smaller the better. costs() gives it for the row under every filter type at once
// (indexed by Type) without writing the filtered rows.
void costs(const uint8_t* row, const uint8_t* prior, size_t n, size_t bytes_per_pixel,
           uint64_t out[kTypes]);
void costs_scalar(const uint8_t* row, const uint8_t* prior, size_t n, size_t bytes_per_pixel,
                  uint64_t out[kTypes]);

// The type whose cost is least (the first of equal ones).
Type cheapest(const uint64_t costs[kTypes]);

}  // namespace snowy::png_filter

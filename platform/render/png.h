#pragma once
// PNG encoding and decoding of 8-bit RGBA pictures. Encoding filters each row the way that costs
// least and compresses with libdeflate; decoding goes through libpng.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/render/image.h"

namespace snowy {

std::vector<uint8_t> encode_png(const Image& image);
// The same for 8-bit RGBA pixels held elsewhere (rows top to bottom, 4 bytes a pixel, no
// padding), read in place: a texture's storage is encoded without a copy. Empty when the bytes
// are fewer than width * height * 4.
std::vector<uint8_t> encode_png(std::span<const uint8_t> rgba, int width, int height);
// Readies this thread's encoder for pictures of up to width x height pixels ahead of time: its
// working memory is allocated and written once, so that the first picture does not pay the page
// faults for it (a quarter of a 512 x 512 capture's encoding time). Cheap when ready already.
void prepare_png_encoder(int width, int height);

struct DecodedPng {
  Image image;
  std::string error;  // empty on success; a readable reason otherwise
  bool ok() const { return error.empty(); }
};

// Decodes any PNG (palette, grey, 16-bit, with or without alpha) into 8-bit RGBA.
// Bytes that are not a PNG give an error, never a crash. A picture wider or taller than
// kMaxPictureSide is refused from its header, before any pixel memory is taken.
DecodedPng decode_png(std::span<const uint8_t> bytes);

}  // namespace snowy

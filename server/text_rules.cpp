/*
 * Checks UTF-8 while counting its code points, and swaps two ASCII separators for full-width forms
 * byte by byte, which cannot damage other characters because every byte of a multi-byte sequence
 * is 0x80 or above.
 */
#include "server/text_rules.h"

namespace snowy::server {
namespace {

std::string replace_byte(std::string_view text, char from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == from)
      out += to;
    else
      out += c;
  }
  return out;
}

}  // namespace

std::optional<std::size_t> utf8_length(std::string_view text) {
  std::size_t characters = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    char32_t value = 0;
    if (lead < 0x80) {
      length = 1;
      value = lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      // C0 and C1 could only begin overlong forms, so the range starts at C2 and the overlong test
      // below needs no two-byte case.
      length = 2;
      value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      value = lead & 0x07;
    } else {
      return std::nullopt;
    }
    // Must precede the loop, which reads the continuation bytes unchecked; a text cut off inside a
    // character ends here.
    if (i + length > text.size()) return std::nullopt;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      value = (value << 6) | (next & 0x3F);
    }
    // E0 80 AF folds to 0x2F, under the three-byte minimum of 0x800, so it is refused.
    const bool overlong = (length == 3 && value < 0x800) || (length == 4 && value < 0x10000);
    const bool surrogate = value >= 0xD800 && value <= 0xDFFF;
    if (overlong || surrogate || value > 0x10FFFF) return std::nullopt;
    i += length;
    ++characters;
  }
  return characters;
}

std::string replace_ascii_commas(std::string_view text) {
  return replace_byte(text, ',', "\xEF\xBC\x8C");
}

std::string replace_underscores(std::string_view text) {
  return replace_byte(text, '_', "\xEF\xBC\xBF");
}

}  // namespace snowy::server

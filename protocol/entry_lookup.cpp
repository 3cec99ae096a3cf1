/*
 * Builds the lookup URL and takes the comma-separated reply apart. A reply goes through
 * split_reply() and then read_entry_layout() or read_map_layout(); the fields are told apart by
 * position alone, so the caller must know which layout it asked for. Too few fields give an empty
 * optional, not an exception. The no-entry mark of the map layout is recognised by its length in
 * UTF-16 units, which is why UTF-8 is decoded here.
 */
#include "protocol/entry_lookup.h"

namespace snowy::protocol {
namespace {

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the well-formed UTF-8 sequence at the start of `s`, or 0 when it is not one
// (a stray continuation byte, a truncated or overlong sequence, a surrogate, beyond U+10FFFF).
std::size_t sequence_length(std::string_view s) {
  // Plain char may be signed, and then bytes from 0x80 up would be negative and pass the ASCII
  // test below.
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  // Needs a non-empty `s`; the loop in utf16_length() sees to that.
  unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  // Leads 80 to BF are continuation bytes, C0 and C1 could only start overlong forms, and F5
  // upwards would exceed U+10FFFF; all of them give 0.
  std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                       : lead >= 0xE0 && lead <= 0xEF ? 3
                       : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                      : 0;
  if (length == 0 || s.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i)
    if (!is_continuation(byte(i))) return 0;
  unsigned char second = byte(1);
  if (lead == 0xE0 && second < 0xA0) return 0;  // overlong
  if (lead == 0xED && second > 0x9F) return 0;  // a surrogate
  if (lead == 0xF0 && second < 0x90) return 0;  // overlong
  if (lead == 0xF4 && second > 0x8F) return 0;  // beyond U+10FFFF
  return length;
}

}  // namespace

std::string percent_encode_query_value(std::string_view value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(value.size());
  // Works on bytes, not characters: a space becomes %20 and "é" becomes %C3%A9. The unsigned type
  // keeps c >> 4 within 0 to 15, the range of kHex.
  for (unsigned char c : value) {
    bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

std::string lookup_url(std::string_view base_url, std::string_view entry_number) {
  std::string url(base_url);
  url += kLookupPath;
  url += percent_encode_query_value(entry_number);
  return url;
}

std::vector<std::string> split_reply(std::string_view text) {
  std::vector<std::string> fields;
  std::size_t begin = 0;
  for (;;) {
    std::size_t comma = text.find(',', begin);
    if (comma == std::string_view::npos) {
      // The rest after the last comma is a field even when empty: "a,,b" gives "a", "", "b", and
      // "a," gives "a", "".
      fields.emplace_back(text.substr(begin));
      return fields;
    }
    fields.emplace_back(text.substr(begin, comma - begin));
    begin = comma + 1;
  }
}

std::optional<EntryLayout> read_entry_layout(const std::vector<std::string>& fields) {
  if (fields.size() < 6) return std::nullopt;
  // Filled by position, so the order here must stay that of the struct's members.
  return EntryLayout{fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]};
}

std::optional<MapLayout> read_map_layout(const std::vector<std::string>& fields) {
  if (fields.size() < 3) return std::nullopt;
  return MapLayout{fields[0], fields[1], fields[2]};
}

bool is_no_entry_mark(std::string_view first_field) {
  // Only the length counts, not the words. Ten Chinese characters are usually 30 bytes but ten
  // units, so size() would not do.
  return utf16_length(first_field) == kNoEntryMarkLength;
}

std::size_t utf16_length(std::string_view utf8) {
  std::size_t units = 0;
  while (!utf8.empty()) {
    std::size_t length = sequence_length(utf8);
    units += length == 4 ? 2 : 1;
    // A malformed byte is skipped singly, so the loop always advances. The truncated pair E4 B8
    // counts as two units, a four-byte emoji also as two.
    utf8.remove_prefix(length == 0 ? 1 : length);
  }
  return units;
}

}  // namespace snowy::protocol

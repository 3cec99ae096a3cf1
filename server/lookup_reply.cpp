/*
 * Works out which layout a lookup wants and writes the reply as one line of comma-separated
 * fields. layout_asked uses for_each_piece twice, splitting the Accept header into media ranges
 * and each range into parameters. Both reply writers build their picture field through
 * picture_address, from a host that the caller has chosen, and join the fields without escaping.
 */
#include "server/lookup_reply.h"

#include "protocol/ascii.h"
#include "server/text_rules.h"

namespace snowy::server {
namespace {

// The pieces of `text` between `separator`s.
template <typename Fn>
void for_each_piece(std::string_view text, char separator, Fn fn) {
  std::size_t start = 0;
  // The test is <= so that an empty text or a trailing separator still yields a last, empty piece:
  // "a," gives "a" and "".
  while (start <= text.size()) {
    std::size_t end = text.find(separator, start);
    if (end == std::string_view::npos) end = text.size();
    fn(text.substr(start, end - start));
    start = end + 1;
  }
}

}  // namespace

ReplyLayout layout_asked(std::string_view accept_header) {
  bool map = false;
  for_each_piece(accept_header, ',', [&](std::string_view range) {
    bool first = true;
    for_each_piece(range, ';', [&](std::string_view parameter) {
      if (first) {  // the media type itself
        first = false;
        return;
      }
      const std::size_t equals = parameter.find('=');
      if (equals == std::string_view::npos) return;
      std::string_view key = ascii::trim_blanks(parameter.substr(0, equals));
      std::string_view value = ascii::trim_blanks(parameter.substr(equals + 1));
      // A lone quote is both front and back, so the length test keeps the substr below from
      // running on it.
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
      if (ascii::equals_ignoring_case(key, "layout") && ascii::equals_ignoring_case(value, "map"))
        map = true;
    });
  });
  return map ? ReplyLayout::map : ReplyLayout::entry;
}

std::string picture_address(std::string_view host, std::string_view hash) {
  return std::string(host) + "/pictures/" + std::string(hash);
}

std::string entry_layout_reply(const Entry& entry, std::string_view host) {
  const EntryTexts& t = entry.texts;
  return t.name + "," + t.introduction + "," + t.user_name + "," + t.school + "," +
         picture_address(host, entry.picture_hash) + "," + std::to_string(entry.number);
}

std::string map_layout_reply(const Entry& entry, std::string_view host) {
  return picture_address(host, entry.picture_hash) + "," + entry.map + "," +
         std::to_string(entry.number) + "_" + replace_underscores(entry.texts.name) + "_";
}

// Colons and brackets let an IPv6 address with a port through, such as [::1]:8443. Only the
// characters and the length are checked, not whether they form a real address.
bool is_safe_host(std::string_view host) {
  if (host.empty() || host.size() > 255) return false;
  for (char c : host) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '-' || c == ':' || c == '[' || c == ']';
    if (!ok) return false;
  }
  return true;
}

}  // namespace snowy::server
